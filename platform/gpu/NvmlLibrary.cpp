/*
 * Fills six function pointers from the first candidate that opens. When none opens, or a name is
 * missing, the pointers concerned stay null and usable() returns false.
 */
#include "NvmlLibrary.h"

NvmlLibrary::NvmlLibrary(const std::vector<std::string>& candidates)
{
    if (!module.open(candidates)) {
        return;
    }
    init = module.resolve<Init>("nvmlInit");
    shutdown = module.resolve<Shutdown>("nvmlShutdown");
    deviceGetCount = module.resolve<DeviceGetCount>("nvmlDeviceGetCount");
    deviceGetHandleByIndex = module.resolve<DeviceGetHandleByIndex>("nvmlDeviceGetHandleByIndex");
    deviceGetPciInfo = module.resolve<DeviceGetPciInfo>("nvmlDeviceGetPciInfo");
    deviceGetDisplayActive = module.resolve<DeviceGetDisplayActive>("nvmlDeviceGetDisplayActive");
}
