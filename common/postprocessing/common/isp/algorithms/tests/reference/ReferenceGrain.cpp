/*
 * Makes film-like noise from hashed texel indices and adds it to luma with a weight that peaks at
 * mid-tones. The frame number shifts the index range, so the same settings, size and frame always
 * reproduce the same map. The map can be smaller than the image; stretching it back with linear
 * filtering makes the grain coarser.
 */
#include "ReferenceGrain.h"

#include "ReferencePixel.h"

#include <cmath>

namespace IxaIspReference {

namespace {

uint32_t mix32(uint32_t x)
{
    // Every step is reversible modulo 2^32, so different indices never share a hash; 0 maps to 0.
    x ^= x >> 16;
    x *= 0x7feb352du;
    x ^= x >> 15;
    x *= 0x846ca68bu;
    x ^= x >> 16;
    return x;
}

double toSigned(uint32_t h)
{
    // The top 24 bits fit a double exactly and give [-1, 1): h = 0x80000000 becomes 0.
    return double(h >> 8) / 8388608.0 - 1.0;
}

} // namespace

uint32_t grainMapSide(uint32_t side, double size)
{
    const double product = side * (1.0 - size);
    // The negated test also catches NaN, and both tests keep the cast below within range.
    if (!(product >= 0.0) || product >= side + 2.0) {
        return side;
    }
    // Clearing the low bit rounds down to even: side 5 and size 0.25 give 3.75, then 3, then 2.
    uint32_t value = uint32_t(product) & ~1u;
    value = value < 2 ? 2 : value;
    // A side of 1 stays 1 although the minimum above is 2.
    return value < side ? value : side;
}

uint32_t grainOffset(int frameNumber, uint32_t mapWidth, uint32_t mapHeight)
{
    return uint32_t(frameNumber % 32) * mapHeight * mapWidth;
}

double grainValue(uint32_t index, const GrainSettings& settings)
{
    const uint32_t h = mix32(index);
    const double rough = toSigned(h);
    // Averaging two hashes pulls values towards 0; roughness 0 gives this softer value, 1 the
    // plain hash.
    const double soft = 0.5 * (rough + toSigned(mix32(h)));
    const double r = clamp(settings.roughness, 0.0, 1.0);
    return settings.amount * (soft + (rough - soft) * r);
}

double grainResponse(double t)
{
    return std::pow(4.0 * t * (1.0 - t), 2.0);
}

Image grainMap(uint32_t width, uint32_t height, const GrainSettings& settings, int frameNumber)
{
    Image map(grainMapSide(width, settings.size), grainMapSide(height, settings.size), 1);
    const uint32_t offset = grainOffset(frameNumber, map.width, map.height);
    for (uint32_t y = 0; y < map.height; ++y) {
        for (uint32_t x = 0; x < map.width; ++x) {
            map.at(x, y, 0) = grainValue(offset + y * map.width + x, settings);
        }
    }
    return map;
}

Image grain(const Image& luma, const GrainSettings& settings, int frameNumber)
{
    const Image map = grainMap(luma.width, luma.height, settings, frameNumber);
    const uint32_t size = 128;
    Image response(size, 1, 1);
    for (uint32_t i = 0; i < size; ++i) {
        response.at(i, 0, 0) = grainResponse(double(i) / (size - 1));
    }
    Image out = luma;
    for (uint32_t y = 0; y < luma.height; ++y) {
        for (uint32_t x = 0; x < luma.width; ++x) {
            const double noise = sampleLinear2d(map, (x + 0.5) / luma.width, (y + 0.5) / luma.height, 0);
            const double value = luma.at(x, y, 0);
            // Puts luma 0 and 1 on the centres of the first and last entries, so i / 127 reads
            // entry i exactly.
            const double t = (clamp(value, 0.0, 1.0) * (size - 1) + 0.5) / size;
            out.at(x, y, 0) = clamp(value + noise * sampleLinear1d(response, t, 0), 0.0, 1.0);
        }
    }
    return out;
}

} // namespace IxaIspReference
