#pragma once

#include "core/FftPlan.h"

#include <cstdint>
#include <memory>
#include <vector>

// Generic names of the library get a linkage of their own (see core/Spectrum.h).
inline namespace audio_dsp {

// Turns loudspeaker-format input (channels at known directions) into the eight signals of a virtual
// eight-microphone array at the corners of a cube, by overlap-add fast convolution of every channel
// with the built-in response of its angle to each microphone (block 512, transform 1024). Owned by
// one processor, audio thread only.
struct ls_analysis
{
    int32_t channels;
    std::vector<std::vector<float>> micRe, micIm; // 8 x 513
    std::vector<float> inputRe, inputIm;          // 513
    std::vector<std::vector<float>> overlap;      // 8 x 512, unscaled
    std::vector<float> time;                      // 1024
    FftPlanPtr fft;
    float scale;                     // 1 / 1024
    std::vector<int32_t> angleIndex; // [channel x 8 + microphone], whole degrees 0 .. 180
    const float* responses;          // the built-in set: 181 x 513 real parts, then imaginary parts
    std::vector<float> scratch;      // 513
};

constexpr int kLsAnalysisBlock = 512;
constexpr int kLsAnalysisMics = 8;

// Unit vectors of the virtual microphones, (+-0.5774, +-0.5774, +-0.5774).
extern const float kLsAnalysisMicVectors[kLsAnalysisMics][3];

// Angles in radians. Null unless blockSize is 512 and channels at least 1.
void ls_analysis_create(ls_analysis** out, int channels, const float* azimuths, const float* elevations, int blockSize);
// One block of 512 samples per channel to the eight virtual-microphone signals.
void ls_analysis_process(ls_analysis* analysis, const float* const* inputs, float* const* outputs);
void ls_analysis_free(ls_analysis* analysis);

struct LsAnalysisDeleter
{
    void operator()(ls_analysis* analysis) const { ls_analysis_free(analysis); }
};
using LsAnalysisPtr = std::unique_ptr<ls_analysis, LsAnalysisDeleter>;

} // namespace audio_dsp
