/*
 * Hands the embedded kernel text out as a pointer and a byte count.
 */
#include "BuiltInKernelSource.h"

#include "BuiltInKernelSourceText.h"

namespace IxaIsp {

KernelSourceText builtInKernelSource()
{
    // sizeof sees the whole array here; through a pointer it would give only the pointer's size.
    return KernelSourceText{builtInKernelSourceText, sizeof(builtInKernelSourceText)};
}

} // namespace IxaIsp
