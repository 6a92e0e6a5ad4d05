#pragma once

#include "binaural/BinauralBuffers.h"
#include "core/ChannelGains.h"
#include "core/DirectionTable.h"

// What the positioned-source binaural renderers keep per source: their work buffers (with the
// distance-model flags), the source table and the channel gains. The source table starts at the
// loudspeaker preset's directions for the source count. Made in allocate and used only on the thread
// that calls process, like the renderer that owns it.
struct PositionedSources
{
    // Makes every part, each independently of the others; false when any of them could not be made.
    bool create(int sourceCount, int renderChannels, int diffuseChannels);
    void reset();

    int count = 0;
    BinauralBuffersPtr buffers;
    DirectionTablePtr table;
    ChannelGainsPtr channelGains;
};
