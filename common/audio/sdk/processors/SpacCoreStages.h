#pragma once

#include "core/StftAnalysis.h"
#include "core/StftSynthesis.h"
#include "spac/SpacBuffers.h"
#include "spac/SpacConfig.h"
#include "spac/SpacSynth.h"

// The stages at the core of every SPAC renderer, binaural or to loudspeakers: the analysis and synthesis
// short-time transforms, the per-block buffers, the synthesis and the microphone/band configuration.
// The renderers differ only in the shape they ask for. Made in allocate (or in a rebuild between
// blocks) and used only on the thread that calls process, like the renderer that owns them.
struct SpacCoreStages
{
    struct Shape
    {
        int fftSize;
        int hop;
        int mics;
        int outputs; // virtual or real loudspeakers
        int diffuseChannels;
        int bands;
        int arrayKind;
        int sampleRate;
        bool binaural; // the synthesis feeds a binauraliser rather than loudspeakers
    };

    // Makes every stage, each independently of the others; false when any of them could not be made.
    bool create(const Shape& shape);
    void reset();

    StftAnalysisPtr analysisStft;
    StftSynthesisPtr synthesisStft;
    SpacBuffersPtr buffers;
    SpacSynthPtr synth;
    SpacConfigPtr spacConfig;
};
