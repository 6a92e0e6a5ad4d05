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
