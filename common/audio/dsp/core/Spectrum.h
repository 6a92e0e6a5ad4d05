#pragma once

// One channel's spectrum in split layout: real parts and imaginary parts of N/2 + 1 bins each.
// The record points into arrays owned elsewhere; a set of channels is an array of such records.
struct Spectrum
{
    float* re;
    float* im;
};
