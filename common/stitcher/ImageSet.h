#pragma once

#include <CL/cl.h>
#include <QVector>
#include <cstdint>

class Kernels;

// Host images of four floats per pixel (RGBA, rows packed), one heap block each, and their upload
// into GPU images. The set does not know the images' size: callers pass it. Used on the thread
// that drives the given kernel set; no lock.
class ImageSet
{
public:
    ImageSet() = default;
    ~ImageSet();
    ImageSet(const ImageSet&) = delete;
    ImageSet& operator=(const ImageSet&) = delete;

    // Appends count zeroed blocks of width x height x channels floats.
    void allocate(uint64_t width, uint64_t height, uint64_t channels, uint64_t count);
    void clear();
    // Image i into destinations[i] for i below count, in list order, through one staging image.
    void upload(Kernels* kernels, const cl_mem* destinations, uint64_t width, uint64_t height, uint64_t count);

    // Owned blocks (malloc family); a freed slot holds null.
    QVector<float*> images;
};
