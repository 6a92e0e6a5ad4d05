/*
 * Resamples an image to a new size with either a table-driven Lanczos filter or the linear
 * sampler. scale() fixes the tap reach and builds the weight table once, then maps each output
 * pixel to normalised input coordinates for the chosen sampler. Lanczos weights are interpolated
 * from the table, not computed per tap.
 */
#include "ReferenceScaler.h"

#include <algorithm>
#include <cmath>

namespace IxaIspReference {

namespace {

const double Pi = 3.14159265358979323846;
const uint32_t TableSize = 128;

Pixel edgePixel(const Image& image, int64_t x, int64_t y)
{
    // Signed 64-bit arithmetic lets taps left of or above the image stay negative and clamp to 0
    // instead of wrapping.
    const auto cx = uint32_t(std::min<int64_t>(std::max<int64_t>(x, 0), int64_t(image.width) - 1));
    const auto cy = uint32_t(std::min<int64_t>(std::max<int64_t>(y, 0), int64_t(image.height) - 1));
    return pixelAt(image, cx, cy);
}

} // namespace

double lanczos(double x, double a)
{
    // The formula below would be 0 / 0 here; its limit is 1.
    if (x == 0.0) {
        return 1.0;
    }
    if (std::fabs(x) >= a) {
        return 0.0;
    }
    const double px = Pi * x;
    return a * std::sin(px) * std::sin(px / a) / (px * px);
}

Image lanczosTable(double reach)
{
    Image table(TableSize, 1, 1);
    for (uint32_t i = 0; i < TableSize; ++i) {
        // The last texel lands on `reach` itself. The filter keeps a = 3, so with reach 6 the
        // entries from i = 64 on are 0.
        table.at(i, 0, 0) = lanczos(double(i) / double(TableSize - 1) * reach, 3.0);
    }
    return table;
}

double lanczosWeight(const Image& table, double distance, double reach)
{
    const double n = double(table.width);
    // Texel centres sit at (i + 0.5) / n, so distance 0 reads texel 0 exactly and distance `reach`
    // reads texel n - 1.
    return sampleLinear1d(table, std::fabs(distance) * (n - 1) / (reach * n) + 0.5 / n, 0);
}

Pixel lanczosSample(const Image& image, double px, double py, int reach, const Image& table)
{
    const auto fx = int64_t(std::trunc(px));
    const auto fy = int64_t(std::trunc(py));
    Pixel sum{};
    double total = 0;
    for (int j = 0; j < 2 * reach; ++j) {
        const int64_t dy = fy - reach + 1 + j;
        const double wy = lanczosWeight(table, py - double(dy), reach);
        for (int i = 0; i < 2 * reach; ++i) {
            const int64_t dx = fx - reach + 1 + i;
            const double w = lanczosWeight(table, px - double(dx), reach) * wy;
            const Pixel p = edgePixel(image, dx, dy);
            for (int c = 0; c < 4; ++c) {
                sum[c] += w * p[c];
            }
            total += w;
        }
    }
    for (double& c : sum) {
        // The tap weights need not add up to 1, hence the division; the negative lobes can
        // overshoot, hence the clamp.
        c = clamp01(c / total);
    }
    return sum;
}

int scalerKernelSize(uint32_t inputWidth, uint32_t outputWidth)
{
    const double ratio = std::min(double(outputWidth) / double(inputWidth), 1.0);
    // Rounded to nearest: 1000 to 800 gives 3 / 0.8 + 0.5 = 4.25, so 4.
    return int(3.0 / ratio + 0.5);
}

Image scale(const Image& input, const ScalerSettings& settings)
{
    const uint32_t width = settings.outputWidth >= 1 ? uint32_t(settings.outputWidth) : input.width;
    const uint32_t height = settings.outputHeight >= 1 ? uint32_t(settings.outputHeight) : input.height;
    if (width == input.width && height == input.height) {
        return input;
    }
    Image output(width, height, input.channels);
    const int reach = scalerKernelSize(input.width, width);
    const Image table = lanczosTable(reach);
    const double lastX = double(std::max<int64_t>(int64_t(width) - 1, 1));
    const double lastY = double(std::max<int64_t>(int64_t(height) - 1, 1));
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            // Enlarging 4 columns to 7, x = 3 gives 3 / 6 * 3 = 1.5 and u = 2 / 4 = 0.5, midway
            // between input pixels 1 and 2.
            const double u = (x / lastX * (input.width - 1.0) + 0.5) / input.width;
            const double v = (y / lastY * (input.height - 1.0) + 0.5) / input.height;
            setPixel(output, x, y,
                     settings.useLanczos
                         ? lanczosSample(input, u * input.width - 0.5, v * input.height - 0.5, reach, table)
                         : samplePixel(input, u, v));
        }
    }
    return output;
}

} // namespace IxaIspReference
