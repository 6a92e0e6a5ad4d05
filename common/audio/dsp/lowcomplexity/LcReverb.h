#pragma once

#include <cstdint>
#include <vector>

struct fft_plan;
struct lc_filterbank;

// Diffuse late reverberation: a pre-delayed mono send recirculates through per-band feedback delays in
// the low-complexity sub-band domain and is convolved (uniformly partitioned) with a two-channel
// decaying noise burst of 16384 samples, whose later partitions keep only the low bins. No lock: the
// owning renderer's thread uses it.
struct lc_reverb
{
    int32_t sampleRate;
    int32_t blockSize;
    int32_t inputs;
    int32_t outputs;
    std::vector<float> send;
    std::vector<float> preDelay;
    int32_t preDelayLength; // P
    int32_t preDelayPosition;
    lc_filterbank* bank;
    std::vector<float> bandRe, bandIm; // 129 bins
    int32_t groupHops[3];
    int32_t groupLastBin[3];
    int32_t baseHops;
    std::vector<std::vector<float>> recirculationRe, recirculationIm; // 128 slots
    int32_t groupPosition[3];
    std::vector<float> feedback; // 129 bins
    std::vector<float> combOut;  // 2 x blockSize, second half zero
    fft_plan* transform;
    int32_t partitions; // K
    // [partition x outputs + output], blockSize + 1 bins each
    std::vector<std::vector<float>> burstRe, burstIm;
    std::vector<int32_t> partitionBins;
    std::vector<std::vector<float>> historyRe, historyIm; // K spectra
    int32_t historyIndex;
    std::vector<float> accumulatorRe, accumulatorIm;
    std::vector<float> result;             // 2 x blockSize
    std::vector<std::vector<float>> tails; // per output, blockSize
    float outputScale;
};

// 0 and out = the reverberator. A block size whose truncated log2(blockSize + 0.5) is outside 7 ... 12
// returns that value minus 7; one inside that is not a power of two (384, 8000) returns 1; nothing is
// created then. Memory exhaustion leaves out null with result 0. useStoredBurst takes the built-in
// burst (at most 2 outputs), otherwise the burst is generated from the band parameters.
int lc_reverb_create(lc_reverb** out, int sampleRate, int bands, const float* bandFrequencies, const float* reverbTimes,
                     const float* bandGains, int inputs, int outputs, int blockSize, float preDelayMs,
                     int useStoredBurst);
// Writes blockSize samples to each output.
void lc_reverb_process(lc_reverb* reverb, const float* const* inputs, float* const* outputs);
void lc_reverb_free(lc_reverb* reverb);
