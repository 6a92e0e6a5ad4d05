/*
 * Fills an image with one opaque colour, choosing width and height independently between the
 * settings and the input's size.
 */
#include "ReferenceSolidColor.h"

namespace IxaIspReference {

Image solidColor(uint32_t inputWidth, uint32_t inputHeight, const SolidColorSettings& settings)
{
    const uint32_t width = settings.outputWidth > 0 ? uint32_t(settings.outputWidth) : inputWidth;
    const uint32_t height = settings.outputHeight > 0 ? uint32_t(settings.outputHeight) : inputHeight;
    return uniformImage(width, height, {settings.red, settings.green, settings.blue, 1.0});
}

} // namespace IxaIspReference
