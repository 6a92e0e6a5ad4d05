/*
 * Resolves three CUDA functions from the first candidate that opens; if none does, usable() stays
 * false.
 */
#include "CudaDriver.h"

CudaDriver::CudaDriver(const std::vector<std::string>& candidates)
{
    if (!module.open(candidates)) {
        return;
    }
    cuInit = module.resolve<CuInit>("cuInit");
    cuDeviceGetCount = module.resolve<CuDeviceGetCount>("cuDeviceGetCount");
    cuDeviceGetPCIBusId = module.resolve<CuDeviceGetPCIBusId>("cuDeviceGetPCIBusId");
}
