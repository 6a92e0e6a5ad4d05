#pragma once

#include "SharedLibrary.h"

// The CUDA driver's three entry points that map CUDA indices to PCI bus ids. Usable only when
// the library and all three were found. One instance per user and thread.
class CudaDriver
{
public:
    using CuInit = int (*)(unsigned int flags);
    using CuDeviceGetCount = int (*)(int* count);
    using CuDeviceGetPCIBusId = int (*)(char* busId, int length, int device);

    explicit CudaDriver(const std::vector<std::string>& candidates);
    bool usable() const { return cuInit && cuDeviceGetCount && cuDeviceGetPCIBusId; }
    const SharedLibrary& library() const { return module; }

    CuInit cuInit = nullptr;
    CuDeviceGetCount cuDeviceGetCount = nullptr;
    CuDeviceGetPCIBusId cuDeviceGetPCIBusId = nullptr;

private:
    SharedLibrary module;
};
