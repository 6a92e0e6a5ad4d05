/*
 * Routes per-source calls from the input and spatial controls into the renderer's own arrays
 * through borrowed pointers and a count. observe must follow a successful create, since it
 * dereferences the buffers, and forget must come before that state is released.
 */
#include "SourceTableObserver.h"

void SourceTableObserver::observe(PositionedSources& state, IInputControlObservable& input,
                                  ISpatialControlObservable& spatial)
{
    point(state.channelGains.get(), state.table.get(), state.buffers->distanceModel.data(), state.count);
    // The pointers are set before registering, so a call arriving on registration already finds
    // the state.
    input.setObserver(this);
    spatial.setObserver(this);
}

void SourceTableObserver::point(ChannelGains* gains, direction_table* table, uint8_t* distanceFlags, int sourceCount)
{
    channelGains = gains;
    sources = table;
    distanceModel = distanceFlags;
    count = sourceCount;
}

void SourceTableObserver::channelGain(int index, double* out)
{
    // Out of range, or before allocate, the channel gains answer 0.
    *out = channel_gains_get_gain(channelGains, index);
}

void SourceTableObserver::setChannelGain(int index, double gain)
{
    channel_gains_set_gain(channelGains, index, gain);
}

void SourceTableObserver::channelMute(int index, bool* out)
{
    *out = channel_gains_get_flag(channelGains, index) == 1;
}

void SourceTableObserver::setChannelMute(int index, bool mute)
{
    channel_gains_set_flag(channelGains, index, mute ? 1 : 0);
}

void SourceTableObserver::setChannelDirection(int index, double azimuth, double elevation, double distance)
{
    // The table has no bounds of its own.
    if (holds(index)) {
        direction_table_set(sources, index, static_cast<float>(azimuth), static_cast<float>(elevation),
                            static_cast<float>(distance));
    }
}

void SourceTableObserver::channelDirection(int index, double* azimuth, double* elevation, double* distance)
{
    // An index outside the table leaves these at 0, which the caller then receives.
    float a = 0.0f, e = 0.0f, d = 0.0f;
    if (holds(index)) {
        direction_table_get(sources, index, &a, &e, &d);
    }
    *azimuth = a;
    *elevation = e;
    *distance = d;
}

void SourceTableObserver::setChannelType(int index, int type)
{
    if (holds(index) && distanceModel) {
        // Type 0 sets the source's distance-model flag; every other type clears it.
        distanceModel[index] = type == 0 ? 1 : 0;
    }
}
