/*
 * Merges two separate ear signals into left-right sample pairs, frame by frame, writing nothing
 * when frames is zero.
 */
#include "StereoInterleave.h"

void interleaveStereo(const float* left, const float* right, int frames, float* out)
{
    for (int n = 0; n < frames; ++n) {
        out[2 * n] = left[n];
        out[2 * n + 1] = right[n];
    }
}
