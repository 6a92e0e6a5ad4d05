#pragma once

// Constants of the low-complexity renderers shared by the library and the table generator: the 24
// critical-band centres, the diffuse-field equalisation at those centres and the binaural renderer's
// late-reverberation times.

constexpr int kLcCriticalBands = 24;

constexpr float kLcCriticalBandHz[kLcCriticalBands] = {50,   150,  250,  350,  450,  570,  700,   840,
                                                       1000, 1170, 1370, 1600, 1850, 2150, 2500,  2900,
                                                       3400, 4000, 4800, 5800, 7000, 8500, 10500, 13500};

constexpr float kLcDiffuseEq[kLcCriticalBands] = {
    0.7186f, 0.7447f, 0.7904f, 0.8639f, 0.9315f, 0.9944f, 1.1252f, 1.1779f, 1.169f,  1.1382f, 1.0701f, 0.9827f,
    0.9348f, 0.9176f, 0.9609f, 1.0139f, 1.0878f, 1.1689f, 1.2692f, 1.3908f, 1.3759f, 1.1701f, 1.062f,  1.3407f};

// 60 dB decay times in seconds before the binaural renderer halves them.
constexpr float kLcReverbTimesFull[kLcCriticalBands] = {
    1.25f,   1.0f,    1.0f,    1.0f,    0.9091f, 0.8333f, 0.7143f, 0.6667f, 0.625f,  0.5263f, 0.4762f, 0.4167f,
    0.3571f, 0.3125f, 0.2632f, 0.2222f, 0.1818f, 0.1429f, 0.1111f, 0.0909f, 0.0769f, 0.0556f, 0.04f,   0.0286f};

constexpr int kLcBurstLength = 16384;
constexpr float kLcBinauralPreDelayMs = 40.0f;
