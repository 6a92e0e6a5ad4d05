#pragma once

#include "IInputSpatialControl.h"
#include "ISpatialControlObserver.h"

#include <vector>

// Directions and types of a processor's input channels. Requests go to the observer (the processor
// that renders the channels) at once; without one every operation returns 1. A directional channel
// (type 1) carries no distance and a channel of type 2 no direction at all. Not synchronised: used on
// the processing thread between blocks.
class InputSpatialControl : public vrprocessor::IInputSpatialControl, public ISpatialControlObservable
{
public:
    explicit InputSpatialControl(int channels);

    // Without an observer, or for an index outside the channels: 1, nothing written or asked.
    int channelDirection(int index, double* azimuth, double* elevation, double* distance) override;
    int setChannelDirection(int index, double azimuth, double elevation, double distance) override;
    int channelType(int index, int* out) override;
    int setChannelType(int index, int type) override;

    void setObserver(ISpatialControlObserver* observer) override;
    void removeObserver(ISpatialControlObserver* observer) override;

private:
    struct Direction
    {
        double azimuth = 0.0, elevation = 0.0, distance = 0.0;
    };

    bool reaches(int index) const { return observer && index >= 0 && index < static_cast<int>(types.size()); }

    std::vector<Direction> directions;
    std::vector<int> types;
    ISpatialControlObserver* observer = nullptr;
};
