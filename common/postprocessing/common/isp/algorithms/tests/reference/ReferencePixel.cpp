/*
 * Bridges images of any channel count and the four-component Pixel that the per-pixel algorithms
 * work on. mapPixels is the common path: it reads a pixel, applies the function and writes the
 * result to a new image, leaving the input alone.
 */
#include "ReferencePixel.h"

#include <cmath>

namespace IxaIspReference {

Pixel pixelAt(const Image& image, uint32_t x, uint32_t y)
{
    Pixel p{0.0, 0.0, 0.0, 0.0};
    // The second limit keeps an image with more than four channels from overrunning the Pixel.
    for (uint32_t c = 0; c < image.channels && c < 4; ++c) {
        p[c] = image.at(x, y, c);
    }
    return p;
}

void setPixel(Image& image, uint32_t x, uint32_t y, const Pixel& value)
{
    for (uint32_t c = 0; c < image.channels && c < 4; ++c) {
        image.at(x, y, c) = value[c];
    }
}

Image uniformImage(uint32_t width, uint32_t height, const Pixel& value)
{
    Image image(width, height, 4);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            setPixel(image, x, y, value);
        }
    }
    return image;
}

Pixel samplePixel(const Image& image, double u, double v)
{
    Pixel p{0.0, 0.0, 0.0, 0.0};
    for (uint32_t c = 0; c < image.channels && c < 4; ++c) {
        p[c] = sampleLinear2d(image, u, v, c);
    }
    return p;
}

Image mapPixels(const Image& input, const std::function<Pixel(const Pixel&)>& f)
{
    // The output has four channels whatever the input has, so whatever f returns in the fourth
    // component is stored.
    Image out(input.width, input.height, 4);
    for (uint32_t y = 0; y < input.height; ++y) {
        for (uint32_t x = 0; x < input.width; ++x) {
            setPixel(out, x, y, f(pixelAt(input, x, y)));
        }
    }
    return out;
}

double clamp(double x, double lo, double hi)
{
    // fmax has to come first: it returns the operand that is a number, so a NaN becomes lo. With
    // fmin first it would become hi.
    return std::fmin(std::fmax(x, lo), hi);
}

Pixel clamp(const Pixel& p, double lo, double hi)
{
    return {clamp(p[0], lo, hi), clamp(p[1], lo, hi), clamp(p[2], lo, hi), clamp(p[3], lo, hi)};
}

} // namespace IxaIspReference
