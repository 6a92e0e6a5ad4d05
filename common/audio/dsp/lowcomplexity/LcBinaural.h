#pragma once

#include "core/Spectrum.h"

#include <cstdint>
#include <vector>

struct lc_filterbank;
struct lc_hrtf_model;
struct lc_reverb;

// Low-complexity binaural renderer: the direct sound of each source is weighted band by band in the
// 129-bin sub-band domain with the left and right band HRTF of its direction and summed per ear; the
// diffuse sound of all sources feeds one late reverberator whose output the direct sound is added to.
// Weights move in one step per 128-sample hop and diffuse gains per sample towards the targets set
// before the block. No lock: the owning processor's audio thread uses it.
struct LcBinaural
{
    int32_t sourceCount;
    int32_t blockSize;
    int32_t sampleRate;
    float azimuthStep;
    float elevationStep;
    // [(source x 2 + ear) x 129 + band]
    std::vector<float> weightRe, weightIm;
    std::vector<float> stepRe, stepIm;
    std::vector<int32_t> changed;
    lc_filterbank* filterBank;
    std::vector<const float*> subInputs;
    std::vector<std::vector<float>> synthOut; // 2 x 128
    std::vector<float> sourceBandStore;       // sources x {re, im} x 129
    std::vector<Spectrum> sourceBands;
    std::vector<float> earBandStore; // 2 x {re, im} x 129
    Spectrum earBands[2];
    lc_reverb* reverb;
    lc_hrtf_model* hrtfTable;
    std::vector<float> eq; // 129
    std::vector<const float*> inputs;
    std::vector<float> diffuseGain;
    std::vector<float> diffuseStep;
    std::vector<float> diffuseMix; // blockSize
};

constexpr int kLcBinauralBands = 129;

// out = the renderer, or null when memory runs out or the block size is not a power of two from 128
// to 4096 (which the reverberator refuses).
void lc_binaural_create(LcBinaural** out, int sampleRate, int blockSize, int sourceCount);
// Targets for the next block: direction in degrees, direct and diffuse gain.
void lc_binaural_set_direction(LcBinaural* state, int index, float azimuthDeg, float elevationDeg, float directGain,
                               float diffuseGain);
// Renders the first count sources (count <= sourceCount) into outputs[0] (left) and outputs[1] (right).
void lc_binaural_process(LcBinaural* state, const float* const* inputs, int count, float* const* outputs);
void lc_binaural_free(LcBinaural* state);
