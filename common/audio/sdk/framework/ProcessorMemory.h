#pragma once

#include <cstddef>

// Where processor objects live: 32-byte aligned blocks from a replaceable pair of functions, so that a
// test can see what a failed allocation does. Replace the pair only while no processor made with the
// previous one is alive. The functions themselves may be called from any thread.
using ProcessorAllocateFunction = void* (*)(std::size_t size, std::size_t alignment);
using ProcessorReleaseFunction = void (*)(void* memory);

constexpr std::size_t kProcessorAlignment = 32;

// Null for either restores the default pair (aligned_alloc and free).
void setProcessorMemoryFunctions(ProcessorAllocateFunction allocate, ProcessorReleaseFunction release);
// Null when the memory cannot be had.
void* processorAllocate(std::size_t size);
void processorRelease(void* memory);
