#pragma once

#include <cstdint>
#include <vector>

// Generic names of the library get a linkage of their own (see core/Spectrum.h).
inline namespace audio_dsp {

// Measures the peak and RMS levels of the input over its whole life and gives the largest gain that
// keeps the peak at full scale, the loudest block about 3 dB and the smoothed level 10 dB below it, at
// most 10. Levels never decay. The owner points it at the current input buffers and estimates on the
// same thread.
struct gain_estimator
{
    float peak;
    float maxRms;
    float maxSmoothedRms;
    float smoothedRms;
    bool perChannel; // the loudest channel's RMS as the block level, else the root of the summed powers
    int32_t blockSize;
    int32_t channels;
    float maxGain;             // 10
    float peakHeadroom;        // 10^0
    float rmsHeadroom;         // 10^0.15
    float smoothedRmsHeadroom; // 10^0.5
    std::vector<const float*> channelPointers;
};

// Also returns the estimator; null for no channels or a block size below 1.
gain_estimator* gain_estimator_create(gain_estimator** out, int blockSize, int channels, int perChannel);
void gain_estimator_set_flag(gain_estimator* estimator, int flag);
// Reads blockSize samples of every channel pointer.
float gain_estimator_estimate(gain_estimator* estimator);
void gain_estimator_free(gain_estimator* estimator);

} // namespace audio_dsp
