#pragma once

#include "SpacConfig.h"
#include "core/DirectionTable.h"
#include "core/FirConvolver.h"
#include "core/Spectrum.h"
#include "layout/VbapTable.h"

#include <cstdint>
#include <memory>
#include <vector>

// Renders the microphone spectra of a block with the analysed band parameters into direct-part
// spectra of the outputs (36 virtual loudspeakers, or the loudspeakers of a layout) and diffuse-part
// spectra of the diffuse channels. Per band the direct part is the microphone triangle around the
// band's direction, time-aligned by the analysed lags and panned with running gains; the diffuse part
// is one assigned microphone per channel; onsets of a diffuse bin go undecorrelated to the channel's
// target output. Owned by one processor and used on its audio thread only.
struct spac_synth
{
    float direct_balance;
    std::vector<const float*> mic_re, mic_im;
    std::vector<std::vector<float>> vs_gain_tables; // [output][6660], headphones only
    ::vbap_table* vbap_table;                       // loudspeakers only; freed by spac_synth_free_vbap_table
    std::vector<std::vector<float>> smoothed_gains; // [band][output]
    std::vector<float> vbap_gains;
    float diffuse_scale;
    std::vector<float> direct_eq, diffuse_eq, band_weights, band_gains;
    std::vector<float> norm_exponent, norm_root;
    std::vector<std::vector<float>> output_gains; // [output][band]
    std::vector<float> direct_re, direct_im;
    std::vector<int32_t> diffuse_mic;
    std::vector<std::vector<float>> peak_power, mean_power; // [diffuse channel][bin]
    float transient_gain;
    float transient_limit;
    uint8_t binaural;
    int32_t output_count, diffuse_count, band_count, mic_count, bin_count, norm_band_count;
    uint8_t horizontal_layout;
    int32_t vs_direction_count;
    std::vector<float> new_gains; // one band's new panning gains
};

constexpr int kSpacVsDirectionCount = 6660;

// The built-in band curves of the synthesis, kSpacMaxBands values each: the direct and the diffuse
// equaliser, and the array equaliser of arrayKind (the rings for 0, the cube for any other kind).
// Analysis processors publish them, so that a synthesis elsewhere applies what this one applies.
void spac_synth_builtin_curves(int arrayKind, float* direct, float* diffuse, float* array);

// *out is null for band counts the tables do not hold (1 to 32) or for no outputs.
void spac_synth_create(spac_synth** out, int outputs, int diffuseChannels, int mics, int bands, int normBands, int bins,
                       int applyArrayEq, int binaural, int arrayKind);
// diffuseTarget: the convolver's current target output of each diffuse channel.
void spac_synth_process(spac_synth* synth, const direction_table* directions, const spac_config* config,
                        const Spectrum* micSpectra, const float* newGainWeight, const float* oldGainWeight,
                        Spectrum* outputSpectra, Spectrum* diffuseSpectra, const int32_t* diffuseTarget);
// Leaves the VBAP table allocated.
void spac_synth_free(spac_synth* synth);
void spac_synth_free_vbap_table(spac_synth* synth);
// 0 when the layout's VBAP table was built, 1 when not.
int spac_ls_set_layout(spac_synth* synth, const spac_config* config);
// Which microphone feeds each diffuse channel and which loudspeaker it lands on, numbered by ascending
// loudspeaker.
void spac_ls_mapping_setup(const spac_config* config, FirConvolver* convolver, spac_synth* synth);

// Virtual-loudspeaker table index of a rotated direction (radians): 2-degree columns from 0 degrees,
// 5-degree rows from -90, each rounded to the nearest step; 0 for anything outside the table.
int spac_synth_direction_index(float azimuth, float elevation);

struct SpacSynthDeleter
{
    void operator()(spac_synth* synth) const
    {
        spac_synth_free_vbap_table(synth);
        spac_synth_free(synth);
    }
};
using SpacSynthPtr = std::unique_ptr<spac_synth, SpacSynthDeleter>;
