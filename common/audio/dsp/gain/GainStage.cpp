/*
 * Scales channels in place, either by a plain factor or through a block-wise peak limiter. The
 * limiter derives one gain from the loudest channel and applies it to all, which keeps their
 * balance. Gain and ramp end carry over between blocks, so blocks have to be passed in time order.
 */
#include "GainStage.h"

#include "core/VectorOps.h"

#include <algorithm>
#include <cmath>
#include <memory>

void gain_stage_create(GainStage** out, int /*sampleRate*/, int channels)
{
    auto stage = std::make_unique<GainStage>();
    stage->channelCount = channels;
    stage->maxAmp.assign(static_cast<size_t>(std::max(channels, 0)), 0.0f);
    gain_stage_reset(stage.get());
    *out = stage.release();
}

void gain_stage_reset(GainStage* stage)
{
    stage->firstBlock = 1;
    std::fill(stage->maxAmp.begin(), stage->maxAmp.end(), 0.0f);
    stage->gain = 1.0f;
    stage->endGain = 1.0f;
    stage->startGain = 1.0f;
}

void peak_limiter_block(GainStage* stage, float* const* channels, int channelCount, float factor, int offset)
{
    float peak = 0.0f;
    for (int c = 0; c < channelCount; ++c) {
        const float* x = channels[c] + offset;
        float m = 0.0f;
        for (int i = 0; i < kPeakLimiterBlock; ++i) {
            m = std::max(m, std::fabs(x[i]));
        }
        const float scaled = m * factor;
        peak = std::max(peak, scaled);
        float& maxAmp = stage->maxAmp[static_cast<size_t>(c)];
        maxAmp = std::max(maxAmp, scaled);
    }
    float t = peak > 1.0f ? 1.0f / peak : 1.0f;
    // A lower gain takes effect at once, a higher one gradually: from 0.5 towards 1 the step gives
    // 1 - 0.5906 * 0.5 = 0.7047.
    if (t > stage->gain) {
        t = t + 0.5906f * (stage->gain - t);
    }
    // After a reset there is no earlier ramp to continue, so the first one starts at the plain
    // factor.
    if (stage->firstBlock) {
        stage->startGain = factor;
        stage->firstBlock = 0;
    } else {
        stage->startGain = stage->endGain;
    }
    // stage->gain is still the previous block's value here. Taking the lower of the two delays a
    // recovery by one block, so the assignment below must stay after this line.
    stage->endGain = std::min(stage->gain, t) * factor;
    stage->gain = t;
    const float step = (stage->endGain - stage->startGain) / static_cast<float>(kPeakLimiterRamp);
    for (int c = 0; c < channelCount; ++c) {
        float* x = channels[c] + offset;
        float g = stage->startGain;
        for (int i = 0; i < kPeakLimiterRamp; ++i) {
            g += step;
            // Early in a falling ramp g can still be too high for a peak, and the clamp catches
            // that.
            x[i] = std::clamp(g * x[i], -1.0f, 1.0f);
        }
        for (int i = kPeakLimiterRamp; i < kPeakLimiterBlock; ++i) {
            x[i] = std::clamp(g * x[i], -1.0f, 1.0f);
        }
    }
}

void gain_stage_process(GainStage* stage, float* const* channels, float gain, int frames, bool limit)
{
    // This path leaves maxAmp and the limiter state untouched.
    if (!limit) {
        for (int c = 0; c < stage->channelCount; ++c) {
            vec_scale(channels[c], channels[c], gain, frames);
        }
        return;
    }
    std::fill(stage->maxAmp.begin(), stage->maxAmp.end(), 0.0f);
    for (int b = 0; b < frames / kPeakLimiterBlock; ++b) {
        peak_limiter_block(stage, channels, stage->channelCount, gain, b * kPeakLimiterBlock);
    }
}

void gain_stage_free(GainStage* stage)
{
    delete stage;
}
