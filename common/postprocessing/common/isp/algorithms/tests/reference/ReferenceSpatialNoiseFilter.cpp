/*
 * Reduces noise by splitting the image into wavelet bands, shrinking the detail bands and
 * rebuilding. spatialNoiseFilter() applies forward() repeatedly to the low band to build a
 * pyramid. It then walks back from the coarsest level, where shrink() attenuates bands 1 to 3 and
 * inverse() turns the four bands into the next finer level's low band. The finest level is written
 * over a copy of the input.
 */
#include "ReferenceSpatialNoiseFilter.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace IxaIspReference {

namespace {

// The low-pass taps sum to sqrt(2), so each 2D step doubles a flat area's level in the low band;
// the high-pass taps G sum to 0, so its detail bands are 0.
const double H[4] = {(1 + std::sqrt(3.0)) / (4 * std::sqrt(2.0)), (3 + std::sqrt(3.0)) / (4 * std::sqrt(2.0)),
                     (3 - std::sqrt(3.0)) / (4 * std::sqrt(2.0)), (1 - std::sqrt(3.0)) / (4 * std::sqrt(2.0))};
const double G[4] = {H[3], -H[2], H[1], -H[0]};
// The synthesis taps are interleaved as low, high for the previous cell, then low, high for the
// current one. inverse() reads the bands in that order.
const double IH[4] = {H[2], G[2], H[0], G[0]};
const double IG[4] = {H[3], G[3], H[1], G[1]};

// Corrects by one period only. That is enough because forward() reads at most two pixels past the
// end of an image at least 2 wide and high, and inverse() reads one cell before the start.
int wrap(int value, int size)
{
    return value < 0 ? value + size : (value >= size ? value - size : value);
}

double readWrapped(const Image& image, int x, int y, uint32_t c)
{
    return image.at(uint32_t(wrap(x, int(image.width))), uint32_t(wrap(y, int(image.height))), c);
}

double readClamped(const Image& image, int x, int y, uint32_t c)
{
    x = std::min(std::max(x, 0), int(image.width) - 1);
    y = std::min(std::max(y, 0), int(image.height) - 1);
    return image.at(uint32_t(x), uint32_t(y), c);
}

using Bands = std::array<Image, 4>;

Bands forward(const Image& source)
{
    Bands bands;
    for (Image& band : bands) {
        band = Image(source.width / 2, source.height / 2, source.channels);
    }
    for (uint32_t y = 0; y < bands[0].height; ++y) {
        for (uint32_t x = 0; x < bands[0].width; ++x) {
            for (uint32_t ch = 0; ch < source.channels; ++ch) {
                double c[4], f[4];
                for (int r = 0; r < 4; ++r) {
                    c[r] = f[r] = 0.0;
                    for (int k = 0; k < 4; ++k) {
                        // Each cell steps by 2 but reads 4 x 4 pixels, so neighbouring cells
                        // overlap. Rows are filtered first into c (low) and f (high), then those
                        // are filtered down the columns.
                        const double v = readWrapped(source, int(2 * x) + k, int(2 * y) + r, ch);
                        c[r] += H[k] * v;
                        f[r] += G[k] * v;
                    }
                }
                double ll = 0, hl = 0, lh = 0, hh = 0;
                for (int k = 0; k < 4; ++k) {
                    ll += H[k] * c[k];
                    hl += G[k] * c[k];
                    lh += H[k] * f[k];
                    hh += G[k] * f[k];
                }
                bands[0].at(x, y, ch) = ll;
                bands[1].at(x, y, ch) = hl;
                bands[2].at(x, y, ch) = lh;
                bands[3].at(x, y, ch) = hh;
            }
        }
    }
    return bands;
}

Image shrink(const Image& band, double threshold)
{
    Image out(band.width, band.height, band.channels);
    for (uint32_t y = 0; y < band.height; ++y) {
        for (uint32_t x = 0; x < band.width; ++x) {
            for (uint32_t c = 0; c < band.channels; ++c) {
                double energy = 0.0;
                for (int dy = -1; dy <= 1; ++dy) {
                    for (int dx = -1; dx <= 1; ++dx) {
                        const double v = readClamped(band, int(x) + dx, int(y) + dy, c);
                        energy += v * v;
                    }
                }
                // Zero energy would divide by zero; the coefficient is 0 then, so a factor of 1
                // changes nothing.
                const double factor = energy == 0.0 ? 1.0 : std::max(1.0 - threshold * threshold / energy, 0.0);
                out.at(x, y, c) = band.at(x, y, c) * factor;
            }
        }
    }
    return out;
}

// Writes the 2 x 2 blocks of the low band's grid into `out`.
void inverse(const Bands& bands, Image& out, bool doClamp)
{
    const Image& ll = bands[0];
    const int w = int(ll.width);
    const int h = int(ll.height);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int x0 = wrap(x - 1, w);
            const int y0 = wrap(y - 1, h);
            for (uint32_t ch = 0; ch < ll.channels; ++ch) {
                auto at = [&](int band, int px, int py) { return bands[band].at(uint32_t(px), uint32_t(py), ch); };
                // Undoes the column filtering for one cell column by pairing `band` with `band +
                // 1`. IH yields the block's upper row and IG its lower one, so bands 0/1 and 2/3
                // must stay adjacent in this order.
                auto low = [&](const double* taps, int band, int px) {
                    return taps[0] * at(band, px, y0) + taps[1] * at(band + 1, px, y0) + taps[2] * at(band, px, y) +
                           taps[3] * at(band + 1, px, y);
                };
                const double c0 = low(IH, 0, x0), f0 = low(IG, 0, x0);
                const double c1 = low(IH, 0, x), f1 = low(IG, 0, x);
                const double c2 = low(IH, 2, x0), f2 = low(IG, 2, x0);
                const double c3 = low(IH, 2, x), f3 = low(IG, 2, x);
                double values[4] = {IH[0] * c0 + IH[1] * c2 + IH[2] * c1 + IH[3] * c3,
                                    IG[0] * c0 + IG[1] * c2 + IG[2] * c1 + IG[3] * c3,
                                    IH[0] * f0 + IH[1] * f2 + IH[2] * f1 + IH[3] * f3,
                                    IG[0] * f0 + IG[1] * f2 + IG[2] * f1 + IG[3] * f3};
                for (double& v : values) {
                    v = doClamp ? clamp01(v) : v;
                }
                out.at(uint32_t(2 * x), uint32_t(2 * y), ch) = values[0];
                out.at(uint32_t(2 * x + 1), uint32_t(2 * y), ch) = values[1];
                out.at(uint32_t(2 * x), uint32_t(2 * y + 1), ch) = values[2];
                out.at(uint32_t(2 * x + 1), uint32_t(2 * y + 1), ch) = values[3];
            }
        }
    }
}

} // namespace

// At width 800 and level 3 the logarithm is that of 100, so the result is threshold * sqrt(4),
// twice the setting.
double spatialNoiseFilterLevelThreshold(double threshold, uint32_t width, int level)
{
    return threshold * std::sqrt(2.0 * std::log10(double(width) / double(1u << level)));
}

Image spatialNoiseFilter(const Image& input, const SpatialNoiseFilterSettings& settings)
{
    int levels = std::min(std::max(settings.decompositionLevels, 1), 4);
    // A 6 x 100 image starts at 4 levels and stops at 2, since 6 >> 2 is the first shift to leave
    // a pixel.
    while (levels > 0 && ((input.width >> levels) == 0 || (input.height >> levels) == 0)) {
        --levels;
    }
    // Starting from the input matters when halving drops an odd row or column: inverse() does not
    // write those pixels.
    Image out = input;
    if (levels == 0) {
        return out;
    }
    std::vector<Bands> pyramid;
    // Keeps earlier elements in place as the vector grows, since `current` points into the last
    // one.
    pyramid.reserve(size_t(levels));
    const Image* current = &input;
    for (int i = 0; i < levels; ++i) {
        pyramid.push_back(forward(*current));
        current = &pyramid.back()[0];
    }
    // Coarsest first: each rebuilt image replaces the low band that the next finer level needs.
    for (int i = levels - 1; i >= 0; --i) {
        const double threshold = spatialNoiseFilterLevelThreshold(settings.threshold, input.width, i);
        for (int b = 1; b < 4; ++b) {
            pyramid[i][b] = shrink(pyramid[i][b], threshold);
        }
        if (i > 0) {
            Image rebuilt(pyramid[i][0].width * 2, pyramid[i][0].height * 2, input.channels);
            // Not clamped, because low bands legitimately exceed 1; only the final image is held
            // to 0..1.
            inverse(pyramid[i], rebuilt, false);
            pyramid[i - 1][0] = rebuilt;
        } else {
            inverse(pyramid[0], out, true);
        }
    }
    return out;
}

} // namespace IxaIspReference
