// Undoes the camera's encoding curve: each channel looks its linear value up in the table, whose
// first and last entries sit at the encoded values 0 and 1. The table is a table buffer: a head of
// width, height, depth and channels, then the entries.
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
// from two buffer loads, which cost a fraction of a filtered read on CPU devices; unfused, so that
// it gives the filtered read's bits.
__attribute__((always_inline)) static float inverseEncodingMappingAt(global const float* entries, float size, int last,
                                                                     float t)
{
#pragma OPENCL FP_CONTRACT OFF
    const float u = t * size - 0.5f;
    const float below = inverseEncodingMappingFloor(u);
    const float a = fmin(u - below, 0x1.fffffep-1f);
    const int i0 = clamp((int)below, 0, last);
    const int i1 = clamp((int)below + 1, 0, last);
    return (1.0f - a) * entries[i0] + a * entries[i1];
}

__attribute__((always_inline)) void inverseEncodingMapping(float4 input, float4* output, global const float* lookup,
                                                           int lutSize)
{
    const float size = (float)lutSize;
    const float4 t = (input * (size - 1.0f) + 0.5f) / size;
    // The filter runs over the table's own entries, as the filtered read of its image did.
    const int width = (int)lookup[0];
    const float texels = (float)width;
    const int last = width - 1;
    global const float* entries = lookup + 4;
    const float4 linear = (float4)(inverseEncodingMappingAt(entries, texels, last, t.x),
                                   inverseEncodingMappingAt(entries, texels, last, t.y),
                                   inverseEncodingMappingAt(entries, texels, last, t.z),
                                   inverseEncodingMappingAt(entries, texels, last, t.w));
    *output = clamp(linear, 0.0f, 1.0f);
}

// The eight-pixel form: every lane takes the one-pixel form's operations in its order (the same
// grouping, the same contractions, the settings-only terms worked out once), so each pixel gets
// the one-pixel form's bits; CPU devices run it in well under half the time.
__attribute__((always_inline)) static float8 inverseEncodingMappingAt8(global const float* entries, float size, int last,
                                                                       float8 t)
{
#pragma OPENCL FP_CONTRACT OFF
    const float8 u = t * size - 0.5f;
    const float8 below = floor(u);
    const float8 a = fmin(u - below, 0x1.fffffep-1f);
    const int8 i0 = clamp(convert_int8(below), 0, last);
    const int8 i1 = clamp(convert_int8(below) + 1, 0, last);
    const float8 e0 = (float8)(entries[i0.s0], entries[i0.s1], entries[i0.s2], entries[i0.s3], entries[i0.s4],
                               entries[i0.s5], entries[i0.s6], entries[i0.s7]);
    const float8 e1 = (float8)(entries[i1.s0], entries[i1.s1], entries[i1.s2], entries[i1.s3], entries[i1.s4],
                               entries[i1.s5], entries[i1.s6], entries[i1.s7]);
    return (1.0f - a) * e0 + a * e1;
}

__attribute__((always_inline)) static float8 inverseEncodingMappingChannel8(float8 input, global const float* lookup,
                                                                            float size)
{
    const float8 t = (input * (size - 1.0f) + 0.5f) / size;
    const int width = (int)lookup[0];
    return clamp(inverseEncodingMappingAt8(lookup + 4, (float)width, width - 1, t), 0.0f, 1.0f);
}

__attribute__((always_inline)) void inverseEncodingMapping8(pixels8 input, pixels8* output, global const float* lookup,
                                                            int lutSize)
{
    const float size = (float)lutSize;
    output->x = inverseEncodingMappingChannel8(input.x, lookup, size);
    output->y = inverseEncodingMappingChannel8(input.y, lookup, size);
    output->z = inverseEncodingMappingChannel8(input.z, lookup, size);
    output->w = inverseEncodingMappingChannel8(input.w, lookup, size);
}
