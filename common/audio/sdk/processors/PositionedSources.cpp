/*
 * Builds and releases the per-source state of a renderer as one unit, handing each raw object to
 * its owning pointer as soon as it is made.
 */
#include "PositionedSources.h"

namespace {
constexpr int kFftSize = 1024;
constexpr int kHop = 512;
} // namespace

bool PositionedSources::create(int sourceCount, int renderChannels, int diffuseChannels)
{
    count = sourceCount;
    BinauralBuffers* b = nullptr;
    binaural_buffers_create(&b, sourceCount, renderChannels, kFftSize, kHop, diffuseChannels);
    buffers.reset(b);
    direction_table* d = nullptr;
    direction_table_create(&d, sourceCount);
    table.reset(d);
    ChannelGains* g = nullptr;
    channel_gains_create(&g, sourceCount);
    channelGains.reset(g);
    // On failure the parts that were made stay owned here until reset.
    if (!b || !d || !g) {
        return false;
    }
    direction_table_reset(d, sourceCount);
    return true;
}

void PositionedSources::reset()
{
    count = 0;
    buffers.reset();
    table.reset();
    channelGains.reset();
}
