#pragma once

#include "SpacConfig.h"
#include "core/DirectionTable.h"
#include "core/Spectrum.h"

#include <cstdint>
#include <memory>
#include <vector>

// Turns the eight microphone spectra of a block into, per band, a direction of arrival, a direct-sound
// ratio, the band energy, every microphone's band energy and the two lag indices of the microphone
// triangle around the direction, written into the direction table. The low bands take the active
// intensity of first-order signals formed from the capsules, the others the capsules' band energies
// through the kind's encoding table. Smoothing state carries from block to block; owned by one
// processor and used on its audio thread only.
struct spac_analyser
{
    std::vector<float> vector_x, vector_y, vector_z;
    std::vector<float> vector_energy;
    std::vector<float> coherence_ratio;
    std::vector<float> coherence_energy;
    std::vector<const float*> mic_re, mic_im;
    std::vector<std::vector<float>> mic_power;      // [mic][bin]
    std::vector<std::vector<float>> mic_band_power; // [mic][band]
    std::vector<float> band_energy;
    std::vector<float> cross_ab_re, cross_ab_im, norm_ab, cross_ac_re, cross_ac_im, norm_ac;
    std::vector<float> encoding_table; // [layer][mic][band]
    int32_t mic_count;
    int32_t low_band_count;
    int32_t low_bin_count;
    int32_t bin_count;
    int32_t band_count;
    int32_t table_layers;
    // Work arrays of one call: intensity per bin, the band vectors, the diffuse-field coherence model.
    std::vector<float> intensity_x, intensity_y, intensity_z;
    std::vector<float> band_x, band_y, band_z;
    std::vector<float> intensity_ratio;
    std::vector<float> diffuse_coherence;
};

// *out is null unless mics is 8 (the first-order signals read eight slots), bands is 1 to 32, the
// layers 1 to 4 and the bin counts fit (lowBinCount <= bins).
void spac_analyser_create(spac_analyser** out, int mics, int bands, int bins, int lowBandCount, int lowBinCount,
                          int arrayKind, int layers);
// spectra: one per analysis slot. The configuration must have its microphone panner and the bin count
// the analyser was made for.
void spac_analyser_process(spac_analyser* analyser, direction_table* directions, const spac_config* config,
                           const Spectrum* spectra);
void spac_analyser_free(spac_analyser* analyser);

// The lags of the pairs A-B and A-C whose steered cross spectra over bins first..last correlate
// best, and those correlations (the sums over the pairs' summed magnitudes normAb and normAc).
// Shared by the analyser and the transport analysis, which fill the cross spectra their own ways.
struct spac_pair_lags
{
    int32_t lagAB;
    int32_t lagAC;
    float correlationAB;
    float correlationAC;
};
spac_pair_lags spac_best_pair_lags(const spac_analyser* a, const spac_config* config, int lags, int first, int last,
                                   float normAb, float normAc);

struct SpacAnalyserDeleter
{
    void operator()(spac_analyser* analyser) const { spac_analyser_free(analyser); }
};
using SpacAnalyserPtr = std::unique_ptr<spac_analyser, SpacAnalyserDeleter>;
