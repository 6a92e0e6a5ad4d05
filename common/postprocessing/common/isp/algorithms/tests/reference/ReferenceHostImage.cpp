/*
 * Holds four-component host pictures and samples them, or plain tables, with linear filtering.
 * Both samplers shift the coordinate by half a texel, split it into a whole index and a fraction,
 * and clamp the neighbours' indices to the edge.
 */
#include "ReferenceHostImage.h"

#include <algorithm>
#include <cmath>

namespace IxaIspReference {

HostImage::HostImage(uint32_t width, uint32_t height, const Pixel& fill)
    : width(width)
    , height(height)
    , pixels(size_t(width) * height, fill)
{
}

const Pixel& HostImage::clampedAt(int64_t x, int64_t y) const
{
    // Signed 64-bit arithmetic lets -1 or width arrive here and be clamped. The image needs at
    // least one pixel, otherwise the upper limit is -1.
    const int64_t cx = std::min<int64_t>(std::max<int64_t>(x, 0), int64_t(width) - 1);
    const int64_t cy = std::min<int64_t>(std::max<int64_t>(y, 0), int64_t(height) - 1);
    return at(uint32_t(cx), uint32_t(cy));
}

Pixel sampleLinear(const HostImage& image, double u, double v)
{
    // With width 4, u = 0.5 gives 1.5: texels 1 and 2, half each.
    const double tx = u * image.width - 0.5;
    const double ty = v * image.height - 0.5;
    const double fx = std::floor(tx);
    const double fy = std::floor(ty);
    const double ax = tx - fx;
    const double ay = ty - fy;
    const auto x0 = int64_t(fx);
    const auto y0 = int64_t(fy);
    Pixel result{};
    for (int c = 0; c < 4; ++c) {
        const double top = image.clampedAt(x0, y0)[c] * (1 - ax) + image.clampedAt(x0 + 1, y0)[c] * ax;
        const double bottom = image.clampedAt(x0, y0 + 1)[c] * (1 - ax) + image.clampedAt(x0 + 1, y0 + 1)[c] * ax;
        result[c] = top * (1 - ay) + bottom * ay;
    }
    return result;
}

double sampleTable(const std::vector<double>& table, double coordinate)
{
    const auto size = int64_t(table.size());
    const double t = coordinate * double(size) - 0.5;
    const double f = std::floor(t);
    const double a = t - f;
    // The table must not be empty, since size - 1 is the highest index allowed.
    auto texel = [&](int64_t i) { return table[size_t(std::min(std::max<int64_t>(i, 0), size - 1))]; };
    return texel(int64_t(f)) * (1 - a) + texel(int64_t(f) + 1) * a;
}

double clampUnit(double value)
{
    // A NaN passes through, because both comparisons with it are false.
    return std::min(std::max(value, 0.0), 1.0);
}

} // namespace IxaIspReference
