#pragma once

#include "Dimensions.h"
#include "RecordingPool.h"
#include "TextureFrameHost.h"

// A packed four-channel picture with samples of the given size in bytes.
inline Dimensions rgbaDimensions(int width, int height, int bytesPerSample = 1)
{
    Dimensions d;
    d.width = width;
    d.height = height;
    d.channels = 4;
    d.layout = Dimensions::Packed;
    d.containerBits = bytesPerSample * 8;
    d.bitDepth = bytesPerSample * 8;
    d.sampleType = bytesPerSample == 4 ? Dimensions::Float : Dimensions::UInt;
    d.image = 1;
    return d;
}
