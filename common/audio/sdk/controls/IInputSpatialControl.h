#pragma once

namespace vrprocessor {

// Direction (degrees) and distance of each input channel, and its type: 0 positioned, 1 directional
// (no distance), 2 without direction.
class IInputSpatialControl
{
public:
    virtual int channelDirection(int index, double* azimuth, double* elevation, double* distance) = 0;
    virtual int setChannelDirection(int index, double azimuth, double elevation, double distance) = 0;
    virtual int channelType(int index, int* out) = 0;
    virtual int setChannelType(int index, int type) = 0;
    virtual ~IInputSpatialControl() = default;
};

} // namespace vrprocessor
