#pragma once

#include <vector>

// Fills values with +1 or -1: MT19937 seeded with seed + 12345, +1 where the next output / 2^32 is
// above 0.5.
void random_signs(float* values, int count, int seed);

// The reverberator's decaying noise burst, 16384 samples per output: sign noise (seed = channel),
// channel 1 made partly coherent with channel 0 below 2700 Hz, then re-synthesised in 513 bands of 16
// bins, each under its own exponential decay (the band's reverberation time) and start gain. Runs in
// double precision; used at reverberator creation and by the table generator for the stored burst.
std::vector<std::vector<float>> lc_reverb_burst(int sampleRate, int bands, const float* bandFrequencies,
                                                const float* reverbTimes, const float* bandGains, int outputs);

// Piecewise-linear reading of a band array at f; the end values outside the band frequencies.
float lc_band_interpolate(float f, int bands, const float* bandFrequencies, const float* values);
