#include "OpenClTestHandle.h"

#include "ContextFactory_OpenCl.h"

#include <vector>

namespace IxaIspTest {

void OpenClTestFactory::registerItems()
{
    ItemFactory_Default::registerItems();
    registerContextFactory(IxaIsp::Context_OpenCl::typeName(), std::make_shared<IxaIsp::ContextFactory_OpenCl>());
}

bool hasOpenClPlatform()
{
    std::vector<cl::Platform> platforms;
    try {
        cl::Platform::get(&platforms);
    } catch (const cl::Error&) {
        return false;
    }
    return !platforms.empty();
}

} // namespace IxaIspTest
