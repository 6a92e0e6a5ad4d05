/*
 * Converts between raw sample buffers and normalised images. Both directions scale by the largest
 * code of the effective bit depth and share one index rule: planar data steps by whole planes,
 * interleaved data by pixels.
 */
#include "ReferenceDataConversion.h"

#include <algorithm>
#include <cmath>

namespace IxaIspReference {

double maxSampleValue(uint32_t bits)
{
    return std::ldexp(1.0, static_cast<int>(bits)) - 1.0;
}

Image dataConversionToImage(const std::vector<double>& samples, uint32_t width, uint32_t height, uint32_t channels,
                            bool planar, const DataConversionSettings& settings)
{
    // Integer codes map to 0..1, so with 10 bits 1023 becomes 1.
    const double scale = settings.floatInput ? 1.0 : 1.0 / maxSampleValue(settings.inputBitDepth);
    const size_t plane = size_t(width) * height;
    Image image(width, height, 4);
    for (size_t p = 0; p < plane; ++p) {
        for (uint32_t c = 0; c < channels; ++c) {
            // The image has four values per pixel, so channels must not exceed 4.
            image.values[p * 4 + c] = samples[planar ? c * plane + p : p * channels + c] * scale;
        }
    }
    return image;
}

std::vector<uint64_t> dataConversionFromImage(const Image& image, uint32_t channels, bool planar,
                                              const DataConversionSettings& settings, uint32_t containerBits,
                                              bool constantFourth)
{
    const double top = maxSampleValue(settings.outputBitDepth);
    const double limit = maxSampleValue(containerBits);
    const uint32_t stored = channels + (constantFourth ? 1 : 0);
    const size_t plane = size_t(image.width) * image.height;
    std::vector<uint64_t> samples(plane * stored);
    for (size_t p = 0; p < plane; ++p) {
        for (uint32_t c = 0; c < stored; ++c) {
            // Adding 0.5 before the floor rounds to nearest: 0.5 at 10 bits is 511.5 + 0.5 = 512.
            // The constant sample is already whole.
            const double value = c < channels ? image.values[p * image.channels + c] * top + 0.5 : top;
            // Saturates while still a double, since casting a negative or too large value is
            // undefined. The limit is the container's, not the bit depth's: 1.2 at 10 bits in 16
            // stays 1228.
            const double kept = std::min(std::max(std::floor(value), 0.0), limit);
            samples[planar ? c * plane + p : p * stored + c] = static_cast<uint64_t>(kept);
        }
    }
    return samples;
}

} // namespace IxaIspReference
