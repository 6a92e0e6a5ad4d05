#pragma once

#include <cstddef>

// The work group of a launch whose kernel shares per-column and per-row work within its groups
// (the panorama projections share each column's yaw and each row's pitch): a few rows of up to 32
// columns, which a CPU device's work-group vectoriser runs well and which share enough to pay.
// The driver's own choice there is a single row of up to a whole panorama's width, which shares
// only the pitch.
struct TileGroup
{
    size_t global[2] = {0, 0};
    size_t local[2] = {0, 0};
    // False where no group of ours fits: the driver picks one.
    bool explicitLocal = false;

    const size_t* localSize() const { return explicitLocal ? local : nullptr; }

    // size: the caller's work size; maxItems: the kernel's CL_KERNEL_WORK_GROUP_SIZE on the
    // device. With mayRound the global size is rounded up to whole groups (for kernels that bound
    // themselves by the caller's size); without it the group divides the caller's size (for
    // kernels bounded only by their destination). Groups narrower than 32 columns run at half the
    // speed or less on a CPU device, so rounding is worth its idle work items.
    static TileGroup choose(const size_t* size, size_t maxItems, bool mayRound, size_t width = 32, size_t height = 8);
};
