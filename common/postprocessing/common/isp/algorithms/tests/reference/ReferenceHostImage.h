#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// Double-precision host forms of the library's algorithms, written from their formulas, for tests
// to compare the device's results against and to chain like a pipe does. No OpenCL.
namespace IxaIspReference {

// Four components per pixel, as the kernels read them.
using Pixel = std::array<double, 4>;

// A host picture, row after row.
struct HostImage
{
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<Pixel> pixels;

    HostImage() = default;
    HostImage(uint32_t width, uint32_t height, const Pixel& fill = Pixel{});

    Pixel& at(uint32_t x, uint32_t y) { return pixels[size_t(y) * width + x]; }
    const Pixel& at(uint32_t x, uint32_t y) const { return pixels[size_t(y) * width + x]; }
    // The pixel nearest to (x, y), coordinates outside the image moved to its edge.
    const Pixel& clampedAt(int64_t x, int64_t y) const;
};

// Linear filtering at a normalised position with clamp-to-edge addressing: texel centres at
// (i + 0.5) / size.
Pixel sampleLinear(const HostImage& image, double u, double v);

// The same for a one-dimensional table at a normalised coordinate.
double sampleTable(const std::vector<double>& table, double coordinate);

double clampUnit(double value);

} // namespace IxaIspReference
