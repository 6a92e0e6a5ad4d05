// Colour filter array interpolation of a one-channel Bayer mosaic, green-blue over red-green:
// by (x mod 2, y mod 2) the sites are (0, 0) green, (1, 0) blue, (0, 1) red, (1, 1) green. The
// mosaic is split into a luminance estimate and a multiplexed chrominance, both are low-passed,
// the chrominance of every colour is interpolated at every pixel and the luminance added back, all
// in a gamma domain.

// The symmetric 5 x 5 kernels by offset shape: centre, (1, 0), (1, 1), (2, 0), (2, 1), (2, 2).
constant float cfaiLumaEstimate[6] = {0.875f, 0.09375f, -0.0625f, -0.03125f, 0.015625f, 0.0f};
constant float cfaiLowPassSharp[6] = {0.7873832534f,  0.1744433432f,   0.02052968353f,
                                      -0.1140323432f, -0.02472222684f, 0.0216579568f};
constant float cfaiLowPassMiddle[6] = {0.6353282144f,   0.1538846072f,   0.02631003583f,
                                       -0.06899035133f, -0.01476282114f, 0.009489296936f};
constant float cfaiLowPassSmooth[6] = {0.4010495282f,   0.1115251345f,   0.02563997994f,
                                       0.000286852431f, 0.006039956977f, 0.0002057371266f};

// The shape index of an offset of the 5 x 5 window.
int cfaiShape(int dx, int dy)
{
    const int a = max(abs(dx), abs(dy));
    const int b = min(abs(dx), abs(dy));
    return a == 0 ? 0 : (a == 1 ? 1 + b : 3 + b);
}

float cfaiRead(read_only image2d_t image, int x, int y)
{
    const sampler_t nearest = CLK_NORMALIZED_COORDS_FALSE | CLK_ADDRESS_CLAMP_TO_EDGE | CLK_FILTER_NEAREST;
    return read_imagef(image, nearest, (int2)(x, y)).x;
}

// A table of `size` floats at the normalised coordinate t, filtered linearly with clamp-to-edge
// addressing the way a filtered read of a one-channel float image computes it (entry centres at
// (i + 0.5) / size); unfused, so that it gives the image read's bits.
float cfaiFiltered(global const float* table, int size, float t)
{
#pragma OPENCL FP_CONTRACT OFF
    const float u = t * (float)size - 0.5f;
    const float below = floor(u);
    const float a = fmin(u - below, 0x1.fffffep-1f);
    const int i0 = clamp((int)below, 0, size - 1);
    const int i1 = clamp((int)below + 1, 0, size - 1);
    return (1.0f - a) * table[i0] + a * table[i1];
}

// A lookup of `size` entries sampled so that 0 hits the centre of the first entry and 1 the
// centre of the last, filtered linearly between them.
float cfaiLookup(global const float* lookup, int size, float value)
{
    const float n = (float)size;
    return cfaiFiltered(lookup, size, value * (n - 1.0f) / n + 0.5f / n);
}

// The intermediates are float buffers of the launch's size, one to four floats a pixel, row after
// row, and the tables float buffers too: on CPU devices a buffer load costs a fraction of an image read and vectorises across the
// work-items of a row, so the neighbourhood kernels read them directly. Samples outside take the
// nearest edge sample, as a clamp-to-edge image read does.
int cfaiIndex(int x, int y)
{
    const int width = get_global_size(0);
    const int height = get_global_size(1);
    return clamp(y, 0, height - 1) * width + clamp(x, 0, width - 1);
}

float cfaiAt(global const float* plane, int x, int y)
{
    return plane[cfaiIndex(x, y)];
}

// The work item's sample at (dx, dy).
float cfaiTap(global const float* plane, int dx, int dy)
{
    return cfaiAt(plane, get_global_id(0) + dx, get_global_id(1) + dy);
}

// Blue (0) or red (1) of a colour pixel.
float cfaiChannel(float2 colour, int channel)
{
    return channel == 0 ? colour.x : colour.y;
}

kernel void cfaiCalculateLumaLowPassFilter(global float* coefficients, float strength)
{
    const int i = get_global_id(0);
    const int shape = cfaiShape(i % 5 - 2, i / 5 - 2);
    float value;
    if (strength == 0.5f) {
        value = cfaiLowPassMiddle[shape];
    } else if (strength < 0.5f) {
        value = (1.0f - 2.0f * strength) * cfaiLowPassSharp[shape] + 2.0f * strength * cfaiLowPassMiddle[shape];
    } else {
        value =
            (2.0f - 2.0f * strength) * cfaiLowPassMiddle[shape] + 2.0f * (strength - 0.5f) * cfaiLowPassSmooth[shape];
    }
    coefficients[i] = value;
}

kernel void cfaiCalculateGammaLut(global float* gammaLut, global float* inverseGammaLut, int size, float gamma)
{
    const int k = get_global_id(0);
    const float i = (float)k / (float)(size - 1);
    gammaLut[k] = pow(i, 1.0f / gamma);
    inverseGammaLut[k] = pow(i, gamma);
}

kernel void cfaiPreGamma(read_only image2d_t input, global float* pre, global const float* gammaLut, int size)
{
    const int x = get_global_id(0);
    const int y = get_global_id(1);
    pre[cfaiIndex(x, y)] = cfaiLookup(gammaLut, size, cfaiRead(input, x, y));
}

// A luminance estimate of every site and the weights (west, north, east, south) of the four
// directions, each the inverse of the gradient across it.
kernel void cfaiLumaWeights(global const float* pre, global float* luma, global float4* weights)
{
    const int x = get_global_id(0);
    const int y = get_global_id(1);
    // The 5 x 5 window, read once: both the estimate and the gradients come from it.
    float window[25];
    // Unrolled, so that every offset and coefficient is a constant and the work-items of a row
    // vectorise.
#pragma unroll
    for (int dy = -2; dy <= 2; ++dy) {
#pragma unroll
        for (int dx = -2; dx <= 2; ++dx) {
            window[(dy + 2) * 5 + dx + 2] = cfaiAt(pre, x + dx, y + dy);
        }
    }
    float sum = 0.0f;
#pragma unroll
    for (int dy = -2; dy <= 2; ++dy) {
#pragma unroll
        for (int dx = -2; dx <= 2; ++dx) {
            sum += window[(dy + 2) * 5 + dx + 2] * cfaiLumaEstimate[cfaiShape(dx, dy)];
        }
    }
    const int at = cfaiIndex(x, y);
    luma[at] = sum;

    const float c = window[12];
    const float w = window[10];
    const float e = window[14];
    const float n = window[2];
    const float s = window[22];
    const float horizontal = fabs(window[11] - window[13]);
    const float vertical = fabs(window[7] - window[17]);
    const float4 raw = (float4)(1.0f / (fabs(w - c) + horizontal + 0.0001f), 1.0f / (fabs(n - c) + vertical + 0.0001f),
                                1.0f / (fabs(c - e) + horizontal + 0.0001f), 1.0f / (fabs(c - s) + vertical + 0.0001f));
    weights[at] = raw / (raw.x + raw.y + raw.z + raw.w);
}

// Blue in the first channel, red in the second: the sample at its own site, the mean of the two
// neighbours that carry it at a green site, 0 at the other colour's site.
kernel void cfaiInterpBilinearRB(global const float* pre, global float2* colour)
{
    const int x = get_global_id(0);
    const int y = get_global_id(1);
    const int site = (x & 1) + 2 * (y & 1);
    const float c = cfaiTap(pre, 0, 0);
    const float across = 0.5f * (cfaiTap(pre, -1, 0) + cfaiTap(pre, 1, 0));
    const float along = 0.5f * (cfaiTap(pre, 0, -1) + cfaiTap(pre, 0, 1));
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
    colour[cfaiIndex(x, y)] = clamp(value, 0.0f, 1.0f);
}

// At a blue or red site the colour plus the weighted luminance-minus-colour of the four green
// neighbours; green sites keep their estimate.
kernel void cfaiInterpAdaptLuma(global const float* luma, global float* adapted, global const float2* colour,
                                global const float4* weights)
{
    const int x = get_global_id(0);
    const int y = get_global_id(1);
    const int site = (x & 1) + 2 * (y & 1);
    const int at = cfaiIndex(x, y);
    float value = luma[at];
    if (site == 1 || site == 2) {
        const int channel = site == 1 ? 0 : 1;
        const float4 w = weights[at];
        const int2 neighbours[4] = {(int2)(-1, 0), (int2)(0, -1), (int2)(1, 0), (int2)(0, 1)};
        const float weight[4] = {w.x, w.y, w.z, w.w};
        value = cfaiChannel(colour[at], channel);
        for (int k = 0; k < 4; ++k) {
            const int there = cfaiIndex(x + neighbours[k].x, y + neighbours[k].y);
            value += weight[k] * (luma[there] - cfaiChannel(colour[there], channel));
        }
    }
    adapted[at] = value;
}

kernel void cfaiLumaLP(global const float* pre, global const float* adapted, global const float* coefficients,
                       global float* lowPassed, global float* chroma)
{
    const int x = get_global_id(0);
    const int y = get_global_id(1);
    float sum = 0.0f;
#pragma unroll
    for (int dy = -2; dy <= 2; ++dy) {
#pragma unroll
        for (int dx = -2; dx <= 2; ++dx) {
            sum += cfaiAt(adapted, x + dx, y + dy) * coefficients[(dy + 2) * 5 + dx + 2];
        }
    }
    sum = max(sum, 0.0f);
    const int at = cfaiIndex(x, y);
    lowPassed[at] = sum;
    chroma[at] = pre[at] - sum;
}

// Each pair of same-colour samples two apart, weighted by how much each differs from the centre.
kernel void cfaiChromaLowPass(global const float* chroma, global float* smoothed, float strength)
{
    const float c = cfaiTap(chroma, 0, 0);
    const float n = cfaiTap(chroma, 0, -2);
    const float s = cfaiTap(chroma, 0, 2);
    const float w = cfaiTap(chroma, -2, 0);
    const float e = cfaiTap(chroma, 2, 0);
    const float nw = cfaiTap(chroma, -2, -2);
    const float ne = cfaiTap(chroma, 2, -2);
    const float sw = cfaiTap(chroma, -2, 2);
    const float se = cfaiTap(chroma, 2, 2);
    const float a = 0.5f + fabs(n - c) - fabs(s - c);
    const float b = 0.5f + fabs(e - c) - fabs(w - c);
    const float p = 0.5f + fabs(nw - c) - fabs(se - c);
    const float q = 0.5f + fabs(ne - c) - fabs(sw - c);
    const float filtered =
        (a * n + (1.0f - a) * s + b * e + (1.0f - b) * w + p * nw + (1.0f - p) * se + q * sw + (1.0f - q) * ne) * 0.25f;
    smoothed[cfaiIndex(get_global_id(0), get_global_id(1))] = (1.0f - strength) * c + strength * filtered;
}

kernel void cfaiChromaLuma2Rgb(global const float* smoothed, global const float* lowPassed, write_only image2d_t output,
                               global const float* inverseGammaLut, int size, int applyInverseGamma)
{
    const int x = get_global_id(0);
    const int y = get_global_id(1);
    const float centre = cfaiTap(smoothed, 0, 0);
    const float ver = 0.5f * (cfaiTap(smoothed, 0, -1) + cfaiTap(smoothed, 0, 1));
    const float hor = 0.5f * (cfaiTap(smoothed, -1, 0) + cfaiTap(smoothed, 1, 0));
    const float upperLeft = cfaiTap(smoothed, -1, -1);
    const float lowerRight = cfaiTap(smoothed, 1, 1);
    const float upperRight = cfaiTap(smoothed, 1, -1);
    const float lowerLeft = cfaiTap(smoothed, -1, 1);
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
    const float luma = lowPassed[cfaiIndex(x, y)];
    float3 rgb = clamp((float3)(chroma.x, 0.5f * (chroma.z + chroma.w), chroma.y) + luma, 0.0f, 1.0f);
    if (applyInverseGamma != 0) {
        rgb = (float3)(cfaiLookup(inverseGammaLut, size, rgb.x), cfaiLookup(inverseGammaLut, size, rgb.y),
                       cfaiLookup(inverseGammaLut, size, rgb.z));
    }
    write_imagef(output, (int2)(x, y), (float4)(rgb, 1.0f));
}
