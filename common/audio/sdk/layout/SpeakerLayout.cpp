/*
 * Keeps one direction and one type per channel in two parallel vectors whose sizes equal count,
 * which lets the accessors check an index against count alone. reset sets up that state from a
 * preset, and the setters then change single entries. The low-frequency count is a stored result:
 * setChannelType leaves it alone, so countLfeChannels has to run after type changes before
 * lfeCount reflects them.
 */
#include "SpeakerLayout.h"

#include "layout/LayoutPresets.h"

#include <algorithm>

namespace {
// Degrees and radians convert with the single-precision pi, as the DSP layouts do.
constexpr double kPi = 3.1415927410125732;
} // namespace

SpeakerLayout::SpeakerLayout(int channels)
{
    reset(channels);
}

int SpeakerLayout::channelType(int index, int* out) const
{
    if (!holds(index)) {
        return 1;
    }
    *out = types[static_cast<size_t>(index)];
    return 0;
}

int SpeakerLayout::setChannelType(int index, int type)
{
    if (!holds(index)) {
        return 1;
    }
    types[static_cast<size_t>(index)] = type;
    return 0;
}

int SpeakerLayout::channelDirection(int index, double* azimuthDeg, double* elevationDeg) const
{
    if (!holds(index)) {
        return 1;
    }
    *azimuthDeg = directions[static_cast<size_t>(index)].azimuth * 180.0 / kPi;
    *elevationDeg = directions[static_cast<size_t>(index)].elevation * 180.0 / kPi;
    return 0;
}

int SpeakerLayout::setChannelDirection(int index, double azimuthDeg, double elevationDeg)
{
    // Written as negated ranges so that a NaN, for which both comparisons are false, is refused
    // too.
    if (!holds(index) || !(azimuthDeg >= -180.0 && azimuthDeg <= 180.0) ||
        !(elevationDeg >= -90.0 && elevationDeg <= 90.0)) {
        return 1;
    }
    directions[static_cast<size_t>(index)] = Direction{azimuthDeg / 180.0 * kPi, elevationDeg / 180.0 * kPi};
    return 0;
}

int SpeakerLayout::reset(int channels)
{
    count = std::max(channels, 0);
    lowFrequencyCount = 0;
    std::vector<float> azimuths(static_cast<size_t>(count), 0.0f), elevations(static_cast<size_t>(count), 0.0f);
    // An empty vector's data() may be null, so the preset call is left out when there are no
    // channels.
    if (count > 0) {
        layout_from_preset(azimuths.data(), elevations.data(), count);
    }
    directions.resize(static_cast<size_t>(count));
    for (size_t i = 0; i < directions.size(); ++i) {
        directions[i] = Direction{azimuths[i], elevations[i]};
    }
    // assign, not resize, so that types set before the reset do not survive it.
    types.assign(static_cast<size_t>(count), kSpeaker);
    return 0;
}

SpeakerLayout SpeakerLayout::loudspeakers() const
{
    SpeakerLayout out;
    for (size_t i = 0; i < directions.size(); ++i) {
        if (types[i] != kLowFrequency) {
            out.directions.push_back(directions[i]);
        }
    }
    out.count = static_cast<int>(out.directions.size());
    out.types.assign(out.directions.size(), kSpeaker);
    return out;
}

int SpeakerLayout::countLfeChannels()
{
    lowFrequencyCount = static_cast<int>(std::count(types.begin(), types.end(), kLowFrequency));
    return lowFrequencyCount;
}

// Compares the stored radians exactly: a direction that went to degrees and back can differ by a
// rounding and make two layouts unequal.
bool SpeakerLayout::operator==(const SpeakerLayout& other) const
{
    if (count != other.count) {
        return false;
    }
    for (size_t i = 0; i < directions.size(); ++i) {
        if (directions[i].azimuth != other.directions[i].azimuth ||
            directions[i].elevation != other.directions[i].elevation) {
            return false;
        }
    }
    return true;
}
