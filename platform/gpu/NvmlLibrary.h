#pragma once

#include "SharedLibrary.h"

// NVIDIA's management library: the six entry points that tell which GPUs drive a display.
// Usable only when the library and all six were found. One instance per user and thread.
class NvmlLibrary
{
public:
    using Device = struct NvmlDeviceOpaque*;
    // The PCI record as the library fills it; only busId is read.
    struct PciInfo
    {
        char busId[16];
        unsigned int domain;
        unsigned int bus;
        unsigned int device;
        unsigned int pciDeviceId;
        unsigned int pciSubSystemId;
        unsigned int reserved[4];
    };

    using Init = int (*)();
    using Shutdown = int (*)();
    using DeviceGetCount = int (*)(unsigned int* count);
    using DeviceGetHandleByIndex = int (*)(unsigned int index, Device* device);
    using DeviceGetPciInfo = int (*)(Device device, PciInfo* pci);
    using DeviceGetDisplayActive = int (*)(Device device, int* isActive);

    explicit NvmlLibrary(const std::vector<std::string>& candidates);
    bool usable() const
    {
        return init && shutdown && deviceGetCount && deviceGetHandleByIndex && deviceGetPciInfo &&
               deviceGetDisplayActive;
    }
    const SharedLibrary& library() const { return module; }

    Init init = nullptr;
    Shutdown shutdown = nullptr;
    DeviceGetCount deviceGetCount = nullptr;
    DeviceGetHandleByIndex deviceGetHandleByIndex = nullptr;
    DeviceGetPciInfo deviceGetPciInfo = nullptr;
    DeviceGetDisplayActive deviceGetDisplayActive = nullptr;

private:
    SharedLibrary module;
};
