#include "ItemFactory_Default.h"

namespace IxaIsp {

ItemFactory_Default::ItemFactory_Default()
    : ItemFactoryBase("Default")
{
}

ItemFactory_Default::~ItemFactory_Default() = default;

void ItemFactory_Default::registerItems()
{
    // The OpenCL context, the processing algorithms and the pipe configurers are registered here
    // as their back end and configurers join the library, one line each, e.g.
    // registerAlgorithmFactory("Levels", std::make_shared<AlgorithmFactory_Levels>("Levels")).
}

std::shared_ptr<ItemFactory> createDefaultFactory()
{
    return std::make_shared<ItemFactory_Default>();
}

} // namespace IxaIsp
