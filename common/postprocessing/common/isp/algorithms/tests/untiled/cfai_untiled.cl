// The colour filter array interpolation kernels as they read every sample from an image and wrote
// images, kept to check the kernels over float buffers against.

// Colour filter array interpolation of a one-channel Bayer mosaic, green-blue over red-green:
// by (x mod 2, y mod 2) the sites are (0, 0) green, (1, 0) blue, (0, 1) red, (1, 1) green. The
// mosaic is split into a luminance estimate and a multiplexed chrominance, both are low-passed,
// the chrominance of every colour is interpolated at every pixel and the luminance added back, all
// in a gamma domain.

// The symmetric 5 x 5 kernels by offset shape: centre, (1, 0), (1, 1), (2, 0), (2, 1), (2, 2).
constant float oldCfaiLumaEstimate[6] = {0.875f, 0.09375f, -0.0625f, -0.03125f, 0.015625f, 0.0f};
constant float oldCfaiLowPassSharp[6] = {0.7873832534f,  0.1744433432f,   0.02052968353f,
                                      -0.1140323432f, -0.02472222684f, 0.0216579568f};
constant float oldCfaiLowPassMiddle[6] = {0.6353282144f,   0.1538846072f,   0.02631003583f,
                                       -0.06899035133f, -0.01476282114f, 0.009489296936f};
constant float oldCfaiLowPassSmooth[6] = {0.4010495282f,   0.1115251345f,   0.02563997994f,
                                       0.000286852431f, 0.006039956977f, 0.0002057371266f};

// The shape index of an offset of the 5 x 5 window.
int oldCfaiShape(int dx, int dy)
{
    const int a = max(abs(dx), abs(dy));
    const int b = min(abs(dx), abs(dy));
    return a == 0 ? 0 : (a == 1 ? 1 + b : 3 + b);
}

float oldCfaiRead(read_only image2d_t image, int x, int y)
{
    const sampler_t nearest = CLK_NORMALIZED_COORDS_FALSE | CLK_ADDRESS_CLAMP_TO_EDGE | CLK_FILTER_NEAREST;
    return read_imagef(image, nearest, (int2)(x, y)).x;
}

float4 oldCfaiRead4(read_only image2d_t image, int x, int y)
{
    const sampler_t nearest = CLK_NORMALIZED_COORDS_FALSE | CLK_ADDRESS_CLAMP_TO_EDGE | CLK_FILTER_NEAREST;
    return read_imagef(image, nearest, (int2)(x, y));
}

// A lookup of `size` entries sampled so that 0 hits the centre of the first entry and 1 the
// centre of the last, filtered linearly between them.
float oldCfaiLookup(read_only image1d_t lookup, int size, float value)
{
    const sampler_t linear = CLK_NORMALIZED_COORDS_TRUE | CLK_ADDRESS_CLAMP_TO_EDGE | CLK_FILTER_LINEAR;
    const float n = (float)size;
    return read_imagef(lookup, linear, value * (n - 1.0f) / n + 0.5f / n).x;
}

kernel void oldCfaiCalculateLumaLowPassFilter(write_only image1d_t coefficients, float strength)
{
    const int i = get_global_id(0);
    const int shape = oldCfaiShape(i % 5 - 2, i / 5 - 2);
    float value;
    if (strength == 0.5f) {
        value = oldCfaiLowPassMiddle[shape];
    } else if (strength < 0.5f) {
        value = (1.0f - 2.0f * strength) * oldCfaiLowPassSharp[shape] + 2.0f * strength * oldCfaiLowPassMiddle[shape];
    } else {
        value =
            (2.0f - 2.0f * strength) * oldCfaiLowPassMiddle[shape] + 2.0f * (strength - 0.5f) * oldCfaiLowPassSmooth[shape];
    }
    write_imagef(coefficients, i, (float4)(value, 0.0f, 0.0f, 0.0f));
}

kernel void oldCfaiCalculateGammaLut(write_only image1d_t gammaLut, write_only image1d_t inverseGammaLut, int size,
                                  float gamma)
{
    const int k = get_global_id(0);
    const float i = (float)k / (float)(size - 1);
    write_imagef(gammaLut, k, (float4)(pow(i, 1.0f / gamma), 0.0f, 0.0f, 0.0f));
    write_imagef(inverseGammaLut, k, (float4)(pow(i, gamma), 0.0f, 0.0f, 0.0f));
}

kernel void oldCfaiPreGamma(read_only image2d_t input, write_only image2d_t pre, read_only image1d_t gammaLut, int size)
{
    const int x = get_global_id(0);
    const int y = get_global_id(1);
    const float value = oldCfaiLookup(gammaLut, size, oldCfaiRead(input, x, y));
    write_imagef(pre, (int2)(x, y), (float4)(value, 0.0f, 0.0f, 0.0f));
}

// A luminance estimate of every site and the weights (west, north, east, south) of the four
// directions, each the inverse of the gradient across it.
kernel void oldCfaiLumaWeights(read_only image2d_t pre, write_only image2d_t luma, write_only image2d_t weights)
{
    const int x = get_global_id(0);
    const int y = get_global_id(1);
    // The 5 x 5 window, read once: both the estimate and the gradients come from it.
    float window[25];
    for (int dy = -2; dy <= 2; ++dy) {
        for (int dx = -2; dx <= 2; ++dx) {
            window[(dy + 2) * 5 + dx + 2] = oldCfaiRead(pre, x + dx, y + dy);
        }
    }
    float sum = 0.0f;
    for (int dy = -2; dy <= 2; ++dy) {
        for (int dx = -2; dx <= 2; ++dx) {
            sum += window[(dy + 2) * 5 + dx + 2] * oldCfaiLumaEstimate[oldCfaiShape(dx, dy)];
        }
    }
    write_imagef(luma, (int2)(x, y), (float4)(sum, 0.0f, 0.0f, 0.0f));

    const float c = window[12];
    const float w = window[10];
    const float e = window[14];
    const float n = window[2];
    const float s = window[22];
    const float horizontal = fabs(window[11] - window[13]);
    const float vertical = fabs(window[7] - window[17]);
    const float4 raw = (float4)(1.0f / (fabs(w - c) + horizontal + 0.0001f), 1.0f / (fabs(n - c) + vertical + 0.0001f),
                                1.0f / (fabs(c - e) + horizontal + 0.0001f), 1.0f / (fabs(c - s) + vertical + 0.0001f));
    write_imagef(weights, (int2)(x, y), raw / (raw.x + raw.y + raw.z + raw.w));
}

// Blue in the first channel, red in the second: the sample at its own site, the mean of the two
// neighbours that carry it at a green site, 0 at the other colour's site.
kernel void oldCfaiInterpBilinearRB(read_only image2d_t pre, write_only image2d_t colour)
{
    const int x = get_global_id(0);
    const int y = get_global_id(1);
    const int site = (x & 1) + 2 * (y & 1);
    const float c = oldCfaiRead(pre, x, y);
    const float across = 0.5f * (oldCfaiRead(pre, x - 1, y) + oldCfaiRead(pre, x + 1, y));
    const float along = 0.5f * (oldCfaiRead(pre, x, y - 1) + oldCfaiRead(pre, x, y + 1));
    float2 value;
    if (site == 0) {
        value = (float2)(across, along);
    } else if (site == 1) {
        value = (float2)(c, 0.0f);
    } else if (site == 2) {
        value = (float2)(0.0f, c);
    } else {
        value = (float2)(along, across);
    }
    value = clamp(value, 0.0f, 1.0f);
    write_imagef(colour, (int2)(x, y), (float4)(value.x, value.y, 0.0f, 0.0f));
}

// At a blue or red site the colour plus the weighted luminance-minus-colour of the four green
// neighbours; green sites keep their estimate.
kernel void oldCfaiInterpAdaptLuma(read_only image2d_t luma, write_only image2d_t adapted, read_only image2d_t colour,
                                read_only image2d_t weights)
{
    const int x = get_global_id(0);
    const int y = get_global_id(1);
    const int site = (x & 1) + 2 * (y & 1);
    float value = oldCfaiRead(luma, x, y);
    if (site == 1 || site == 2) {
        const int channel = site == 1 ? 0 : 1;
        const float4 w = oldCfaiRead4(weights, x, y);
        const int2 neighbours[4] = {(int2)(x - 1, y), (int2)(x, y - 1), (int2)(x + 1, y), (int2)(x, y + 1)};
        const float weight[4] = {w.x, w.y, w.z, w.w};
        const float4 here = oldCfaiRead4(colour, x, y);
        value = channel == 0 ? here.x : here.y;
        for (int k = 0; k < 4; ++k) {
            const float4 there = oldCfaiRead4(colour, neighbours[k].x, neighbours[k].y);
            const float colourThere = channel == 0 ? there.x : there.y;
            value += weight[k] * (oldCfaiRead(luma, neighbours[k].x, neighbours[k].y) - colourThere);
        }
    }
    write_imagef(adapted, (int2)(x, y), (float4)(value, 0.0f, 0.0f, 0.0f));
}

kernel void oldCfaiLumaLP(read_only image2d_t pre, read_only image2d_t adapted, read_only image1d_t coefficients,
                       write_only image2d_t lowPassed, write_only image2d_t chroma)
{
    // The 25 coefficients are the same for every pixel: one read per work-group.
    local float taps[25];
    if (get_local_id(0) == 0 && get_local_id(1) == 0) {
        const sampler_t nearest = CLK_NORMALIZED_COORDS_FALSE | CLK_ADDRESS_CLAMP_TO_EDGE | CLK_FILTER_NEAREST;
        for (int i = 0; i < 25; ++i) {
            taps[i] = read_imagef(coefficients, nearest, i).x;
        }
    }
    barrier(CLK_LOCAL_MEM_FENCE);
    const int x = get_global_id(0);
    const int y = get_global_id(1);
    float sum = 0.0f;
    for (int dy = -2; dy <= 2; ++dy) {
        for (int dx = -2; dx <= 2; ++dx) {
            sum += oldCfaiRead(adapted, x + dx, y + dy) * taps[(dy + 2) * 5 + dx + 2];
        }
    }
    sum = max(sum, 0.0f);
    write_imagef(lowPassed, (int2)(x, y), (float4)(sum, 0.0f, 0.0f, 0.0f));
    write_imagef(chroma, (int2)(x, y), (float4)(oldCfaiRead(pre, x, y) - sum, 0.0f, 0.0f, 0.0f));
}

// Each pair of same-colour samples two apart, weighted by how much each differs from the centre.
kernel void oldCfaiChromaLowPass(read_only image2d_t chroma, write_only image2d_t smoothed, float strength)
{
    const int x = get_global_id(0);
    const int y = get_global_id(1);
    const float c = oldCfaiRead(chroma, x, y);
    const float n = oldCfaiRead(chroma, x, y - 2);
    const float s = oldCfaiRead(chroma, x, y + 2);
    const float w = oldCfaiRead(chroma, x - 2, y);
    const float e = oldCfaiRead(chroma, x + 2, y);
    const float nw = oldCfaiRead(chroma, x - 2, y - 2);
    const float ne = oldCfaiRead(chroma, x + 2, y - 2);
    const float sw = oldCfaiRead(chroma, x - 2, y + 2);
    const float se = oldCfaiRead(chroma, x + 2, y + 2);
    const float a = 0.5f + fabs(n - c) - fabs(s - c);
    const float b = 0.5f + fabs(e - c) - fabs(w - c);
    const float p = 0.5f + fabs(nw - c) - fabs(se - c);
    const float q = 0.5f + fabs(ne - c) - fabs(sw - c);
    const float filtered =
        (a * n + (1.0f - a) * s + b * e + (1.0f - b) * w + p * nw + (1.0f - p) * se + q * sw + (1.0f - q) * ne) * 0.25f;
    const float value = (1.0f - strength) * c + strength * filtered;
    write_imagef(smoothed, (int2)(x, y), (float4)(value, 0.0f, 0.0f, 0.0f));
}

kernel void oldCfaiChromaLuma2Rgb(read_only image2d_t smoothed, read_only image2d_t lowPassed, write_only image2d_t output,
                               read_only image1d_t inverseGammaLut, int size, int applyInverseGamma)
{
    const int x = get_global_id(0);
    const int y = get_global_id(1);
    const float centre = oldCfaiRead(smoothed, x, y);
    const float ver = 0.5f * (oldCfaiRead(smoothed, x, y - 1) + oldCfaiRead(smoothed, x, y + 1));
    const float hor = 0.5f * (oldCfaiRead(smoothed, x - 1, y) + oldCfaiRead(smoothed, x + 1, y));
    const float upperLeft = oldCfaiRead(smoothed, x - 1, y - 1);
    const float lowerRight = oldCfaiRead(smoothed, x + 1, y + 1);
    const float upperRight = oldCfaiRead(smoothed, x + 1, y - 1);
    const float lowerLeft = oldCfaiRead(smoothed, x - 1, y + 1);
    const float d1 = 0.5f * (upperLeft + lowerRight);
    const float d2 = 0.5f * (upperRight + lowerLeft);
    const float g1 = fabs(upperLeft - lowerRight);
    const float g2 = fabs(upperRight - lowerLeft);
    const float dia = g1 < g2 ? d1 : (g1 > g2 ? d2 : 0.5f * (d1 + d2));

    // Chroma of red, blue, the green of (0, 0) sites and the green of (1, 1) sites.
    const int site = (x & 1) + 2 * (y & 1);
    float4 chroma;
    if (site == 0) {
        chroma = (float4)(ver, hor, centre, dia);
    } else if (site == 1) {
        chroma = (float4)(dia, centre, hor, ver);
    } else if (site == 2) {
        chroma = (float4)(centre, dia, ver, hor);
    } else {
        chroma = (float4)(hor, ver, dia, centre);
    }
    const float luma = oldCfaiRead(lowPassed, x, y);
    float3 rgb = clamp((float3)(chroma.x, 0.5f * (chroma.z + chroma.w), chroma.y) + luma, 0.0f, 1.0f);
    if (applyInverseGamma != 0) {
        rgb = (float3)(oldCfaiLookup(inverseGammaLut, size, rgb.x), oldCfaiLookup(inverseGammaLut, size, rgb.y),
                       oldCfaiLookup(inverseGammaLut, size, rgb.z));
    }
    write_imagef(output, (int2)(x, y), (float4)(rgb, 1.0f));
}

// The buffer forms of the pre-gamma and output kernels as they ran in one pass, with floor() and
// the lookups side by side, kept to check the passes split by barriers against over samples of
// any value (the image forms above filter far-out samples differently).
float onePassCfaiFiltered(global const float* table, int size, float t)
{
#pragma OPENCL FP_CONTRACT OFF
    const float u = t * (float)size - 0.5f;
    const float below = floor(u);
    const float a = fmin(u - below, 0x1.fffffep-1f);
    const int i0 = clamp((int)below, 0, size - 1);
    const int i1 = clamp((int)below + 1, 0, size - 1);
    return (1.0f - a) * table[i0] + a * table[i1];
}

float onePassCfaiLookup(global const float* lookup, int size, float value)
{
    const float n = (float)size;
    return onePassCfaiFiltered(lookup, size, value * (n - 1.0f) / n + 0.5f / n);
}

kernel void onePassCfaiPreGamma(read_only image2d_t input, global float* pre, global const float* gammaLut, int size)
{
    const int x = get_global_id(0);
    const int y = get_global_id(1);
    pre[y * (int)get_global_size(0) + x] = onePassCfaiLookup(gammaLut, size, oldCfaiRead(input, x, y));
}
kernel void onePassCfaiChromaLuma2Rgb(global const float* smoothed, global const float* lowPassed, write_only image2d_t output,
                               global const float* inverseGammaLut, int size, int applyInverseGamma)
{
    const int x = get_global_id(0);
    const int y = get_global_id(1);
    int rows[5];
    int columns[5];
    cfaiWindow(x, y, rows, columns);
    const float centre = smoothed[rows[2] + columns[2]];
    const float ver = 0.5f * (smoothed[rows[1] + columns[2]] + smoothed[rows[3] + columns[2]]);
    const float hor = 0.5f * (smoothed[rows[2] + columns[1]] + smoothed[rows[2] + columns[3]]);
    const float upperLeft = smoothed[rows[1] + columns[1]];
    const float lowerRight = smoothed[rows[3] + columns[3]];
    const float upperRight = smoothed[rows[1] + columns[3]];
    const float lowerLeft = smoothed[rows[3] + columns[1]];
    const float d1 = 0.5f * (upperLeft + lowerRight);
    const float d2 = 0.5f * (upperRight + lowerLeft);
    const float g1 = fabs(upperLeft - lowerRight);
    const float g2 = fabs(upperRight - lowerLeft);
    const float dia = g1 < g2 ? d1 : (g1 > g2 ? d2 : 0.5f * (d1 + d2));

    // Chroma of red, blue, the green of (0, 0) sites and the green of (1, 1) sites, by site
    // (x mod 2, y mod 2): (0, 0) (ver, hor, centre, dia), (1, 0) (dia, centre, hor, ver),
    // (0, 1) (centre, dia, ver, hor), (1, 1) (hor, ver, dia, centre); chosen by selects.
    const float4 evenRow = (x & 1) == 0 ? (float4)(ver, hor, centre, dia) : (float4)(dia, centre, hor, ver);
    const float4 oddRow = (x & 1) == 0 ? (float4)(centre, dia, ver, hor) : (float4)(hor, ver, dia, centre);
    const float4 chroma = (y & 1) == 0 ? evenRow : oddRow;
    const float luma = lowPassed[rows[2] + columns[2]];
    float3 rgb = clamp((float3)(chroma.x, 0.5f * (chroma.z + chroma.w), chroma.y) + luma, 0.0f, 1.0f);
    if (applyInverseGamma != 0) {
        rgb = (float3)(onePassCfaiLookup(inverseGammaLut, size, rgb.x), onePassCfaiLookup(inverseGammaLut, size, rgb.y),
                       onePassCfaiLookup(inverseGammaLut, size, rgb.z));
    }
    write_imagef(output, (int2)(x, y), (float4)(rgb, 1.0f));
}
