// A stand-in for NVML with three GPUs, the first and third driving a display. Built without
// nvmlDeviceGetDisplayActive when NVML_STUB_WITHOUT_DISPLAY_ACTIVE is set.
#include "NvmlLibrary.h"

#include <cstring>

namespace {

struct StubDevice
{
    int displayActive;
    const char* busId;
};
StubDevice devices[] = {{1, "0000:01:00.0"}, {0, "0000:02:00.0"}, {1, "0000:0A:00.0"}};

} // namespace

extern "C" {

int nvmlInit()
{
    return 0;
}

int nvmlShutdown()
{
    return 0;
}

int nvmlDeviceGetCount(unsigned int* count)
{
    *count = 3;
    return 0;
}

int nvmlDeviceGetHandleByIndex(unsigned int index, NvmlLibrary::Device* device)
{
    if (index >= 3) {
        return 2;
    }
    *device = reinterpret_cast<NvmlLibrary::Device>(&devices[index]);
    return 0;
}

int nvmlDeviceGetPciInfo(NvmlLibrary::Device device, NvmlLibrary::PciInfo* pci)
{
    std::memset(pci, 0, sizeof(*pci));
    std::strncpy(pci->busId, reinterpret_cast<StubDevice*>(device)->busId, sizeof(pci->busId) - 1);
    return 0;
}

#ifndef NVML_STUB_WITHOUT_DISPLAY_ACTIVE
int nvmlDeviceGetDisplayActive(NvmlLibrary::Device device, int* isActive)
{
    *isActive = reinterpret_cast<StubDevice*>(device)->displayActive;
    return 0;
}
#endif
}
