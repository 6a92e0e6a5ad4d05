/*
 * Rescales normalised samples when the container width or the effective bit depth changes, using
 * one factor for the whole image.
 */
#include "ReferenceImageDataConversion.h"

#include "ReferenceDataConversion.h"

namespace IxaIspReference {

double imageDataConversionScale(const ImageDataConversionSettings& settings)
{
    const uint32_t inputDepth = settings.inputBitDepth != 0 ? settings.inputBitDepth : settings.inputContainerBits;
    const uint32_t outputDepth = settings.outputBitDepth != 0 ? settings.outputBitDepth : settings.outputContainerBits;
    // The first ratio stretches the input depth to full scale, the second fits it into the output
    // container. With 10 bits in 16 going to full 8 bits, the scale is 65535 / 1023, so a stored
    // 1023 / 65535 becomes 1.
    return maxSampleValue(settings.inputContainerBits) / maxSampleValue(inputDepth) * maxSampleValue(outputDepth) /
           maxSampleValue(settings.outputContainerBits);
}

Image imageDataConversion(const Image& input, const ImageDataConversionSettings& settings)
{
    const double scale = imageDataConversionScale(settings);
    Image output = input;
    for (double& value : output.values) {
        value = clamp01(value * scale);
    }
    return output;
}

} // namespace IxaIspReference
