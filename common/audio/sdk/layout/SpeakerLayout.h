#pragma once

#include <vector>

// A loudspeaker layout: per channel a direction (radians inside, degrees at the interface) and a type,
// 1 a loudspeaker with a direction, 2 a low-frequency channel without one (0 is stored as given).
class SpeakerLayout
{
public:
    static constexpr int kSpeaker = 1;
    static constexpr int kLowFrequency = 2;

    struct Direction
    {
        double azimuth = 0.0;
        double elevation = 0.0;
    };

    // The loudspeaker preset for count channels (directions 0 for counts without one), every type 1.
    explicit SpeakerLayout(int count = 0);

    int channelCount() const { return count; }
    int lfeCount() const { return lowFrequencyCount; }
    // An index outside [0, channelCount) returns 1 and writes nothing.
    int channelType(int index, int* out) const;
    int setChannelType(int index, int type);
    int channelDirection(int index, double* azimuthDeg, double* elevationDeg) const;
    // Also refuses an azimuth outside [-180, 180] or an elevation outside [-90, 90].
    int setChannelDirection(int index, double azimuthDeg, double elevationDeg);
    // The preset for count, every type 1.
    int reset(int count);
    // Counts the low-frequency channels and keeps the count.
    int countLfeChannels();

    // The channels that are not low-frequency ones, in order, with their directions as stored, every
    // type 1.
    SpeakerLayout loudspeakers() const;

    const std::vector<Direction>& channelDirections() const { return directions; }
    const std::vector<int>& channelTypes() const { return types; }

    // Counts and directions; types do not take part.
    bool operator==(const SpeakerLayout& other) const;
    bool operator!=(const SpeakerLayout& other) const { return !(*this == other); }

private:
    bool holds(int index) const { return index >= 0 && index < count; }

    int count = 0;
    int lowFrequencyCount = 0;
    std::vector<Direction> directions;
    std::vector<int> types;
};
