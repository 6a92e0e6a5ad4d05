#pragma once

#include <cstdint>
#include <vector>

// The SPAC metadata fixed for a stream: band frequencies and the two per-band curves, and the direction
// and distance of each transport channel's microphone. Every array is owned and zero-filled on
// construction; the accessors trust the caller's arrays to hold bandCount or channelCount values.
struct MetadataConfig
{
    MetadataConfig(int bands = 0, int directions = 0, int channels = 0);

    void setBandFrequencies(const float* values);
    void setCurves(const float* first, const float* second);
    // Positions (x ahead, y left, z up) to azimuth, elevation and radius.
    void setChannelPositions(const float* x, const float* y, const float* z);
    void setChannelDirections(const float* azimuths, const float* elevations, const float* radii);
    void bandFrequencies(float* out) const;
    void curves(float* outFirst, float* outSecond) const;
    void channelPositions(float* outX, float* outY, float* outZ) const;
    void channelDirections(float* outAzimuths, float* outElevations, float* outRadii) const;

    int32_t bandCount;
    int32_t channelCount;
    int32_t directionCount;
    std::vector<float> frequencies; // Hz, the upper edge of each band
    std::vector<float> curve2;
    std::vector<float> curve1;
    std::vector<float> channelAzimuths;   // radians
    std::vector<float> channelElevations; // radians
    std::vector<float> channelRadii;
};
