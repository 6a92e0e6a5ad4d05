#pragma once

// The DSP library's records keep their short names in the source; the inline namespace gives them a
// linkage of their own, so that a program that also links the calibration library (whose spectral
// curve is a Spectrum too) gets one std::vector<Spectrum> of each kind instead of one that serves both.
inline namespace audio_dsp {

// One channel's spectrum in split layout: real parts and imaginary parts of N/2 + 1 bins each.
// The record points into arrays owned elsewhere; a set of channels is an array of such records.
struct Spectrum
{
    float* re;
    float* im;
};

} // namespace audio_dsp
