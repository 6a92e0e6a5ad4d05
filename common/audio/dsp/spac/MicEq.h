#pragma once

#include <cstdint>
#include <memory>
#include <vector>

// Generic names of the library get a linkage of their own (see core/Spectrum.h).
inline namespace audio_dsp {

// The fixed 10th-order IIR equaliser of the "mk1AnalysisMicEq" device, applied to every microphone
// before analysis (Direct Form I with a ring per channel shared position). Owned by one processor,
// audio thread only.
struct mic_eq
{
    int32_t channels;
    int32_t blockSize;
    int32_t order;                                         // 10
    float b[11];                                           // feed-forward
    float a[11];                                           // feedback, a[0] = 1
    std::vector<std::vector<float>> inputRing, outputRing; // per channel, order + 1 samples used
    int32_t position;
};

// Null for no channels or a block size below 1.
void mic_eq_create(mic_eq** out, int channels, int blockSize);
// Filters blockSize samples of every channel; outputs may be the inputs.
void mic_eq_process(mic_eq* eq, const float* const* inputs, float* const* outputs);
void mic_eq_free(mic_eq* eq);

struct MicEqDeleter
{
    void operator()(mic_eq* eq) const { mic_eq_free(eq); }
};
using MicEqPtr = std::unique_ptr<mic_eq, MicEqDeleter>;

} // namespace audio_dsp
