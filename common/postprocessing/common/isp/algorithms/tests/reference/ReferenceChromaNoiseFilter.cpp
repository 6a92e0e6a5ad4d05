/*
 * Denoises two chroma channels on the CPU, as a reference result for tests. A three-level Haar
 * pyramid is built and then walked from coarse to fine: at each level the low band is filtered
 * bilaterally, the detail bands are thresholded, and the rebuilt image replaces the low band of
 * the next finer level. A Gaussian blur in two passes finishes the work and restores the input
 * size. The blur is also available alone, as a direct two-dimensional sum.
 */
#include "ReferenceChromaNoiseFilter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace IxaIspReference {

namespace {

// Coordinates outside the image repeat the nearest edge pixel.
double read(const Image& image, int x, int y, uint32_t c)
{
    x = std::min(std::max(x, 0), int(image.width) - 1);
    y = std::min(std::max(y, 0), int(image.height) - 1);
    return image.at(uint32_t(x), uint32_t(y), c);
}

using Bands = std::array<Image, 4>;

// Integer halving drops the last column or row of an odd size, and three levels need at least 8
// pixels each way to leave any low band.
Bands forwardHaar(const Image& source)
{
    Bands bands;
    for (Image& band : bands) {
        band = Image(source.width / 2, source.height / 2, 2);
    }
    for (uint32_t y = 0; y < bands[0].height; ++y) {
        for (uint32_t x = 0; x < bands[0].width; ++x) {
            for (uint32_t c = 0; c < 2; ++c) {
                const double tl = source.at(2 * x, 2 * y, c), tr = source.at(2 * x + 1, 2 * y, c);
                const double bl = source.at(2 * x, 2 * y + 1, c), br = source.at(2 * x + 1, 2 * y + 1, c);
                // Dividing by 2 instead of 4 doubles the level of flat areas: a constant 0.5
                // becomes 1, 2 and 4 over three levels. The low bands are thus not limited to 0 to
                // 1, and the inverse undoes the gain.
                bands[0].at(x, y, c) = (tl + tr + bl + br) / 2;
                // Band 1 holds top minus bottom, band 2 left minus right, band 3 the diagonal
                // difference; inverseHaar relies on this order.
                bands[1].at(x, y, c) = ((tl + tr) - (bl + br)) / 2;
                bands[2].at(x, y, c) = ((tl - tr) + (bl - br)) / 2;
                bands[3].at(x, y, c) = ((tl - tr) - (bl - br)) / 2;
            }
        }
    }
    return bands;
}

double detail(double value, double t1, double t2)
{
    const double kept = std::fabs(value) < t1 ? 0.0 : value;
    return std::min(std::max(kept, -t2), t2);
}

// Rebuilds over the low band's grid.
Image inverseHaar(const Bands& bands, double t1, double t2)
{
    // The low band sets the size, as it may be smaller than the detail bands after an odd-sized
    // level; their extra columns and rows are then ignored.
    const Image& ll = bands[0];
    Image out(ll.width * 2, ll.height * 2, 2);
    for (uint32_t y = 0; y < ll.height; ++y) {
        for (uint32_t x = 0; x < ll.width; ++x) {
            for (uint32_t c = 0; c < 2; ++c) {
                const double low = ll.at(x, y, c);
                const double hl = detail(bands[1].at(x, y, c), t1, t2);
                const double lh = detail(bands[2].at(x, y, c), t1, t2);
                const double hh = detail(bands[3].at(x, y, c), t1, t2);
                // Undoes the vertical step first and the horizontal one after it. With details
                // left untouched, the four outputs equal the original pixels.
                const double low0 = low + hl, low1 = low - hl, high0 = lh + hh, high1 = lh - hh;
                out.at(2 * x, 2 * y, c) = (low0 + high0) / 2;
                out.at(2 * x + 1, 2 * y, c) = (low0 - high0) / 2;
                out.at(2 * x, 2 * y + 1, c) = (low1 + high1) / 2;
                out.at(2 * x + 1, 2 * y + 1, c) = (low1 - high1) / 2;
            }
        }
    }
    return out;
}

std::vector<double> gaussian(int size, double sigma)
{
    std::vector<double> weights(static_cast<size_t>(size));
    double sum = 0.0;
    for (int i = 0; i < size; ++i) {
        // An even size is not centred: size 4 covers offsets -2 to 1. Sigma must not be zero,
        // which the callers ensure with a floor of 0.001.
        const double d = i - size / 2;
        weights[size_t(i)] = std::exp(-d * d / (2 * sigma * sigma));
        sum += weights[size_t(i)];
    }
    for (double& w : weights) {
        w /= sum;
    }
    return weights;
}

// Averages neighbours by distance and by similarity to the centre pixel, for each channel on its
// own. Results go to a separate image, so later pixels still read unfiltered neighbours.
Image bilateral(const Image& input, int size, double sigmaColor, double sigmaSpatial, double threshold)
{
    const int half = size / 2;
    std::vector<double> spatial(static_cast<size_t>(size * size));
    double sum = 0.0;
    for (int j = 0; j < size; ++j) {
        for (int i = 0; i < size; ++i) {
            const double dx = i - half, dy = j - half;
            spatial[size_t(j * size + i)] = std::exp(-(dx * dx + dy * dy) / (2 * sigmaSpatial * sigmaSpatial));
            sum += spatial[size_t(j * size + i)];
        }
    }
    for (double& w : spatial) {
        w /= sum;
    }
    Image out(input.width, input.height, 2);
    for (uint32_t y = 0; y < input.height; ++y) {
        for (uint32_t x = 0; x < input.width; ++x) {
            for (uint32_t c = 0; c < 2; ++c) {
                const double p = input.at(x, y, c);
                double weights = 0.0, pixels = 0.0, weighted = 0.0;
                for (int j = 0; j < size; ++j) {
                    for (int i = 0; i < size; ++i) {
                        const double q = read(input, int(x) + i - half, int(y) + j - half, c);
                        const double e = (p - q) / sigmaColor;
                        // The similarity factor falls from 1 to 0 at a difference of two
                        // sigmaColor and stays there. The centre pixel has e = 0 and keeps a
                        // positive weight, so the division by the weight sum below is defined.
                        const double w = spatial[size_t(j * size + i)] * std::max(1.0 - e * e / 4.0, 0.0);
                        weights += w;
                        pixels += q;
                        weighted += w * q;
                    }
                }
                const double average = pixels / double(size * size);
                // A pixel far from the plain window mean is treated as an outlier and takes that
                // mean, because the similarity weights would otherwise preserve it. With p = 1.0,
                // a mean of 0.4 and a threshold of 0.2, the result is 0.4.
                out.at(x, y, c) = std::fabs(average - p) > threshold ? average : weighted / weights;
            }
        }
    }
    return out;
}

// One direction of the blur over `region` (width, height), reading `input` clamp-to-edge.
Image blur1d(const Image& input, uint32_t width, uint32_t height, int size, double sigma, bool vertical)
{
    // The region may be larger than the input; positions past its edge then repeat the border.
    const std::vector<double> weights = gaussian(size, sigma);
    Image out(width, height, 2);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            for (uint32_t c = 0; c < 2; ++c) {
                double sum = 0.0;
                for (int i = 0; i < size; ++i) {
                    const int d = i - size / 2;
                    sum += weights[size_t(i)] *
                           (vertical ? read(input, int(x), int(y) + d, c) : read(input, int(x) + d, int(y), c));
                }
                out.at(x, y, c) = clamp01(sum);
            }
        }
    }
    return out;
}

// The result is used as the full window width, not as a half-width: a radius of 5 means 5 taps.
// The bounds keep the window between 1 and 9.
int clampRadius(int radius)
{
    return std::min(std::max(radius, 1), 9);
}

} // namespace

ChromaNoiseFilterLevel chromaNoiseFilterLevel(const ChromaNoiseFilterSettings& s, int level)
{
    // Level 0 uses the settings unscaled. Level 2 multiplies threshold1 by 0.4225, threshold2 by
    // 72.25, threshold3 by 90.25 and both sigmas by 0.3364. The floor on the sigmas is applied
    // before scaling, which keeps them above zero for the divisions in bilateral.
    const double j = level;
    return {s.threshold1 * std::pow(0.65, j), s.threshold2 * std::pow(8.5, j), s.threshold3 * std::pow(9.5, j),
            std::max(s.sigmaColor, 0.001) * std::pow(0.58, j), std::max(s.sigmaSpatial, 0.001) * std::pow(0.58, j)};
}

Image chromaNoiseFilter(const Image& uv, const ChromaNoiseFilterSettings& settings)
{
    const int size = clampRadius(settings.radius);
    std::vector<Bands> pyramid;
    // Room for all three levels up front, so the low band that current points to is not moved by
    // push_back.
    pyramid.reserve(3);
    Image two(uv.width, uv.height, 2);
    for (uint32_t y = 0; y < uv.height; ++y) {
        for (uint32_t x = 0; x < uv.width; ++x) {
            two.at(x, y, 0) = uv.at(x, y, 0);
            two.at(x, y, 1) = uv.at(x, y, 1);
        }
    }
    const Image* current = &two;
    for (int j = 0; j < 3; ++j) {
        pyramid.push_back(forwardHaar(*current));
        current = &pyramid.back()[0];
    }
    Image rebuilt;
    // Coarse to fine, since each level needs the rebuilt result of the one below it. Finer levels
    // therefore filter an already denoised low band, not the one from the forward pass.
    for (int j = 2; j >= 0; --j) {
        const ChromaNoiseFilterLevel level = chromaNoiseFilterLevel(settings, j);
        pyramid[size_t(j)][0] =
            bilateral(pyramid[size_t(j)][0], size, level.sigmaColor, level.sigmaSpatial, level.threshold3);
        rebuilt = inverseHaar(pyramid[size_t(j)], level.threshold1, level.threshold2);
        if (j > 0) {
            pyramid[size_t(j - 1)][0] = rebuilt;
        }
    }
    const double sigma = std::max(settings.sigmaBlur, 0.001);
    // The first pass keeps the rebuilt size and the second widens to the input size. A width of 10
    // shrinks to 5, 2 and 1, is rebuilt to 2, 4 and 8, and the last two columns then come from
    // clamped reads.
    const Image vertical = blur1d(rebuilt, rebuilt.width, rebuilt.height, size, sigma, true);
    const Image both = blur1d(vertical, uv.width, uv.height, size, sigma, false);
    Image out(uv.width, uv.height, 4);
    for (uint32_t y = 0; y < uv.height; ++y) {
        for (uint32_t x = 0; x < uv.width; ++x) {
            out.at(x, y, 0) = both.at(x, y, 0);
            out.at(x, y, 1) = both.at(x, y, 1);
        }
    }
    return out;
}

// Uses the product of two one-dimensional weights per sample and clamps once at the end. The
// two-pass version also clamps between passes, so the two agree up to rounding for input within 0
// to 1 and equal sizes, but can differ outside that range.
Image chromaNoiseFilterBlur(const Image& uv, int radius, double sigmaBlur)
{
    const int size = clampRadius(radius);
    const std::vector<double> weights = gaussian(size, std::max(sigmaBlur, 0.001));
    Image out(uv.width, uv.height, 4);
    for (uint32_t y = 0; y < uv.height; ++y) {
        for (uint32_t x = 0; x < uv.width; ++x) {
            for (uint32_t c = 0; c < 2; ++c) {
                double sum = 0.0;
                for (int j = 0; j < size; ++j) {
                    for (int i = 0; i < size; ++i) {
                        sum += weights[size_t(i)] * weights[size_t(j)] *
                               read(uv, int(x) + i - size / 2, int(y) + j - size / 2, c);
                    }
                }
                out.at(x, y, c) = clamp01(sum);
            }
        }
    }
    return out;
}

} // namespace IxaIspReference
