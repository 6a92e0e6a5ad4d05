#include "VectorOps.h"

// Plain loops: in-place use is part of the contract, and the compiler vectorises them with a runtime
// overlap check, which gives the eight-at-a-time path for separate arrays with the same results.

void vec_add(const float* a, const float* b, float* out, int n)
{
    for (int i = 0; i < n; ++i) {
        out[i] = a[i] + b[i];
    }
}

void vec_mul(const float* a, const float* b, float* out, int n)
{
    for (int i = 0; i < n; ++i) {
        out[i] = a[i] * b[i];
    }
}

void vec_scale(const float* a, float* out, float s, int n)
{
    for (int i = 0; i < n; ++i) {
        out[i] = a[i] * s;
    }
}

void vec_scale_add(const float* a, const float* b, float* out, float s, int n)
{
    for (int i = 0; i < n; ++i) {
        out[i] = a[i] * s + b[i];
    }
}

void vec_mul_add(const float* a, const float* b, const float* c, float* out, int n)
{
    for (int i = 0; i < n; ++i) {
        out[i] = a[i] * b[i] + c[i];
    }
}

void vec_complex_mul(const float* __restrict aRe, const float* __restrict aIm, const float* __restrict bRe,
                     const float* __restrict bIm, float* __restrict outRe, float* __restrict outIm, int n)
{
    for (int i = 0; i < n; ++i) {
        outRe[i] = aRe[i] * bRe[i] - aIm[i] * bIm[i];
        outIm[i] = aRe[i] * bIm[i] + aIm[i] * bRe[i];
    }
}
