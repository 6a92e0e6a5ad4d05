#pragma once

#include <cstdint>
#include <vector>

// Band HRTF model: the left ear's magnitude on a 4 x 5 degree direction grid, interpolated once to the
// caller's band frequencies, plus the interaural delay per grid point; the right ear reads the mirrored
// direction. Immutable after creation, so lookups on one model may run on several threads.
struct lc_hrtf_model
{
    int32_t count;
    std::vector<float> frequencies; // Hz, one per band
    std::vector<float> gains;       // (column x 37 + row) x count + band
    std::vector<float> delays;      // column x 37 + row, seconds
    float azimuthStep;              // 4 degrees
    float elevationStep;            // 5 degrees
};

// out = the model for count band frequencies, or null when memory runs out.
void lc_hrtf_model_create(lc_hrtf_model** out, int count, const float* frequencies);
void lc_hrtf_model_free(lc_hrtf_model* model);
// Left and right complex gains of one band for a direction in radians. A non-finite azimuth or
// elevation counts as 0; the band index is clamped to the model's bands.
void lc_hrtf_lookup(const lc_hrtf_model* model, int band, float azimuth, float elevation, float* leftRe, float* leftIm,
                    float* rightRe, float* rightIm);
// powers[0] = |left|^2, powers[1] = |right|^2, cross = left x conj(right).
void lc_hrtf_band_powers(const lc_hrtf_model* model, int band, float azimuth, float elevation, float* powers,
                         float* crossRe, float* crossIm);
// Diffuse-field equalisation at the given frequencies (the model is not used and may be null).
void lc_hrtf_diffuse_eq(const lc_hrtf_model* model, int count, const float* frequencies, float* gains);
