#pragma once

#include <cstdint>
#include <memory>
#include <vector>

// Output gain stage and peak limiter: applies a gain to every channel, optionally through a limiter
// that works on 256-sample blocks with 64-sample gain ramps and clamps to [-1, 1]. Owned by one
// processor, audio thread only.
struct GainStage
{
    int32_t channelCount;
    uint8_t firstBlock;
    std::vector<float> maxAmp; // largest scaled absolute sample per channel since the last call
    float gain;                // smoothed limiter gain
    float endGain;
    float startGain;
};

constexpr int kPeakLimiterBlock = 256;
constexpr int kPeakLimiterRamp = 64;

void gain_stage_create(GainStage** out, int sampleRate, int channels);
// Works in place on channels[0 .. channelCount - 1]. A remainder after the last whole 256-sample
// block is left unprocessed when limiting.
void gain_stage_process(GainStage* stage, float* const* channels, float gain, int frames, bool limit);
void gain_stage_free(GainStage* stage);

// Resets the limiter as a mode selection does.
void gain_stage_reset(GainStage* stage);
// One 256-sample block of the peak limiter at sample offset, with factor x.
void peak_limiter_block(GainStage* stage, float* const* channels, int channelCount, float factor, int offset);

struct GainStageDeleter
{
    void operator()(GainStage* stage) const { gain_stage_free(stage); }
};
using GainStagePtr = std::unique_ptr<GainStage, GainStageDeleter>;
