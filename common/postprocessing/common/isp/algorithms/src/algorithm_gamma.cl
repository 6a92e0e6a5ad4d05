// Per-channel tone curve: row 0 of the lookup holds red, row 1 green, row 2 blue; a single row
// serves all three, the rows below it clamping to it. The lookup is a table buffer: a head of
// width, height, depth and channels, then the texels row after row.
// The functions here are inlined where they are called: CPU devices otherwise make a call per
// work item, and nothing that depends only on the arguments can move out of the work-item loop.

// The table at the normalised coordinate (u, v), filtered bilinearly with clamp-to-edge
// addressing the way a filtered read of a one-channel float image computes it (texel centres at
// (i + 0.5) / size, the four terms summed in the read's order); unfused, so that it gives the
// filtered read's bits. Buffer loads cost a fraction of a sampled read on CPU devices.
__attribute__((always_inline)) static float gammaFiltered(global const float* texels, int width, int height, float u,
                                                          float v)
{
#pragma OPENCL FP_CONTRACT OFF
    const float x = u * (float)width - 0.5f;
    const float y = v * (float)height - 0.5f;
    const float x0 = mapFloor(x);
    const float y0 = mapFloor(y);
    const float a = fmin(x - x0, 0x1.fffffep-1f);
    const float b = fmin(y - y0, 0x1.fffffep-1f);
    const float ma = 1.0f - a;
    const float mb = 1.0f - b;
    const int i0 = clamp((int)x0, 0, width - 1);
    const int i1 = clamp((int)(x0 + 1.0f), 0, width - 1);
    const int r0 = clamp((int)y0, 0, height - 1) * width;
    const int r1 = clamp((int)(y0 + 1.0f), 0, height - 1) * width;
    return 0.0f + ma * mb * texels[r0 + i0] + a * mb * texels[r0 + i1] + ma * b * texels[r1 + i0] +
           a * b * texels[r1 + i1];
}

// The three channels through a curve of the given height. Called with the height as a literal
// for the curves the library makes (three rows, or one for all channels), the rows' coordinates
// and weights fold to constants, and only the pixel's own coordinate is left to work out.
__attribute__((always_inline)) static float4 gammaChannels(float4 input, global const float* texels, int width,
                                                           int height)
{
    const float w = (float)width;
    const float h = (float)height;
    // Input 0 reads the centre of the first texel, input 1 the centre of the last.
    const float lutScale = (w - 1.0f) / w;
    const float lutOffset = 0.5f / w;
    const float r = gammaFiltered(texels, width, height, input.x * lutScale + lutOffset, 0.5f / h);
    const float g = gammaFiltered(texels, width, height, input.y * lutScale + lutOffset, 1.5f / h);
    const float b = gammaFiltered(texels, width, height, input.z * lutScale + lutOffset, 2.5f / h);
    return clamp((float4)(r, g, b, 1.0f), 0.0f, 1.0f);
}

__attribute__((always_inline)) void gamma(float4 input, float4* output, global const float* lookup)
{
    const int width = (int)lookup[0];
    const int height = (int)lookup[1];
    global const float* texels = lookup + 4;
    if (height == 3) {
        *output = gammaChannels(input, texels, width, 3);
    } else if (height == 1) {
        *output = gammaChannels(input, texels, width, 1);
    } else {
        *output = gammaChannels(input, texels, width, height);
    }
}

// The eight-pixel form: every lane takes the one-pixel form's operations in its order (the same
// grouping, the same contractions, the settings-only terms worked out once), so each pixel gets
// the one-pixel form's bits; CPU devices run it in well under half the time.
__attribute__((always_inline)) static float8 gammaFiltered8(global const float* texels, int width, int height, float8 u,
                                                            float v)
{
#pragma OPENCL FP_CONTRACT OFF
    const mapTaps8 taps = mapTapsAt8(width, height, u, v);
    const int8 i0 = taps.i0;
    const int8 i1 = taps.i1;
    global const float* row0 = texels + taps.r0;
    global const float* row1 = texels + taps.r1;
    const float8 t00 = (float8)(row0[i0.s0], row0[i0.s1], row0[i0.s2], row0[i0.s3], row0[i0.s4], row0[i0.s5], row0[i0.s6], row0[i0.s7]);
    const float8 t01 = (float8)(row0[i1.s0], row0[i1.s1], row0[i1.s2], row0[i1.s3], row0[i1.s4], row0[i1.s5], row0[i1.s6], row0[i1.s7]);
    const float8 t10 = (float8)(row1[i0.s0], row1[i0.s1], row1[i0.s2], row1[i0.s3], row1[i0.s4], row1[i0.s5], row1[i0.s6], row1[i0.s7]);
    const float8 t11 = (float8)(row1[i1.s0], row1[i1.s1], row1[i1.s2], row1[i1.s3], row1[i1.s4], row1[i1.s5], row1[i1.s6], row1[i1.s7]);
    return 0.0f + taps.w00 * t00 + taps.w01 * t01 + taps.w10 * t10 + taps.w11 * t11;
}

__attribute__((always_inline)) static void gammaChannels8(pixels8 input, pixels8* output, global const float* texels,
                                                          int width, int height)
{
    const float w = (float)width;
    const float h = (float)height;
    const float lutScale = (w - 1.0f) / w;
    const float lutOffset = 0.5f / w;
    const float8 r = gammaFiltered8(texels, width, height, input.x * lutScale + lutOffset, 0.5f / h);
    const float8 g = gammaFiltered8(texels, width, height, input.y * lutScale + lutOffset, 1.5f / h);
    const float8 b = gammaFiltered8(texels, width, height, input.z * lutScale + lutOffset, 2.5f / h);
    output->x = clamp(r, 0.0f, 1.0f);
    output->y = clamp(g, 0.0f, 1.0f);
    output->z = clamp(b, 0.0f, 1.0f);
    output->w = 1.0f;
}

__attribute__((always_inline)) void gamma8(pixels8 input, pixels8* output, global const float* lookup)
{
    const int width = (int)lookup[0];
    const int height = (int)lookup[1];
    global const float* texels = lookup + 4;
    if (height == 3) {
        gammaChannels8(input, output, texels, width, 3);
    } else if (height == 1) {
        gammaChannels8(input, output, texels, width, 1);
    } else {
        gammaChannels8(input, output, texels, width, height);
    }
}
