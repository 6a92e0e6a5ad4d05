#pragma once

#include "controls/IInputControlObserver.h"
#include "controls/ISpatialControlObserver.h"

#include "PositionedSources.h"

#include <cstdint>

// The observer side of the positioned-source renderers: the input control's per-channel gain and mute
// land in the renderer's channel gains, the input spatial control's directions and types in its source
// table and distance-model flags. The renderer points it at its state at the end of allocate and away
// from it in deinit; until then (and after) every operation does nothing and reads give 0. Like the
// state it writes, used only on the thread that calls process, between blocks.
class SourceTableObserver : public IInputControlObserver, public ISpatialControlObserver
{
public:
    void channelGain(int index, double* out) override;
    void setChannelGain(int index, double gain) override;
    void channelMute(int index, bool* out) override;
    void setChannelMute(int index, bool mute) override;

    void setChannelDirection(int index, double azimuth, double elevation, double distance) override;
    void channelDirection(int index, double* azimuth, double* elevation, double* distance) override;
    void setChannelType(int index, int type) override;

protected:
    // Points the operations at the renderer's sources and registers as the observer of both controls.
    void observe(PositionedSources& state, IInputControlObservable& input, ISpatialControlObservable& spatial);
    void forget() { point(nullptr, nullptr, nullptr, 0); }

private:
    void point(ChannelGains* gains, direction_table* table, uint8_t* distanceFlags, int sourceCount);
    bool holds(int index) const { return sources && index >= 0 && index < count; }

    ChannelGains* channelGains = nullptr;
    direction_table* sources = nullptr;
    uint8_t* distanceModel = nullptr;
    int count = 0;
};
