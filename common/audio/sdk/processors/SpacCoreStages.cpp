/*
 * Builds the common SPAC stages from one shape, so that the transforms, buffers, synthesis and
 * configuration agree on their sizes. Computing the directions in the configuration is left to the
 * owner, after create succeeds.
 */
#include "SpacCoreStages.h"

namespace {
constexpr int kNormalisationBands = 15;
constexpr int kApplyArrayEq = 1;
constexpr int kLagCount = 20;
} // namespace

bool SpacCoreStages::create(const Shape& shape)
{
    // A real transform has this many distinct bins: 513 for a size of 1024.
    const int bins = shape.fftSize / 2 + 1;
    StftAnalysis* a = nullptr;
    stft_analysis_create(&a, shape.fftSize, shape.hop, shape.mics);
    analysisStft.reset(a);
    StftSynthesis* s = nullptr;
    stft_synthesis_create(&s, shape.fftSize, shape.hop, shape.outputs, shape.diffuseChannels);
    synthesisStft.reset(s);
    spac_buffers* b = nullptr;
    spac_buffers_create(&b, shape.mics, shape.outputs, shape.fftSize, shape.hop, shape.diffuseChannels, shape.bands);
    buffers.reset(b);
    spac_synth* sy = nullptr;
    spac_synth_create(&sy, shape.outputs, shape.diffuseChannels, shape.mics, shape.bands, kNormalisationBands, bins,
                      kApplyArrayEq, shape.binaural ? 1 : 0, shape.arrayKind);
    synth.reset(sy);
    spac_config* c = nullptr;
    spac_config_create(&c, shape.bands, shape.mics, shape.outputs, kLagCount, shape.fftSize, shape.arrayKind,
                       shape.sampleRate);
    spacConfig.reset(c);
    // Checked together at the end. On false, the stages that were made stay owned here until
    // reset.
    return a && s && b && sy && c;
}

void SpacCoreStages::reset()
{
    buffers.reset();
    spacConfig.reset();
    analysisStft.reset();
    synth.reset();
    synthesisStft.reset();
}
