/*
 * Routes processor memory through two replaceable function pointers, held as atomics so that any
 * thread can load them while allocating or releasing.
 */
#include "ProcessorMemory.h"

#include <atomic>
#include <cstdlib>

namespace {

void* defaultAllocate(std::size_t size, std::size_t alignment)
{
    // aligned_alloc wants a multiple of the alignment.
    const std::size_t rounded = (size + alignment - 1) / alignment * alignment;
    // With alignment 32, a size of 100 is rounded up to 128; a size of 0 asks for 32 bytes rather
    // than none.
    return std::aligned_alloc(alignment, rounded == 0 ? alignment : rounded);
}

void defaultRelease(void* memory)
{
    std::free(memory);
}

std::atomic<ProcessorAllocateFunction> allocateFunction{defaultAllocate};
std::atomic<ProcessorReleaseFunction> releaseFunction{defaultRelease};

} // namespace

void setProcessorMemoryFunctions(ProcessorAllocateFunction allocate, ProcessorReleaseFunction release)
{
    // One null replaces both, so a custom allocator is never paired with the default release or
    // the reverse.
    if (!allocate || !release) {
        allocate = defaultAllocate;
        release = defaultRelease;
    }
    allocateFunction.store(allocate);
    releaseFunction.store(release);
}

void* processorAllocate(std::size_t size)
{
    return allocateFunction.load()(size, kProcessorAlignment);
}

void processorRelease(void* memory)
{
    // Null stops here, so a replacement release function need not handle it.
    if (memory) {
        releaseFunction.load()(memory);
    }
}
