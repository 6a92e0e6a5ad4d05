/*
 * Drives the analysis stages for the tests: transform cuts the next block out of looped signals
 * and writes its spectra to the work buffers, and run passes those spectra to the analyser, which
 * updates the direction table. runInputs and runSilence only prepare slot signals for run. The
 * sample position is shared by them all and moves on during silence too.
 */
#include "SpacAnalysisRig.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

SpacAnalysisRig::SpacAnalysisRig(int arrayKind, int outputs, int diffuseChannels)
{
    spac_config* config = nullptr;
    spac_config_create(&config, 32, 8, outputs, 20, 1024, arrayKind, 48000);
    // Takes ownership before the check, so a failing direction setup frees the configuration when
    // the constructor throws.
    spacConfig.reset(config);
    if (!config || spac_config_compute_directions(config) != 0) {
        throw std::runtime_error("no SPAC configuration");
    }
    spac_analyser* analyser = nullptr;
    spac_analyser_create(&analyser, 8, 32, 513, 13, 28, arrayKind, 4);
    spacAnalyser.reset(analyser);
    spac_buffers* buffers = nullptr;
    spac_buffers_create(&buffers, 8, outputs, 1024, kBlock, diffuseChannels, 32);
    work.reset(buffers);
    direction_table* directions = nullptr;
    direction_table_create(&directions, 32);
    table.reset(directions);
    StftAnalysis* analysis = nullptr;
    stft_analysis_create(&analysis, 1024, kBlock, 8);
    stft.reset(analysis);
    slotBlocks.assign(8, std::vector<float>(kBlock, 0.0f));
}

void SpacAnalysisRig::transform(const std::vector<std::vector<float>>& slots)
{
    for (size_t i = 0; i < 8; ++i) {
        const std::vector<float>& signal = slots[i];
        for (int n = 0; n < kBlock; ++n) {
            // An empty signal means silence, and testing for it first also avoids a modulo by
            // zero. With 4096 samples, the ninth block starts again at sample 0.
            slotBlocks[i][static_cast<size_t>(n)] =
                signal.empty() ? 0.0f : signal[static_cast<size_t>(sample + n) % signal.size()];
        }
        stft->inputs[i] = slotBlocks[i].data();
    }
    sample += kBlock;
    stft_analysis_process(stft.get(), work->input_spectra.data(), 8, false, nullptr);
}

void SpacAnalysisRig::run(const std::vector<std::vector<float>>& slots, int blocks)
{
    for (int b = 0; b < blocks; ++b) {
        transform(slots);
        spac_analyser_process(spacAnalyser.get(), table.get(), spacConfig.get(), work->input_spectra.data());
    }
}

void SpacAnalysisRig::runInputs(const std::vector<std::vector<float>>& inputs, int blocks)
{
    std::vector<std::vector<float>> slots(8);
    for (size_t c = 0; c < 8; ++c) {
        // With kind 0, for example, input 0 lands in slot 5, the first entry of its mic_order.
        slots[static_cast<size_t>(spacConfig->mic_order[c])] = inputs[c];
    }
    run(slots, blocks);
}

void SpacAnalysisRig::runSilence(int blocks)
{
    run(std::vector<std::vector<float>>(8), blocks);
}

double angleBetween(double azimuthA, double elevationA, double azimuthB, double elevationB)
{
    const double d = std::cos(elevationA) * std::cos(elevationB) * std::cos(azimuthA - azimuthB) +
                     std::sin(elevationA) * std::sin(elevationB);
    // Rounding can push the dot product of two equal directions just above 1, where acos would
    // return NaN.
    return std::acos(std::clamp(d, -1.0, 1.0)) * 180.0 / M_PI;
}
