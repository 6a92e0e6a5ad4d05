/*
 * Stateless maths shared by the encoder and the rotator; the caller supplies the storage, and a
 * channel count of 0 is how an unsupported order is reported.
 */
#include "ShCommon.h"

#include <cmath>

int sh_channel_count(int order)
{
    return order == 0 ? 1 : order == 1 ? 4 : 0;
}

void sh_sn3d_gains(float g, float azimuth, float elevation, int channels, float* gains)
{
    gains[0] = g;
    if (channels < 4) {
        return;
    }
    const float cosEl = std::cos(elevation);
    gains[1] = g * cosEl * std::sin(azimuth);
    gains[2] = g * std::sin(elevation);
    gains[3] = g * cosEl * std::cos(azimuth);
}

void sh_fade_tables(int blockSize, std::vector<float>& fadeIn, std::vector<float>& fadeOut)
{
    fadeIn.resize(static_cast<size_t>(blockSize));
    fadeOut.resize(static_cast<size_t>(blockSize));
    for (int k = 0; k < blockSize; ++k) {
        // For blockSize 4 this gives 0.25, 0.5, 0.75, 1: ending on exactly 1 lets the next block
        // start from the new gains alone.
        fadeIn[static_cast<size_t>(k)] = static_cast<float>(k + 1) / static_cast<float>(blockSize);
        fadeOut[static_cast<size_t>(k)] = 1.0f - fadeIn[static_cast<size_t>(k)];
    }
}
