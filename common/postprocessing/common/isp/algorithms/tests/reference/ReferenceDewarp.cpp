/*
 * Unrolls a fisheye image into a latitude-longitude view. For each output pixel, dewarpPosition
 * builds a viewing direction, projects it to a point in the input and rolls that point about the
 * pivot. dewarp then samples the input there, with a Lanczos kernel or with samplePixel.
 */
#include "ReferenceDewarp.h"

#include "ReferenceScaler.h"

#include <cmath>

namespace IxaIspReference {

namespace {

const double Pi = 3.14159265358979323846;

} // namespace

std::array<double, 2> dewarpPosition(uint32_t x, uint32_t y, uint32_t outputWidth, uint32_t outputHeight,
                                     uint32_t inputWidth, uint32_t inputHeight, const DewarpSettings& settings)
{
    // Latitude starts at -90 degrees in row 0 and reaches 0 at half the height.
    const double phi = Pi * (double(y) / outputHeight - 0.5);
    const double theta = 1.015 * Pi * (double(x) / outputWidth - 0.5);
    const double dx = std::cos(phi) * std::sin(theta);
    const double dy = std::cos(phi) * std::cos(theta);
    const double dz = std::sin(phi);
    const double polar = std::atan2(dz, dx);
    // The lens looks along dy, so this is the angle off its axis; atan2 also handles directions
    // beyond 90 degrees.
    const double fromAxis = std::atan2(std::hypot(dx, dz), dy);
    // Radius grows linearly with the angle: 97.5 degrees off axis gives half the input width.
    const double radius = inputWidth * fromAxis / (Pi * 195.0 / 180.0);
    const double u = (0.5 * inputWidth + radius * std::cos(polar)) / inputWidth - settings.centerX;
    const double v = (0.5 * inputHeight + radius * std::sin(polar)) / inputHeight - settings.centerY;
    const double c = std::cos(settings.roll);
    const double s = std::sin(settings.roll);
    // u and v are relative to the pivot, so it is added back after the rotation.
    return {u * c + v * s + settings.centerX, -u * s + v * c + settings.centerY};
}

Image dewarp(const Image& input, const DewarpSettings& settings)
{
    if (!settings.enabled) {
        return input;
    }
    // A size below 1 falls back to the input's.
    const uint32_t width = settings.outputWidth >= 1 ? uint32_t(settings.outputWidth) : input.width;
    const uint32_t height = settings.outputHeight >= 1 ? uint32_t(settings.outputHeight) : input.height;
    // Built once for all pixels; its 3.0 must agree with the 3 passed to lanczosSample.
    const Image table = lanczosTable(3.0);
    Image output(width, height, input.channels);
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const std::array<double, 2> p = dewarpPosition(x, y, width, height, input.width, input.height, settings);
            // The Lanczos path takes pixel positions with centres at whole numbers, so 0.5 of
            // width 100 becomes 49.5.
            setPixel(output, x, y,
                     settings.useLanczos
                         ? lanczosSample(input, p[0] * input.width - 0.5, p[1] * input.height - 0.5, 3, table)
                         : samplePixel(input, p[0], p[1]));
        }
    }
    return output;
}

} // namespace IxaIspReference
