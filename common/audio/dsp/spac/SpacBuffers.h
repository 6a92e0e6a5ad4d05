#pragma once

#include "core/Spectrum.h"

#include <cstdint>
#include <memory>
#include <vector>

// The spectra and time signals that pass between the stages of one SPAC stream's block, allocated once.
// Used by the owning processor on its audio thread.
struct spac_buffers
{
    std::vector<std::vector<float>> inputData; // per analysis slot: bins real parts, then bins imaginary
    std::vector<Spectrum> input_spectra;
    std::vector<float> new_gain_weight;
    std::vector<float> old_gain_weight;
    std::vector<std::vector<float>> output_signals;
    std::vector<std::vector<float>> diffuse_signals;
    std::vector<float*> outputSignalPointers;
    std::vector<float*> diffuseSignalPointers;
    std::vector<float> left, right;
    float listener_yaw;
    std::vector<std::vector<float>> outputData;
    std::vector<Spectrum> output_spectra;
    std::vector<std::vector<float>> diffuseData;
    std::vector<Spectrum> diffuse_spectra;
    int32_t diffuse_count, output_count, input_count, band_count;
};

void spac_buffers_create(spac_buffers** out, int inputs, int outputs, int fftSize, int hop, int diffuseChannels,
                         int bands);
void spac_buffers_free(spac_buffers* buffers);

struct SpacBuffersDeleter
{
    void operator()(spac_buffers* buffers) const { spac_buffers_free(buffers); }
};
using SpacBuffersPtr = std::unique_ptr<spac_buffers, SpacBuffersDeleter>;
