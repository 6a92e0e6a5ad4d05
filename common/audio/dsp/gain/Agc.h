#pragma once

#include "GainStage.h"
#include "core/Spectrum.h"

#include <cstdint>
#include <memory>
#include <vector>

// Automatic gain control of the spectral renderers: per block a slow and a fast loudness estimator
// drive a broadband gain towards a target loudness, a bass limiter and a three-group saturation
// limiter pull down bands that would be too strong, and after rendering a peak limiter keeps the
// output within +-1. Owned by one processor and used on its audio thread only; the processor reads
// the mode from its control once per block.

// One parameter set (the 107 values of a set, integers kept as integers).
struct AgcParameters
{
    float bandWeightDb[32];
    int32_t skip;
    float fastMaxGainDb, fastRate, fastRise, fastOffset, fastReference, fastMinGainDb;
    float slowRate, slowRise, slowOffset, slowReference, slowRaise, slowMinGainDb;
    int32_t bassBands;
    float bassThresholdDb;
    int32_t saturationLastBand[3];
    float saturationThresholdDb[3];
    float curves[3][18];
};

struct AgcFastEstimator
{
    int32_t skip;
    float maxGain, release, riseLimit, floor, slope, offset, stepUp, minGain;
    int32_t frame;
    float pwEst, target, gain;
};

struct AgcSlowEstimator
{
    int32_t skip;
    float release, riseLimit, floor, slope, offset, raiseRatio, minGain;
    int32_t frame;
    float pwEst, target, gain;
};

struct AgcBassLimiter
{
    int32_t bands;
    float normaliser, pwEstThreshold, pwEst, gain;
};

struct AgcSaturationLimiter
{
    int32_t groups;
    int32_t bandStart[4];
    float normaliser[3];
    float thresholdDb[3];
    int32_t curveLength;
    float curves[3][18];
    float pwEst[3];
    float gain[3];
    float pwEstThreshold[3];
};

struct Agc
{
    int32_t fftSize, hop, sampleRate;
    int32_t sources;
    int32_t bands;
    int32_t mode;
    std::vector<float> bandWeight;
    std::vector<std::vector<float>> pwBand;
    std::vector<float> bandGain;
    float pwFrameWeighted;
    AgcFastEstimator fast;
    AgcSlowEstimator slow;
    AgcBassLimiter bass;
    AgcSaturationLimiter saturation;
    GainStagePtr outputLimiter;
};

// The three parameter sets: 0 = A, 1 = B, 2 = C.
const AgcParameters& agc_parameter_set(int which);

void agc_create(Agc** out, int fftSize, int hop, int sampleRate, int sources, int outputs, int bands,
                const int* bandEdges, int spectralMode);
// Mode 0 full AGC (output gain ignored), 1 AGC with output gain, 2 limiter only, 3 off. Reloads the
// parameter set chosen by spectralMode and mode and resets every estimator and the output limiter.
void agc_set_mode(Agc* agc, const int* bandEdges, int spectralMode, int mode);
void agc_process(Agc* agc, const Spectrum* spectra, const int* bandEdges, float outputGain, float outScale,
                 const float* directGain, const float* diffuseGain, const float* azimuth);
void agc_process_spectral(Agc* agc, const float* const* bandEnergy, const float* bandWeightIn, const float* bandAzimuth,
                          float* gainsOut, float outputGain, float outScale);
// Peak-limits left and right in place in whole 256-sample blocks and, in modes 0 and 1, updates the
// estimators from the output level.
void agc_analyse_output(Agc* agc, float* left, float* right, int frames);
void agc_free(Agc* agc);

struct AgcDeleter
{
    void operator()(Agc* agc) const { agc_free(agc); }
};
using AgcPtr = std::unique_ptr<Agc, AgcDeleter>;
