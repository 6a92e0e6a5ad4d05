#pragma once

#include <cstdint>

namespace IxaIsp {

class KernelImpl;

// The work-group shape of the kernels that read their neighbourhood once per work-group into a
// local tile: the largest of a few row-shaped groups (up to 64 x 4 items, which CPU devices
// vectorise along the row and every device runs), no wider than maxWidth and no taller than
// maxHeight, that divides the width x height exactly, else the driver's choice. Set before every
// launch, since a kernel keeps its local size between runs.
void setTileWorkGroup(KernelImpl& kernel, uint32_t width, uint32_t height, uint32_t maxWidth = 64,
                      uint32_t maxHeight = 4);

} // namespace IxaIsp
