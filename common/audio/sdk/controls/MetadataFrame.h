#pragma once

#include <cstdint>
#include <vector>

// The SPAC metadata of one block: per direction set and band the direction of arrival (radians) and the
// direct-to-total energy ratio. Zero-filled on construction; the accessors trust the caller's arrays to
// hold bandCount values.
struct MetadataFrame
{
    MetadataFrame(int bands = 0, int directions = 0);

    // The same values into every direction row.
    void setParameters(const float* azimuthsIn, const float* elevationsIn, const float* ratiosIn);
    // Each row in turn into the same arrays, so with several rows the last one remains.
    void parameters(float* outAzimuths, float* outElevations, float* outRatios) const;

    int32_t bandCount;
    int32_t directionCount;
    std::vector<std::vector<float>> azimuths;
    std::vector<std::vector<float>> elevations;
    std::vector<std::vector<float>> ratios;
};
