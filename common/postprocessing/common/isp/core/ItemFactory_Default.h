#pragma once

#include "ItemFactoryBase.h"

namespace IxaIsp {

// The built-in factory: the compute contexts, processing algorithms and pipe configurers of the
// library, each registered by one explicit line.
class ItemFactory_Default : public ItemFactoryBase
{
public:
    ItemFactory_Default();
    ~ItemFactory_Default() override;

    void registerItems() override;
};

} // namespace IxaIsp
