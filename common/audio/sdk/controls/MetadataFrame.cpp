/*
 * Sizes one block's direction and ratio rows at construction, then copies the caller's arrays into
 * and out of them by value.
 */
#include "MetadataFrame.h"

#include <algorithm>

// Members initialise in declaration order, so the clamped counts exist before the rows are sized
// from them, and azimuths exists before the two copies of it. With bands 5 and directions -1 there
// are no rows, and both copy methods then do nothing.
MetadataFrame::MetadataFrame(int bands, int directions)
    : bandCount(std::max(bands, 0))
    , directionCount(std::max(directions, 0))
    , azimuths(static_cast<size_t>(directionCount), std::vector<float>(static_cast<size_t>(bandCount), 0.0f))
    , elevations(azimuths)
    , ratios(azimuths)
{
}

void MetadataFrame::setParameters(const float* azimuthsIn, const float* elevationsIn, const float* ratiosIn)
{
    for (size_t d = 0; d < static_cast<size_t>(directionCount); ++d) {
        std::copy(azimuthsIn, azimuthsIn + bandCount, azimuths[d].begin());
        std::copy(elevationsIn, elevationsIn + bandCount, elevations[d].begin());
        std::copy(ratiosIn, ratiosIn + bandCount, ratios[d].begin());
    }
}

void MetadataFrame::parameters(float* outAzimuths, float* outElevations, float* outRatios) const
{
    for (size_t d = 0; d < static_cast<size_t>(directionCount); ++d) {
        std::copy(azimuths[d].begin(), azimuths[d].end(), outAzimuths);
        std::copy(elevations[d].begin(), elevations[d].end(), outElevations);
        std::copy(ratios[d].begin(), ratios[d].end(), outRatios);
    }
}
