/*
 * Allocates the zeroed block storage that a stream's stages share and pairs each sample vector
 * with a raw pointer or spectrum view into it. The views hold as long as the vectors behind them
 * are not resized, and a copied struct would still point into the original's storage.
 */
#include "SpacBuffers.h"

#include <memory>

namespace {

void spectra(std::vector<std::vector<float>>& data, std::vector<Spectrum>& views, int count, size_t bins)
{
    // One vector holds both halves: with 513 bins it has 1026 floats, the real parts at 0 to 512
    // and the imaginary parts from 513 on.
    data.assign(static_cast<size_t>(count), std::vector<float>(2 * bins, 0.0f));
    views.clear();
    for (std::vector<float>& d : data) {
        views.push_back({d.data(), d.data() + bins});
    }
}

void signals(std::vector<std::vector<float>>& data, std::vector<float*>& pointers, int count, size_t hop)
{
    data.assign(static_cast<size_t>(count), std::vector<float>(hop, 0.0f));
    pointers.clear();
    for (std::vector<float>& d : data) {
        pointers.push_back(d.data());
    }
}

} // namespace

void spac_buffers_create(spac_buffers** out, int inputs, int outputs, int fftSize, int hop, int diffuseChannels,
                         int bands)
{
    auto buffers = std::make_unique<spac_buffers>();
    // A real signal of fftSize samples has fftSize / 2 + 1 distinct bins, so 1024 gives 513.
    const size_t bins = static_cast<size_t>(fftSize / 2 + 1);
    const size_t samples = static_cast<size_t>(hop);
    spectra(buffers->inputData, buffers->input_spectra, inputs, bins);
    spectra(buffers->outputData, buffers->output_spectra, outputs, bins);
    spectra(buffers->diffuseData, buffers->diffuse_spectra, diffuseChannels, bins);
    signals(buffers->output_signals, buffers->outputSignalPointers, outputs, samples);
    signals(buffers->diffuse_signals, buffers->diffuseSignalPointers, diffuseChannels, samples);
    // An even blend of new and running gains until a block's own weights are written here.
    buffers->new_gain_weight.assign(static_cast<size_t>(bands), 0.5f);
    buffers->old_gain_weight.assign(static_cast<size_t>(bands), 0.5f);
    buffers->left.assign(samples, 0.0f);
    buffers->right.assign(samples, 0.0f);
    buffers->listener_yaw = 0.0f;
    buffers->diffuse_count = diffuseChannels;
    buffers->output_count = outputs;
    buffers->input_count = inputs;
    buffers->band_count = bands;
    *out = buffers.release();
}

void spac_buffers_free(spac_buffers* buffers)
{
    delete buffers;
}
