#pragma once

#include <cstddef>

namespace IxaIsp {

struct KernelSourceText
{
    const char* text;
    // Every byte to hand over, the terminating zero included.
    size_t size;
};

// The library's device code as one OpenCL C text, for Context::setPrecompiledSource; generated
// from the library's own blocks when the library is built.
KernelSourceText builtInKernelSource();

} // namespace IxaIsp
