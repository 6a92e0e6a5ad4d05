#pragma once

#include <cstdint>
#include <vector>

struct lc_analysis_filterbank;
struct lc_band_config;
struct lc_hrtf_model;

// Per band a 2 x 2 complex mixing matrix from the two transport channels to the two ears, made so that
// the ears' band covariance meets a binaural target: the direct share through the band HRTF at the
// band's rotated direction plus a diffuse share with a diffuse field's binaural coherence.
// Matrix entry (row r = ear, column c = transport channel) of band b at (b x 2 + r) x 2 + c.
// No lock: the owning processor's audio thread uses it.
struct lc_spac_synth
{
    std::vector<float> mixRe, mixIm;
    lc_hrtf_model* hrtf;
    std::vector<float> coherence;
    std::vector<float> eq;
    int32_t bands;
    // Reference channel S chosen per band by the last process call (diagnostics and tests).
    std::vector<int32_t> reference;
};

// Mixing matrix entries are clamped to this magnitude, level corrections capped at kLcSpacMaxGain.
constexpr float kLcSpacMaxEntry = 50.0f;
constexpr double kLcSpacMaxGain = 4.0;

// out = the synth, or null when memory runs out.
void lc_spac_synth_create(lc_spac_synth** out, const lc_band_config* config, const float* eqGains);
void lc_spac_synth_process(lc_spac_synth* synth, const lc_band_config* config, lc_analysis_filterbank* analysis,
                           float yawDeg, float pitchDeg, float rollDeg);
void lc_spac_synth_free(lc_spac_synth* synth);
