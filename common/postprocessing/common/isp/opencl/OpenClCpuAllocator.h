#pragma once

#include "Context_Cpu_Allocator.h"

#include <CL/opencl.hpp>

#include <map>
#include <memory>

namespace IxaIsp {

// Host storage for the library's "Cpu" images as mapped OpenCL memory (CL_MEM_ALLOC_HOST_PTR), so
// the driver can copy it to the device without staging. Used under the caller's library
// serialisation, no lock.
class OpenClCpuAllocator : public Context_Cpu_Allocator
{
public:
    OpenClCpuAllocator(const cl::Context& context, const cl::CommandQueue& queue);
    virtual ~OpenClCpuAllocator();

    void* allocate(void* oldStorage, const Format& format) override;
    void free(void*& storage) override;

private:
    cl::Context clContext;
    cl::CommandQueue queue;
    std::map<void*, std::shared_ptr<cl::Buffer>> blocks;
};

} // namespace IxaIsp
