/*
 * Sharpens the value channel by an unsharp mask whose strength varies per pixel. sharpen() blurs
 * the channel, takes a Laplacian of the blur and smooths that into a local edge measure. The edge
 * measure and the pixel's own value then weight the difference between the pixel and its blur, and
 * the limited result is added back.
 */
#include "ReferenceSharpen.h"

#include <algorithm>
#include <cmath>

namespace IxaIspReference {

namespace {

const double Blur3[9] = {1, 2, 1, 2, 4, 2, 1, 2, 1};
const double Blur5[25] = {2, 4, 5, 4, 2, 4, 9, 12, 9, 4, 5, 12, 15, 12, 5, 4, 9, 12, 9, 4, 2, 4, 5, 4, 2};
// Both Laplacian kernels sum to 0, so a flat area gives no response; the blur kernels sum to 16
// and 159, the norms passed with them.
const double Laplacian3[9] = {-1, -1, -1, -1, 8, -1, -1, -1, -1};
const double Laplacian5[25] = {-4, -1, 0, -1, -4, -1, 2, 3, 2, -1, 0, 3, 4, 3, 0, -1, 2, 3, 2, -1, -4, -1, 0, -1, -4};

double read(const Image& image, int x, int y, uint32_t c)
{
    x = std::min(std::max(x, 0), int(image.width) - 1);
    y = std::min(std::max(y, 0), int(image.height) - 1);
    return image.at(uint32_t(x), uint32_t(y), c);
}

// Runs the 3 x 3 and 5 x 5 kernels in one pass and mixes them linearly: radius 0 gives the small
// kernel's result, 1 the large one's.
Image filterBlend(const Image& input, uint32_t channel, const double* small, double smallNorm, const double* large,
                  double largeNorm, double radius, bool clampResult)
{
    Image out(input.width, input.height, 1);
    for (uint32_t y = 0; y < input.height; ++y) {
        for (uint32_t x = 0; x < input.width; ++x) {
            double a = 0.0, b = 0.0;
            for (int dy = -2; dy <= 2; ++dy) {
                for (int dx = -2; dx <= 2; ++dx) {
                    const double v = read(input, int(x) + dx, int(y) + dy, channel);
                    b += large[(dy + 2) * 5 + dx + 2] * v;
                    if (std::abs(dx) <= 1 && std::abs(dy) <= 1) {
                        a += small[(dy + 1) * 3 + dx + 1] * v;
                    }
                }
            }
            a /= smallNorm;
            b /= largeNorm;
            const double value = a + (b - a) * radius;
            out.at(x, y, 0) = clampResult ? clamp01(value) : value;
        }
    }
    return out;
}

// Weighs 1 between low and high and falls linearly to 0 across the margin. With low 0.2 and margin
// 0.02, 0.19 gives 0.01 / 0.02 = 0.5. Where clamping leaves no ramp, as with high = 1, the earlier
// returns keep the division by zero from being reached.
double trapezoid(double value, double low, double high, double margin)
{
    const double deadLow = clamp01(low - margin);
    const double deadHigh = clamp01(high + margin);
    if (value > deadHigh) {
        return 0.0;
    }
    if (value > high) {
        return (deadHigh - value) / (deadHigh - high);
    }
    if (value >= low) {
        return 1.0;
    }
    if (value > deadLow) {
        return (value - deadLow) / (low - deadLow);
    }
    return 0.0;
}

} // namespace

Image sharpen(const Image& hsv, const SharpenSettings& s)
{
    if (s.amount <= 0.0) {
        return hsv;
    }
    const Image blurred = filterBlend(hsv, 2, Blur3, 16.0, Blur5, 159.0, s.radius, false);
    // The clamp drops negative responses, so only pixels brighter than their surroundings count as
    // edges. Channel 0 is read because the blur has just one.
    const Image laplacian = filterBlend(blurred, 0, Laplacian3, 1.0, Laplacian5, 1.0, s.radius, true);
    Image out(hsv.width, hsv.height, 4);
    for (uint32_t y = 0; y < hsv.height; ++y) {
        for (uint32_t x = 0; x < hsv.width; ++x) {
            double weighted = 0.0, total = 0.0;
            for (int dy = -4; dy <= 4; ++dy) {
                for (int dx = -4; dx <= 4; ++dx) {
                    // Gaussian with sigma 2.1 over 9 x 9 pixels; dividing by the summed weights
                    // keeps a flat area's level.
                    const double w = std::exp(-double(dx * dx + dy * dy) / (2.0 * 2.1 * 2.1));
                    weighted += w * read(laplacian, int(x) + dx, int(y) + dy, 0);
                    total += w;
                }
            }
            const double ls = weighted / total;
            const double v = hsv.at(x, y, 2);
            const double unsharp = (v - blurred.at(x, y, 0)) * s.amount;
            const double wl = trapezoid(ls, s.laplacianWeakZoneLow, s.laplacianWeakZoneHigh, 0.02);
            const double wv = trapezoid(v, s.lumaWeakZoneLow, s.lumaWeakZoneHigh, 0.2);
            const double weight = clamp01(wl * (ls + s.offset) * wv * s.multiplier);
            // The two limits bound darkening and brightening separately: a correction of 0.1 with
            // maxDeltaHigh 0.05 adds only 0.05.
            const double correction = std::min(std::max(unsharp * weight, -s.maxDeltaLow), s.maxDeltaHigh);
            out.at(x, y, 0) = hsv.at(x, y, 0);
            out.at(x, y, 1) = hsv.at(x, y, 1);
            out.at(x, y, 2) = clamp01(v + correction);
            out.at(x, y, 3) = 0.0;
        }
    }
    return out;
}

} // namespace IxaIspReference
