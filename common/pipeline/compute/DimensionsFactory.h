#pragma once

#include "Dimensions.h"

#include <array>
#include <cstdint>
#include <map>

// Makes the few Dimensions a pipe uses from a compact key and caches them, so that equal keys
// give the very same object. Owned by one thread while the pipe is assembled; the stages only
// read it afterwards (keyOf), so it takes no lock.
class DimensionsFactory
{
public:
    // The frame shapes of a key's layout kind (the table in DimensionsFactory.cpp); any other kind
    // makes a four-channel planar frame.
    enum LayoutKind : int32_t
    {
        // 2 x 2, three channels, 8 bits, whatever the size class: the seed of a solid colour.
        Placeholder = 1,
        // An image's four Bayer phases as four half-size channels.
        BayerPhases = 2,
        // A half-size three-channel Bayer image.
        BayerRgb = 3,
        PackedRgb = 4,
        PackedRgbaImage = 5,
        PlanarYuv = 6,
        PlanarYuv420 = 7,
        // One channel at the raw bit depth.
        RawPlane = 8,
        MonoImage = 9,
        MonoBuffer = 10,
    };
    // Any other size class is FullSize.
    enum SizeClass : int32_t
    {
        FullSize = 1,
        HalfSize = 2,
        QuarterSize = 3,
        Size1920x1080 = 4,
        Size3840x2160 = 5,
        Size3072x1536 = 6,
        Size4096x2048 = 7,
    };
    // Any other sample kind is UnsignedSamples.
    enum SampleKind : int32_t
    {
        SignedSamples = 1,
        UnsignedSamples = 2,
        Float32Samples = 3,
        Float16Samples = 4,
    };

    DimensionsFactory(int32_t width, int32_t height, int32_t defaultBitDepth);

    // A bit depth of 0 means defaultBitDepth. The reference stays valid for the factory's life.
    const Dimensions& get(int layoutKind, int bitDepth);
    const Dimensions& get(int layoutKind, int sampleKind, int bitDepth);
    const Dimensions& get(int layoutKind, int sizeClass, int sampleKind, int bitDepth);

    // {layout kind, sample kind, bit depth, size class} of the first cached entry (ascending key)
    // equal to dimensions, or four zeros.
    std::array<int32_t, 4> keyOf(const Dimensions& dimensions) const;

    static uint32_t makeKey(int layoutKind, int sizeClass, int sampleKind, int bitDepth);

    int32_t width;
    int32_t height;
    int32_t defaultBitDepth;

private:
    Dimensions make(int layoutKind, int sizeClass, int sampleKind, int bitDepth) const;

    std::map<uint32_t, Dimensions> cache;
};
