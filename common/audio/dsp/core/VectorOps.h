#pragma once

// Element-wise operations on float arrays of n elements; nothing happens for n <= 0. Every output may
// be the same array as an input, except for vec_complex_mul.
void vec_add(const float* a, const float* b, float* out, int n);
void vec_mul(const float* a, const float* b, float* out, int n);
void vec_scale(const float* a, float* out, float s, int n);
// out = a x s + b
void vec_scale_add(const float* a, const float* b, float* out, float s, int n);
// out = a x b + c
void vec_mul_add(const float* a, const float* b, const float* c, float* out, int n);
// Complex product of two split spectra over n bins; the outputs must not alias the inputs.
void vec_complex_mul(const float* aRe, const float* aIm, const float* bRe, const float* bIm, float* outRe, float* outIm,
                     int n);
