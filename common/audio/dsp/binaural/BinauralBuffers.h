#pragma once

#include "core/Spectrum.h"

#include <cstdint>
#include <memory>
#include <vector>

// Every spectrum, signal and per-source gain that flows between the stages of one block of a binaural
// renderer, allocated once. Used by one processor on its audio thread.
struct BinauralBuffers
{
    std::vector<std::vector<float>> sourceData; // per source: bins real parts, then bins imaginary
    std::vector<Spectrum> sourceSpectra;
    float listenerYaw;
    std::vector<uint8_t> distanceModel;
    std::vector<float> directGains;
    std::vector<float> diffuseGains;
    std::vector<float> sourceGain;          // reserved
    std::vector<int16_t> sourceOff;         // reserved
    std::vector<float> sourceGainEffective; // reserved
    std::vector<std::vector<float>> speakerData;
    std::vector<Spectrum> speakerSpectra;
    std::vector<std::vector<float>> diffuseData;
    std::vector<Spectrum> diffuseSpectra;
    std::vector<std::vector<float>> speakerSignals;
    std::vector<std::vector<float>> diffuseSignals;
    std::vector<float*> speakerSignalPointers;
    std::vector<float*> diffuseSignalPointers;
    std::vector<float> left, right;
    int32_t diffuseCount;
    int32_t speakerCount;
    int32_t sourceCount;
};

void binaural_buffers_create(BinauralBuffers** out, int sourceCount, int speakerCount, int fftSize, int blockSize,
                             int diffuseCount);
void binaural_buffers_free(BinauralBuffers* buffers);

struct BinauralBuffersDeleter
{
    void operator()(BinauralBuffers* buffers) const { binaural_buffers_free(buffers); }
};
using BinauralBuffersPtr = std::unique_ptr<BinauralBuffers, BinauralBuffersDeleter>;
