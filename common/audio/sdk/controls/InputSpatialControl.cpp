/*
 * Passes channel directions between the client and the observer, filtered by each channel's type.
 * The type is kept here and decides which of the coordinates count, both when reading and when
 * writing. An observer must be set before any call can succeed.
 */
#include "InputSpatialControl.h"

#include <algorithm>

namespace {
constexpr int kDirectional = 1;
constexpr int kWithoutDirection = 2;
} // namespace

// Channels start as directional, so distances are dropped until another type is set; a negative
// count gives no channels.
InputSpatialControl::InputSpatialControl(int channels)
    : directions(static_cast<size_t>(std::max(channels, 0)))
    , types(static_cast<size_t>(std::max(channels, 0)), kDirectional)
{
}

int InputSpatialControl::channelDirection(int index, double* azimuth, double* elevation, double* distance)
{
    if (!reaches(index)) {
        return 1;
    }
    Direction d;
    observer->channelDirection(index, &d.azimuth, &d.elevation, &d.distance);
    const int type = types[static_cast<size_t>(index)];
    // The observer may still report coordinates the type does not allow, so they are zeroed here
    // before being stored and returned.
    if (type == kWithoutDirection) {
        d = Direction{};
    } else if (type == kDirectional) {
        d.distance = 0.0;
    }
    directions[static_cast<size_t>(index)] = d;
    *azimuth = d.azimuth;
    *elevation = d.elevation;
    *distance = d.distance;
    return 0;
}

int InputSpatialControl::setChannelDirection(int index, double azimuth, double elevation, double distance)
{
    if (!reaches(index)) {
        return 1;
    }
    const int type = types[static_cast<size_t>(index)];
    // Reading such a channel succeeds with zeros, but setting a direction is refused before the
    // observer hears of it.
    if (type == kWithoutDirection) {
        return 1;
    }
    // For example, azimuth 30, elevation 10, distance 2 on a directional channel reaches the
    // observer as 30, 10, 0.
    if (type == kDirectional) {
        distance = 0.0;
    }
    observer->setChannelDirection(index, azimuth, elevation, distance);
    directions[static_cast<size_t>(index)] = Direction{azimuth, elevation, distance};
    return 0;
}

int InputSpatialControl::channelType(int index, int* out)
{
    if (!reaches(index)) {
        return 1;
    }
    *out = types[static_cast<size_t>(index)];
    return 0;
}

int InputSpatialControl::setChannelType(int index, int type)
{
    if (!reaches(index)) {
        return 1;
    }
    // The type is not range-checked, and a value other than 1 or 2 lets the distance through. The
    // stored direction is not sent again after a change.
    observer->setChannelType(index, type);
    types[static_cast<size_t>(index)] = type;
    return 0;
}

void InputSpatialControl::setObserver(ISpatialControlObserver* newObserver)
{
    observer = newObserver;
}

void InputSpatialControl::removeObserver(ISpatialControlObserver* oldObserver)
{
    if (observer == oldObserver) {
        observer = nullptr;
    }
}
