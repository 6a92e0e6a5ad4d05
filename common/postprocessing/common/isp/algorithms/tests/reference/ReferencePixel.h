#pragma once

#include "ReferenceImage.h"

#include <array>
#include <cstdint>
#include <functional>

namespace IxaIspReference {

// The four components of a per-pixel algorithm's value.
using Pixel = std::array<double, 4>;

// A four-channel pixel of an image; missing channels read 0.
Pixel pixelAt(const Image& image, uint32_t x, uint32_t y);
// Writes as many components as the image has channels.
void setPixel(Image& image, uint32_t x, uint32_t y, const Pixel& value);
// A width x height four-channel image, every pixel `value`.
Image uniformImage(uint32_t width, uint32_t height, const Pixel& value);

// All four components at a normalised coordinate, linear filtering, clamp-to-edge addressing.
Pixel samplePixel(const Image& image, double u, double v);

// Every pixel of an image through f, into a four-channel image.
Image mapPixels(const Image& input, const std::function<Pixel(const Pixel&)>& f);

// min(max(x, lo), hi) where a NaN becomes lo, as the device's fmin and fmax give it.
double clamp(double x, double lo, double hi);
Pixel clamp(const Pixel& p, double lo, double hi);

} // namespace IxaIspReference
