/*
 * Turns the level history of a multichannel signal into one gain that can only stay or fall from
 * call to call. Each estimate reads one block through channelPointers, which the owner must set
 * after creation, raises the stored maxima and returns the smallest of the four limits.
 */
#include "GainEstimator.h"

#include <algorithm>
#include <cmath>
#include <memory>

inline namespace audio_dsp {

gain_estimator* gain_estimator_create(gain_estimator** out, int blockSize, int channels, int perChannel)
{
    *out = nullptr;
    if (blockSize < 1 || channels < 1) {
        return nullptr;
    }
    auto e = std::make_unique<gain_estimator>();
    e->peak = e->maxRms = e->maxSmoothedRms = e->smoothedRms = 0.0f;
    e->perChannel = perChannel != 0;
    e->blockSize = blockSize;
    e->channels = channels;
    e->maxGain = 10.0f;
    e->peakHeadroom = 1.0f;
    e->rmsHeadroom = static_cast<float>(std::pow(10.0, 0.15));
    e->smoothedRmsHeadroom = static_cast<float>(std::pow(10.0, 0.5));
    e->channelPointers.assign(static_cast<size_t>(channels), nullptr);
    *out = e.release();
    return *out;
}

void gain_estimator_set_flag(gain_estimator* estimator, int flag)
{
    estimator->perChannel = flag != 0;
}

float gain_estimator_estimate(gain_estimator* e)
{
    // Keeps the divisions finite on silence: each quotient becomes huge, and maxGain decides.
    const float epsilon = 1.1754943508222875e-35f;
    float blockPeak = 0.0f, loudest = 0.0f, summed = 0.0f;
    for (int c = 0; c < e->channels; ++c) {
        const float* x = e->channelPointers[static_cast<size_t>(c)];
        double power = 0.0;
        for (int n = 0; n < e->blockSize; ++n) {
            blockPeak = std::max(blockPeak, std::fabs(x[n]));
            power += static_cast<double>(x[n]) * x[n];
        }
        const float rms = static_cast<float>(std::sqrt(power / e->blockSize));
        loudest = std::max(loudest, rms);
        summed += rms * rms;
    }
    e->peak = std::max(e->peak, blockPeak);
    // Channel levels of 0.3 and 0.4 give 0.4 per channel, or 0.5 as the root of the summed powers.
    const float level = e->perChannel ? loudest : std::sqrt(summed);
    e->maxRms = std::max(e->maxRms, level);
    // The average starts from 0, so a first block at level 0.5 adds just 0.05.
    e->smoothedRms = 0.1f * level + 0.9f * e->smoothedRms;
    e->maxSmoothedRms = std::max(e->maxSmoothedRms, e->smoothedRms);
    // A peak of 0.5, a block level of 0.25 and a smoothed level of 0.1 allow 2, 2.83 and 3.16; the
    // result is 2.
    return std::min({1.0f / (e->peakHeadroom * e->peak + epsilon), 1.0f / (e->rmsHeadroom * e->maxRms + epsilon),
                     1.0f / (e->smoothedRmsHeadroom * e->maxSmoothedRms + epsilon), e->maxGain});
}

void gain_estimator_free(gain_estimator* estimator)
{
    delete estimator;
}

} // namespace audio_dsp
