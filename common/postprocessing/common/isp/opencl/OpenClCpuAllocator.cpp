/*
 * Hands out host memory that is really a mapped OpenCL buffer. The map keyed by the mapped pointer
 * keeps each buffer alive until free unmaps it, and allocate frees the old block first, so its
 * contents are not carried over.
 */
#include "OpenClCpuAllocator.h"

#include "Exception.h"
#include "Format.h"

namespace IxaIsp {

OpenClCpuAllocator::OpenClCpuAllocator(const cl::Context& context, const cl::CommandQueue& queue)
    : clContext(context)
    , queue(queue)
{
}

OpenClCpuAllocator::~OpenClCpuAllocator() = default;

void* OpenClCpuAllocator::allocate(void* oldStorage, const Format& format)
{
    free(oldStorage);
    const size_t size = format.byteSize();
    auto buffer = std::make_shared<cl::Buffer>(clContext, CL_MEM_READ_WRITE | CL_MEM_ALLOC_HOST_PTR, size);
    void* pointer = queue.enqueueMapBuffer(*buffer, CL_TRUE, CL_MAP_WRITE, 0, size);
    if (pointer == nullptr) {
        throw Exceptions::OutOfMemory();
    }
    blocks.emplace(pointer, std::move(buffer));
    return pointer;
}

void OpenClCpuAllocator::free(void*& storage)
{
    auto found = blocks.find(storage);
    if (storage == nullptr || found == blocks.end()) {
        return;
    }
    // The unmap is only enqueued; OpenCL keeps the buffer until that command finishes, so dropping
    // the reference next is allowed.
    queue.enqueueUnmapMemObject(*found->second, storage);
    blocks.erase(found);
    storage = nullptr;
}

} // namespace IxaIsp
