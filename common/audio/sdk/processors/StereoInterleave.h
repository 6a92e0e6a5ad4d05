#pragma once

// Writes frames of the left and right ear signals, interleaved, into out (2 x frames values): the
// binaural renderers' last step into output buffer 0. Called on the thread that calls process.
void interleaveStereo(const float* left, const float* right, int frames, float* out);
