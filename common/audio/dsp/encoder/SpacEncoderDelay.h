#pragma once

// The time-difference estimators of the small-array SPAC encoder, on its 2048-bin spectra: per band
// lag searches of a microphone pair by frequency-domain cross-correlation (the cross-spectrum rotated
// by a delay phasor per lag step and its real parts summed, no inverse transform), the aligned pair
// average, the ratio code and the front/back test. They allocate nothing and keep nothing between
// calls; the encoder's thread only.

#include "core/Spectrum.h"

struct spac_encoder;

constexpr int kLagCentre = 40;    // corr[kLagCentre + l] holds lag l
constexpr int kLagEntries = 81;   // lags -40 .. 40
constexpr int kPhasorBins = 1024; // the one- and half-sample phasor tables cover bins 0 .. 1023

// out = x conj(y) (conjugate 1) or x y, n bins.
void vec_complex_mul_conj(const float* xRe, const float* xIm, const float* yRe, const float* yIm, float* outRe,
                          float* outIm, int n, int conjugate);
// out = a b for bins first .. end - 1.
void vec_complex_mul_range(const float* aRe, const float* aIm, const float* bRe, const float* bIm, float* outRe,
                           float* outIm, int first, int end);
// *out = Re sum c (cos + j sin), Re sum c (cos - j sin), or both; the _add forms add to the outputs.
void xcorr_at_lag(const float* cRe, const float* cIm, const float* cos, const float* sin, float* out, int n);
void xcorr_at_negative_lag(const float* cRe, const float* cIm, const float* cos, const float* sin, float* out, int n);
void xcorr_at_both_lags(const float* cRe, const float* cIm, const float* cos, const float* sin, float* outPlus,
                        float* outMinus, int n);
void xcorr_at_lag_add(const float* cRe, const float* cIm, const float* cos, const float* sin, float* out, int n);
void xcorr_at_negative_lag_add(const float* cRe, const float* cIm, const float* cos, const float* sin, float* out,
                               int n);
void xcorr_at_both_lags_add(const float* cRe, const float* cIm, const float* cos, const float* sin, float* outPlus,
                            float* outMinus, int n);

// Correlation of x against y at lags -(40 - a) .. 40 - a over bins [first, end) into corr (weighted
// when weights are given), the best value and its lag (ties favour 0, then the smallest positive,
// then the smallest negative lag). Returns 1 / energy of the pair over the bins. lagStep 1 steps one
// sample, any other value half a sample.
float band_lag_search(Spectrum x, Spectrum y, Spectrum work, float* corr, int a, int first, int end, float* best,
                      const float* weights, int* bestLag, float lagStep);
// Lag weights from one broadband search: 1 for a weak correlation, else max(0, 1 + corr gain / best).
void broadband_lag_weights(Spectrum x, Spectrum y, Spectrum work, float* weights, int a, int first, int end, float gain,
                           float lagStep);
// Main pair (x = microphone 2, y = microphone 1): lags (100 for invalid bands), correlations, the
// aligned average into aligned and the shaped ratio code.
void pair_lag_analysis(Spectrum x, Spectrum y, int* lags, Spectrum aligned, float* shaped, float* corr,
                       spac_encoder* encoder);
void pair_align_average(Spectrum x, Spectrum y, const int* lags, Spectrum aligned, const spac_encoder* encoder);
// Eight-level code per band, high for weakly correlated bands.
void ratio_shape_quantise(const float* corr, float* shaped);
// Second pair of a four-microphone array from the encoder's microphone spectra; invalid bands get 0.
void second_axis_lag_analysis(const Spectrum* mics, int* lags, spac_encoder* encoder);
// Quarter-sample lag weights of the front/back test of the aligned average a against microphone m:
// 2 rotationSteps + 31 entries, entry rotationSteps + 15 + n for n quarter samples.
void front_back_weights(Spectrum a, Spectrum m, float* weights, const spac_encoder* encoder);
int front_back_band_lag(Spectrum a, Spectrum m, int band, int offset, const float* weights,
                        const spac_encoder* encoder);
void front_back_analysis(Spectrum a, Spectrum m, const int* lags, int* front, const spac_encoder* encoder);
