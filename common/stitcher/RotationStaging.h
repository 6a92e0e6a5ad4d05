#pragma once

#include <CL/cl.h>

// A buffer the panorama rotation copies its source into on a CPU device, where a buffer read is
// one load and an image read a call that works out each pixel's address with divisions. Only
// half-float RGBA sources are copied (the eyes' format), and only on a CPU device: a GPU's
// images read through its texture caches. Kept from call to call while the source's size
// stays. Owned by one Kernels, used only by the thread that drives it.
class RotationStaging
{
public:
    RotationStaging() = default;
    ~RotationStaging();
    RotationStaging(const RotationStaging&) = delete;
    RotationStaging& operator=(const RotationStaging&) = delete;

    // True where the rotation of source reads from a copy: source is a half-float RGBA image and
    // the device a CPU.
    static bool takes(cl_device_id device, cl_mem source);
    // Makes or remakes the buffer for a width x height source; false (no buffer) where none could
    // be made.
    bool prepare(cl_context context, int width, int height);
    void clear();

    cl_mem buffer = nullptr;

private:
    size_t bytes = 0;
};
