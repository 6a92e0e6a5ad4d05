#pragma once

#include "Dimensions.h"

// The dimensions of a packed RGBA8 picture, the frames the provider's tests and benchmark show.
inline Dimensions packedRgba8(int width, int height)
{
    Dimensions d;
    d.width = width;
    d.height = height;
    d.channels = 4;
    d.layout = Dimensions::Packed;
    d.containerBits = 8;
    d.bitDepth = 8;
    d.sampleType = Dimensions::UInt;
    d.image = 1;
    return d;
}
