/*
 * Holds the band frequencies, two per-band curves and the channel layout that describe a metadata
 * stream. The constructor fixes the counts, and each later copy takes its length from them, so
 * callers must supply arrays of at least that size. Channel positions are kept only in spherical
 * form; the Cartesian setter and getter convert on the way in and out.
 */
#include "MetadataConfig.h"

#include "core/SphericalCoordinates.h"

#include <algorithm>

// Negative counts become 0. The arrays are sized from the clamped members, not the parameters, so
// the counts must be declared before the arrays in the class. All values start at zero.
MetadataConfig::MetadataConfig(int bands, int directions, int channels)
    : bandCount(std::max(bands, 0))
    , channelCount(std::max(channels, 0))
    , directionCount(std::max(directions, 0))
    , frequencies(static_cast<size_t>(bandCount), 0.0f)
    , curve2(static_cast<size_t>(bandCount), 0.0f)
    , curve1(static_cast<size_t>(bandCount), 0.0f)
    , channelAzimuths(static_cast<size_t>(channelCount), 0.0f)
    , channelElevations(static_cast<size_t>(channelCount), 0.0f)
    , channelRadii(static_cast<size_t>(channelCount), 0.0f)
{
}

// Reads exactly bandCount values; the input array must not be shorter or null when there are
// bands.
void MetadataConfig::setBandFrequencies(const float* values)
{
    std::copy(values, values + bandCount, frequencies.begin());
}

void MetadataConfig::setCurves(const float* first, const float* second)
{
    std::copy(first, first + bandCount, curve1.begin());
    std::copy(second, second + bandCount, curve2.begin());
}

// Overwrites the same arrays as setChannelDirections, so whichever was called last defines the
// layout.
void MetadataConfig::setChannelPositions(const float* x, const float* y, const float* z)
{
    for (size_t c = 0; c < static_cast<size_t>(channelCount); ++c) {
        cartesian_to_spherical(&channelAzimuths[c], &channelElevations[c], &channelRadii[c], x[c], y[c], z[c]);
    }
}

void MetadataConfig::setChannelDirections(const float* azimuths, const float* elevations, const float* radii)
{
    std::copy(azimuths, azimuths + channelCount, channelAzimuths.begin());
    std::copy(elevations, elevations + channelCount, channelElevations.begin());
    std::copy(radii, radii + channelCount, channelRadii.begin());
}

// The caller provides room for bandCount floats; no length is passed or checked.
void MetadataConfig::bandFrequencies(float* out) const
{
    std::copy(frequencies.begin(), frequencies.end(), out);
}

void MetadataConfig::curves(float* outFirst, float* outSecond) const
{
    std::copy(curve1.begin(), curve1.end(), outFirst);
    std::copy(curve2.begin(), curve2.end(), outSecond);
}

// Recomputed from the stored angles and radii, so positions given in Cartesian form may come back
// with small float rounding differences.
void MetadataConfig::channelPositions(float* outX, float* outY, float* outZ) const
{
    for (size_t c = 0; c < static_cast<size_t>(channelCount); ++c) {
        spherical_to_cartesian(&outX[c], &outY[c], &outZ[c], channelAzimuths[c], channelElevations[c], channelRadii[c]);
    }
}

void MetadataConfig::channelDirections(float* outAzimuths, float* outElevations, float* outRadii) const
{
    std::copy(channelAzimuths.begin(), channelAzimuths.end(), outAzimuths);
    std::copy(channelElevations.begin(), channelElevations.end(), outElevations);
    std::copy(channelRadii.begin(), channelRadii.end(), outRadii);
}
