/*
 * Stores interleaved double images, converts them to and from floats, fills them with repeatable
 * random values and samples them linearly. Both samplers get their neighbour indices and weights
 * from linearTexels, which keeps the one- and two-dimensional filtering consistent. The sampled
 * image must have at least one texel along each axis.
 */
#include "ReferenceImage.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace IxaIspReference {

namespace {

// Texel index and weight of the upper neighbour for a normalised coordinate over `size` texels.
void linearTexels(double t, uint32_t size, uint32_t& lower, uint32_t& upper, double& weight)
{
    // Texel centres sit at half positions, so subtracting 0.5 makes a centre a whole number. For
    // size 4, t = 0.5 gives position 1.5: lower 1, upper 2, weight 0.5.
    const double position = t * size - 0.5;
    const double base = std::floor(position);
    weight = position - base;
    // Signed, because the index below the first texel is -1 and must survive until the clamp.
    const auto last = static_cast<int64_t>(size) - 1;
    const auto clampIndex = [last](int64_t i) {
        return static_cast<uint32_t>(std::min<int64_t>(std::max<int64_t>(i, 0), last));
    };
    // Beyond an edge both indices become the same texel, so the weight no longer matters there.
    lower = clampIndex(static_cast<int64_t>(base));
    upper = clampIndex(static_cast<int64_t>(base) + 1);
}

} // namespace

Image::Image(uint32_t width, uint32_t height, uint32_t channels, double fill)
    : width(width)
    , height(height)
    , channels(channels)
    , values(std::size_t(width) * height * channels, fill)
{
}

std::vector<float> Image::toFloats() const
{
    return std::vector<float>(values.begin(), values.end());
}

Image Image::fromFloats(uint32_t width, uint32_t height, uint32_t channels, const std::vector<float>& values)
{
    Image image(width, height, channels);
    // Copies the shorter of the two lengths: absent values stay 0 and surplus ones are ignored.
    std::copy(values.begin(), values.begin() + std::min(values.size(), image.values.size()), image.values.begin());
    return image;
}

Image randomImage(uint32_t width, uint32_t height, uint32_t channels, uint32_t seed, double low, double high)
{
    Image image(width, height, channels);
    // The standard fixes this engine's sequence for a seed but not the distribution's arithmetic,
    // so the values may differ between standard libraries.
    std::mt19937 generator(seed);
    std::uniform_real_distribution<double> spread(low, high);
    for (double& value : image.values) {
        // Through float, so that the image is exactly what a float device image holds.
        value = static_cast<float>(spread(generator));
    }
    return image;
}

double clamp01(double value)
{
    // A NaN comes out as NaN here, unlike in clamp of ReferencePixel, which turns it into the
    // lower limit.
    return std::min(std::max(value, 0.0), 1.0);
}

double sampleLinear1d(const Image& table, double t, uint32_t channel)
{
    uint32_t lower = 0;
    uint32_t upper = 0;
    double weight = 0.0;
    // Only row 0 is read, so a table's other rows have no effect.
    linearTexels(t, table.width, lower, upper, weight);
    return table.at(lower, 0, channel) * (1.0 - weight) + table.at(upper, 0, channel) * weight;
}

double sampleLinear2d(const Image& image, double u, double v, uint32_t channel)
{
    uint32_t x0 = 0;
    uint32_t x1 = 0;
    uint32_t y0 = 0;
    uint32_t y1 = 0;
    double a = 0.0;
    double b = 0.0;
    linearTexels(u, image.width, x0, x1, a);
    linearTexels(v, image.height, y0, y1, b);
    // Blends along x in both rows first, then between the rows along y.
    const double top = image.at(x0, y0, channel) * (1.0 - a) + image.at(x1, y0, channel) * a;
    const double bottom = image.at(x0, y1, channel) * (1.0 - a) + image.at(x1, y1, channel) * a;
    return top * (1.0 - b) + bottom * b;
}

} // namespace IxaIspReference
