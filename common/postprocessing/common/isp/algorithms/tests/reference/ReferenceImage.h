#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Double-precision host references of the library's algorithms, written from their formulas and
// free of OpenCL, so that the device tests and the configurer tests can chain them.
namespace IxaIspReference {

// A host picture: width x height pixels of `channels` values each, row by row, channels
// interleaved.
struct Image
{
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t channels = 4;
    std::vector<double> values;

    Image() = default;
    Image(uint32_t width, uint32_t height, uint32_t channels, double fill = 0.0);

    double& at(uint32_t x, uint32_t y, uint32_t c) { return values[(std::size_t(y) * width + x) * channels + c]; }
    double at(uint32_t x, uint32_t y, uint32_t c) const { return values[(std::size_t(y) * width + x) * channels + c]; }
    // The values as floats, the way a float image on a device holds them.
    std::vector<float> toFloats() const;
    static Image fromFloats(uint32_t width, uint32_t height, uint32_t channels, const std::vector<float>& values);
};

// Values spread uniformly over [low, high), repeatable for one seed.
Image randomImage(uint32_t width, uint32_t height, uint32_t channels, uint32_t seed, double low = 0.0,
                  double high = 1.0);

double clamp01(double value);

// Linear filtering at a normalised coordinate with clamp-to-edge addressing, as a device samples
// a float image: texel i has its centre at (i + 0.5) / size.
double sampleLinear1d(const Image& table, double t, uint32_t channel);
double sampleLinear2d(const Image& image, double u, double v, uint32_t channel);

} // namespace IxaIspReference
