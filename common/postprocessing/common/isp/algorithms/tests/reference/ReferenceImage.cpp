#include "ReferenceImage.h"

#include <algorithm>
#include <cmath>

namespace IxaIspReference {

Image::Image(uint32_t width, uint32_t height, uint32_t depth, uint32_t channels)
    : width(width)
    , height(height)
    , depth(depth)
    , channels(channels)
    , values(size_t(width) * height * depth * channels, 0.0)
{
}

double& Image::at(uint32_t x, uint32_t y, uint32_t z, uint32_t c)
{
    return values[((size_t(z) * height + y) * width + x) * channels + c];
}

double Image::at(uint32_t x, uint32_t y, uint32_t z, uint32_t c) const
{
    return values[((size_t(z) * height + y) * width + x) * channels + c];
}

Pixel Image::pixel(uint32_t x, uint32_t y, uint32_t z) const
{
    Pixel p{0.0, 0.0, 0.0, 0.0};
    for (uint32_t c = 0; c < channels && c < 4; ++c) {
        p[c] = at(x, y, z, c);
    }
    return p;
}

void Image::setPixel(uint32_t x, uint32_t y, const Pixel& value)
{
    for (uint32_t c = 0; c < channels && c < 4; ++c) {
        at(x, y, 0, c) = value[c];
    }
}

namespace {

// The two texels and the weight of the second along one axis of n texels.
struct Taps
{
    uint32_t i0;
    uint32_t i1;
    double a;
};

Taps taps(double coordinate, uint32_t n)
{
    const double x = coordinate * n - 0.5;
    const double base = std::floor(x);
    const auto edge = [n](double i) { return static_cast<uint32_t>(std::min(std::max(i, 0.0), double(n - 1))); };
    return {edge(base), edge(base + 1.0), x - base};
}

} // namespace

Pixel sampleLinear(const Image& image, double u, double v, double w)
{
    const Taps tx = taps(u, image.width);
    const Taps ty = image.height > 1 ? taps(v, image.height) : Taps{0, 0, 0.0};
    const Taps tz = image.depth > 1 ? taps(w, image.depth) : Taps{0, 0, 0.0};
    Pixel out{0.0, 0.0, 0.0, 0.0};
    for (int k = 0; k < 2; ++k) {
        const double wz = k == 0 ? 1.0 - tz.a : tz.a;
        const uint32_t z = k == 0 ? tz.i0 : tz.i1;
        for (int j = 0; j < 2; ++j) {
            const double wy = j == 0 ? 1.0 - ty.a : ty.a;
            const uint32_t y = j == 0 ? ty.i0 : ty.i1;
            for (int i = 0; i < 2; ++i) {
                const double wx = i == 0 ? 1.0 - tx.a : tx.a;
                const uint32_t x = i == 0 ? tx.i0 : tx.i1;
                const Pixel p = image.pixel(x, y, z);
                for (int c = 0; c < 4; ++c) {
                    out[c] += wx * wy * wz * p[c];
                }
            }
        }
    }
    return out;
}

Image mapPixels(const Image& input, const std::function<Pixel(const Pixel&)>& f)
{
    Image out(input.width, input.height, 1, 4);
    for (uint32_t y = 0; y < input.height; ++y) {
        for (uint32_t x = 0; x < input.width; ++x) {
            out.setPixel(x, y, f(input.pixel(x, y)));
        }
    }
    return out;
}

double clamp(double x, double lo, double hi)
{
    // fmax and fmin give the other operand for a NaN, so a NaN becomes lo, as on the device.
    return std::fmin(std::fmax(x, lo), hi);
}

Pixel clamp(const Pixel& p, double lo, double hi)
{
    return {clamp(p[0], lo, hi), clamp(p[1], lo, hi), clamp(p[2], lo, hi), clamp(p[3], lo, hi)};
}

} // namespace IxaIspReference
