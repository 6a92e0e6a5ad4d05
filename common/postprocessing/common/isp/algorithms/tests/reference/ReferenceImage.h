#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

// Double-precision host references of the library's algorithms, written from their formulas, for
// the device tests and for chaining in the configurer tests. No OpenCL here.
namespace IxaIspReference {

using Pixel = std::array<double, 4>;

// Texels of `channels` values each, row after row, slice after slice.
struct Image
{
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t depth = 1;
    uint32_t channels = 4;
    std::vector<double> values;

    Image() = default;
    Image(uint32_t width, uint32_t height, uint32_t depth = 1, uint32_t channels = 4);

    bool empty() const { return values.empty(); }
    double& at(uint32_t x, uint32_t y, uint32_t z, uint32_t c);
    double at(uint32_t x, uint32_t y, uint32_t z, uint32_t c) const;
    // The four components of a texel; missing channels read 0.
    Pixel pixel(uint32_t x, uint32_t y, uint32_t z = 0) const;
    void setPixel(uint32_t x, uint32_t y, const Pixel& value);
};

// The image read at normalised coordinates with linear filtering and clamp-to-edge addressing,
// the way an OpenCL sampler reads it (2-D images ignore w, 1-D ones v and w).
Pixel sampleLinear(const Image& image, double u, double v = 0.0, double w = 0.0);

// Every pixel of a 2-D image through f.
Image mapPixels(const Image& input, const std::function<Pixel(const Pixel&)>& f);

// min(max(x, lo), hi), a NaN becoming lo.
double clamp(double x, double lo, double hi);
Pixel clamp(const Pixel& p, double lo, double hi);

} // namespace IxaIspReference
