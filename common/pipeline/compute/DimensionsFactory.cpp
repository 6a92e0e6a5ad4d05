#include "DimensionsFactory.h"

DimensionsFactory::DimensionsFactory(int32_t width, int32_t height, int32_t defaultBitDepth)
    : width(width)
    , height(height)
    , defaultBitDepth(defaultBitDepth)
{
}

uint32_t DimensionsFactory::makeKey(int layoutKind, int sizeClass, int sampleKind, int bitDepth)
{
    return (static_cast<uint32_t>(layoutKind) & 0xffu) | ((static_cast<uint32_t>(sampleKind) & 0xffu) << 8) |
           ((static_cast<uint32_t>(bitDepth) & 0xffu) << 16) | ((static_cast<uint32_t>(sizeClass) & 0xffu) << 24);
}

const Dimensions& DimensionsFactory::get(int layoutKind, int bitDepth)
{
    return get(layoutKind, 1, 2, bitDepth);
}

const Dimensions& DimensionsFactory::get(int layoutKind, int sampleKind, int bitDepth)
{
    return get(layoutKind, 1, sampleKind, bitDepth);
}

const Dimensions& DimensionsFactory::get(int layoutKind, int sizeClass, int sampleKind, int bitDepth)
{
    if (bitDepth == 0) {
        bitDepth = defaultBitDepth;
    }
    const uint32_t key = makeKey(layoutKind, sizeClass, sampleKind, bitDepth);
    auto found = cache.find(key);
    if (found == cache.end()) {
        // The entry is built from the key's 8-bit fields, so that equal keys give equal entries.
        found = cache.emplace(key, make(key & 0xff, (key >> 24) & 0xff, (key >> 8) & 0xff, (key >> 16) & 0xff)).first;
    }
    return found->second;
}

std::array<int32_t, 4> DimensionsFactory::keyOf(const Dimensions& dimensions) const
{
    for (const auto& [key, cached] : cache) {
        if (cached == dimensions) {
            return {static_cast<int32_t>(key & 0xff), static_cast<int32_t>((key >> 8) & 0xff),
                    static_cast<int32_t>((key >> 16) & 0xff), static_cast<int32_t>((key >> 24) & 0xff)};
        }
    }
    return {0, 0, 0, 0};
}

Dimensions DimensionsFactory::make(int layoutKind, int sizeClass, int sampleKind, int bitDepth) const
{
    Dimensions d;
    d.width = width;
    d.height = height;
    switch (sizeClass) {
    case 2:
        d.width = width / 2;
        d.height = height / 2;
        break;
    case 3:
        d.width = width / 4;
        d.height = height / 4;
        break;
    case 4:
        d.width = 1920;
        d.height = 1080;
        break;
    case 5:
        d.width = 3840;
        d.height = 2160;
        break;
    case 6:
        d.width = 3072;
        d.height = 1536;
        break;
    case 7:
        d.width = 4096;
        d.height = 2048;
        break;
    default:
        break;
    }

    d.bitDepth = defaultBitDepth;
    switch (layoutKind) {
    case 1:
        d.width = 2;
        d.height = 2;
        d.layout = Dimensions::Planar;
        d.channels = 3;
        d.bitDepth = 8;
        break;
    case 2:
        d.width /= 2;
        d.height /= 2;
        d.layout = Dimensions::BayerGBRG;
        d.channels = 4;
        break;
    case 3:
        d.width /= 2;
        d.height /= 2;
        d.layout = Dimensions::BayerRGB;
        d.channels = 3;
        break;
    case 4:
        d.layout = Dimensions::Packed;
        d.channels = 3;
        d.bitDepth = bitDepth;
        break;
    case 5:
        d.layout = Dimensions::Packed;
        d.channels = 4;
        d.image = 1;
        d.bitDepth = bitDepth;
        break;
    case 6:
        d.layout = Dimensions::PlanarYUV;
        d.channels = 3;
        d.bitDepth = bitDepth;
        break;
    case 7:
        d.layout = Dimensions::PlanarYUV420;
        d.channels = 3;
        d.bitDepth = bitDepth;
        break;
    case 8:
        d.layout = Dimensions::Planar;
        d.channels = 1;
        break;
    case 9:
        d.layout = 8;
        d.channels = 1;
        d.image = 1;
        d.bitDepth = bitDepth;
        break;
    case 10:
        d.layout = 8;
        d.channels = 1;
        d.bitDepth = bitDepth;
        break;
    default:
        d.layout = Dimensions::Planar;
        d.channels = 4;
        break;
    }

    d.containerBits = d.bitDepth <= 8 ? 8 : 16;
    switch (sampleKind) {
    case 1:
        d.sampleType = Dimensions::Int;
        break;
    case 3:
        d.sampleType = Dimensions::Float;
        d.containerBits = 32;
        break;
    case 4:
        d.sampleType = Dimensions::Float;
        d.containerBits = 16;
        break;
    default:
        d.sampleType = Dimensions::UInt;
        break;
    }
    d.unnormalized = 0;
    d.subframed = false;
    d.xOffset = 0;
    d.yOffset = 0;
    return d;
}
