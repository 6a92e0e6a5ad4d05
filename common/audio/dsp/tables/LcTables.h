#pragma once

// Built-in tables of the low-complexity renderers, made at build time by tables/generator (see
// LcTableGenerator.cpp for how each is made) and embedded in the library.

constexpr int kLcBandHrtfColumns = 90; // azimuth 4k degrees
constexpr int kLcBandHrtfRows = 37;    // elevation 5l - 90 degrees
constexpr int kLcBandHrtfPlanes = 25;  // 24 left-ear magnitudes, then the interaural delay in ms

// Prototype 0 (symmetric) or 1 (low delay): 10240 taps; null for another number.
const float* dsp_table_lc_prototype(int prototype);
// Band HRTF, 25 x 90 x 37 floats, entry (plane, column, row) at (plane x 90 + column) x 37 + row.
const float* dsp_table_lc_band_hrtf();
// Channel 0 or 1 of the stored reverberation burst, 16384 samples; null for another channel.
const float* dsp_table_lc_burst(int channel);
