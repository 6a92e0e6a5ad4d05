// Undoes the camera's encoding curve: each channel looks its linear value up in the table, whose
// first and last entries sit at the encoded values 0 and 1.
// The functions here are inlined where they are called: CPU devices otherwise make a call per
// work item, and nothing that depends only on the arguments can move out of the work-item loop.

// floor(v), exact for every float (signed zeros, NaN and infinities included), in plain
// arithmetic: the device library's floor is a branching call that costs more than the rest of
// the filter on CPU devices.
__attribute__((always_inline)) static float inverseEncodingMappingFloor(float v)
{
    const float t = (float)(int)v;
    return fabs(v) < 0x1p23f ? copysign(t > v ? t - 1.0f : t, v) : v;
}

// The table at the normalised coordinate t, filtered linearly with clamp-to-edge addressing the way
// a filtered read of a one-channel float image computes it (entry centres at (i + 0.5) / size),
// from two whole-texel reads without a sampler, which cost less on CPU devices than one filtered
// read; unfused, so that it gives the filtered read's bits.
__attribute__((always_inline)) static float inverseEncodingMappingAt(read_only image1d_t lookup, float size, int last,
                                                                     float t)
{
#pragma OPENCL FP_CONTRACT OFF
    const float u = t * size - 0.5f;
    const float below = inverseEncodingMappingFloor(u);
    const float a = fmin(u - below, 0x1.fffffep-1f);
    const int i0 = clamp((int)below, 0, last);
    const int i1 = clamp((int)below + 1, 0, last);
    return (1.0f - a) * read_imagef(lookup, i0).x + a * read_imagef(lookup, i1).x;
}

__attribute__((always_inline)) void inverseEncodingMapping(float4 input, float4* output, read_only image1d_t lookup,
                                                           int lutSize)
{
    const float size = (float)lutSize;
    const float4 t = (input * (size - 1.0f) + 0.5f) / size;
    // The filter runs over the image's own texels, as the filtered read did.
    const float texels = (float)get_image_width(lookup);
    const int last = get_image_width(lookup) - 1;
    const float4 linear = (float4)(inverseEncodingMappingAt(lookup, texels, last, t.x),
                                   inverseEncodingMappingAt(lookup, texels, last, t.y),
                                   inverseEncodingMappingAt(lookup, texels, last, t.z),
                                   inverseEncodingMappingAt(lookup, texels, last, t.w));
    *output = clamp(linear, 0.0f, 1.0f);
}
