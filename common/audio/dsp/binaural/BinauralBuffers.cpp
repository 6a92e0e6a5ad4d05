/*
 * Sets up the working memory for one block of rendering as a single object: split real and
 * imaginary spectra, time signals, per-source gains and the two ear signals. Storage is sized
 * first, then raw pointer views are built into it, so that stages can work on plain arrays. The
 * views hold only while the inner vectors are neither resized nor replaced, and a copied object
 * would still point into the original's storage.
 */
#include "BinauralBuffers.h"

#include <memory>

namespace {

void makeSpectra(int count, size_t bins, std::vector<std::vector<float>>& data, std::vector<Spectrum>& spectra)
{
    data.assign(static_cast<size_t>(count), std::vector<float>(2 * bins, 0.0f));
    spectra.resize(static_cast<size_t>(count));
    for (size_t i = 0; i < data.size(); ++i) {
        // Both halves share one vector: an FFT size of 1024 gives 513 bins, so im starts at
        // element 513 of 1026.
        spectra[i] = {data[i].data(), data[i].data() + bins};
    }
}

void makeSignals(int count, size_t samples, std::vector<std::vector<float>>& signals, std::vector<float*>& pointers)
{
    signals.assign(static_cast<size_t>(count), std::vector<float>(samples, 0.0f));
    pointers.resize(signals.size());
    for (size_t i = 0; i < signals.size(); ++i) {
        pointers[i] = signals[i].data();
    }
}

} // namespace

void binaural_buffers_create(BinauralBuffers** out, int sourceCount, int speakerCount, int fftSize, int blockSize,
                             int diffuseCount)
{
    auto buffers = std::make_unique<BinauralBuffers>();
    const size_t bins = static_cast<size_t>(fftSize / 2 + 1);
    const size_t sources = static_cast<size_t>(sourceCount);
    const size_t block = static_cast<size_t>(blockSize);
    buffers->sourceCount = sourceCount;
    buffers->speakerCount = speakerCount;
    buffers->diffuseCount = diffuseCount;
    buffers->listenerYaw = 0.0f;
    makeSpectra(sourceCount, bins, buffers->sourceData, buffers->sourceSpectra);
    buffers->distanceModel.assign(sources, 0);
    buffers->directGains.assign(sources, 0.0f);
    buffers->diffuseGains.assign(sources, 0.0f);
    // Neutral start values: unit gain and no source switched off.
    buffers->sourceGain.assign(sources, 1.0f);
    buffers->sourceOff.assign(sources, 0);
    buffers->sourceGainEffective.assign(sources, 1.0f);
    makeSpectra(speakerCount, bins, buffers->speakerData, buffers->speakerSpectra);
    makeSpectra(diffuseCount, bins, buffers->diffuseData, buffers->diffuseSpectra);
    makeSignals(speakerCount, block, buffers->speakerSignals, buffers->speakerSignalPointers);
    makeSignals(diffuseCount, block, buffers->diffuseSignals, buffers->diffuseSignalPointers);
    buffers->left.assign(block, 0.0f);
    buffers->right.assign(block, 0.0f);
    *out = buffers.release();
}

void binaural_buffers_free(BinauralBuffers* buffers)
{
    delete buffers;
}
