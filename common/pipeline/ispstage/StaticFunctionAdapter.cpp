/*
 * Gives each adapter an image cache whose capacity comes from the virtual cacheSize.
 */
#include "StaticFunctionAdapter.h"

StaticFunctionAdapter::StaticFunctionAdapter(const IspAdapterContext& context)
    : frameContext(&context)
{
}

StaticFunctionAdapter::~StaticFunctionAdapter() = default;

void StaticFunctionAdapter::init()
{
    // Inside the constructor this call would miss a derived class's override.
    cache.setCapacity(cacheSize());
}

int StaticFunctionAdapter::cacheSize() const
{
    return 0;
}

void StaticFunctionAdapter::invalidateDevice(const std::string& deviceId)
{
    // The slash keeps device "12" from also dropping the keys of device "123".
    cache.removeKeysStartingWith(deviceId + "/");
}
