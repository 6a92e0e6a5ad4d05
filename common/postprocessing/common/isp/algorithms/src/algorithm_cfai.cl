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

// floor(u) from selects and a truncation, which a CPU device's work-item loops vectorise (its own
// floor branches per item). Exact below 2^23, where every float is whole from 2^23 on; u is never
// -0, so the sign of a zero cannot differ.
float cfaiFloor(float u)
{
    const float truncated = (float)(int)u;
    const float below = truncated > u ? truncated - 1.0f : truncated;
    return fabs(u) < 0x1p23f ? below : u;
}

// A table of `size` floats at the normalised coordinate t, filtered linearly with clamp-to-edge
// addressing the way a filtered read of a one-channel float image computes it (entry centres at
// (i + 0.5) / size); unfused, so that it gives the image read's bits.
float cfaiFiltered(global const float* table, int size, float t)
{
#pragma OPENCL FP_CONTRACT OFF
    const float u = t * (float)size - 0.5f;
    const float below = cfaiFloor(u);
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

// The intermediates are float buffers of the launch's size, one plane of rows per channel, and
// the tables are float buffers too: on CPU devices a buffer load costs a fraction of an image
// read, and the work items of a row run as vectors. Samples are read and written a float at a
// time (a pixel's channels side by side are merged into vector stores that keep the work-item
// loops scalar). Samples outside take the nearest edge sample, as a clamp-to-edge image read does;
// a window's clamped rows and columns are worked out once and each sample is a row offset plus a
// column.

// The row offsets (`rows[d + 2]` = the row of y + d, clamped, times the width) and the clamped
// columns of x + d, for d in -2..2. A negative offset can only leave the image at its start and a
// positive one at its end, so each is clamped on its one side: the same rows and columns as a
// clamp on both, in a form the device's work-item loops vectorise.
void cfaiWindow(int x, int y, int* rows, int* columns)
{
    const int width = get_global_size(0);
    const int height = get_global_size(1);
    rows[0] = max(y - 2, 0) * width;
    rows[1] = max(y - 1, 0) * width;
    rows[2] = y * width;
    rows[3] = min(y + 1, height - 1) * width;
    rows[4] = min(y + 2, height - 1) * width;
    columns[0] = max(x - 2, 0);
    columns[1] = max(x - 1, 0);
    columns[2] = x;
    columns[3] = min(x + 1, width - 1);
    columns[4] = min(x + 2, width - 1);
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

// The image reads are calls on a CPU device, which keep a work-item loop scalar: a barrier splits
// the reads from the arithmetic, so that the lookups of a row run as vectors.
kernel void cfaiPreGamma(read_only image2d_t input, global float* pre, global const float* gammaLut, int size)
{
    const int x = get_global_id(0);
    const int y = get_global_id(1);
    const float sample = cfaiRead(input, x, y);
    barrier(CLK_LOCAL_MEM_FENCE);
    pre[y * (int)get_global_size(0) + x] = cfaiLookup(gammaLut, size, sample);
}

// A luminance estimate of every site and the weights (west, north, east, south) of the four
// directions, each the inverse of the gradient across it.
kernel void cfaiLumaWeights(global const float* pre, global float* luma, global float* weights)
{
    int rows[5];
    int columns[5];
    cfaiWindow(get_global_id(0), get_global_id(1), rows, columns);
    // The 5 x 5 window, read once: both the estimate and the gradients come from it. Unrolled, so
    // that every offset and coefficient is a constant.
    float window[25];
#pragma unroll
    for (int dy = -2; dy <= 2; ++dy) {
#pragma unroll
        for (int dx = -2; dx <= 2; ++dx) {
            window[(dy + 2) * 5 + dx + 2] = pre[rows[dy + 2] + columns[dx + 2]];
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
    const int at = rows[2] + columns[2];
    luma[at] = sum;

    const float c = window[12];
    const float w = window[10];
    const float e = window[14];
    const float n = window[2];
    const float s = window[22];
    const float horizontal = fabs(window[11] - window[13]);
    const float vertical = fabs(window[7] - window[17]);
    const float west = 1.0f / (fabs(w - c) + horizontal + 0.0001f);
    const float north = 1.0f / (fabs(n - c) + vertical + 0.0001f);
    const float east = 1.0f / (fabs(c - e) + horizontal + 0.0001f);
    const float south = 1.0f / (fabs(c - s) + vertical + 0.0001f);
    const float total = west + north + east + south;
    const int plane = get_global_size(0) * get_global_size(1);
    weights[at] = west / total;
    weights[plane + at] = north / total;
    weights[2 * plane + at] = east / total;
    weights[3 * plane + at] = south / total;
}

// Blue in the first channel, red in the second: the sample at its own site, the mean of the two
// neighbours that carry it at a green site, 0 at the other colour's site.
kernel void cfaiInterpBilinearRB(global const float* pre, global float* colour)
{
    const int x = get_global_id(0);
    const int y = get_global_id(1);
    int rows[5];
    int columns[5];
    cfaiWindow(x, y, rows, columns);
    const int at = rows[2] + columns[2];
    const float c = pre[at];
    const float across = 0.5f * (pre[rows[2] + columns[1]] + pre[rows[2] + columns[3]]);
    const float along = 0.5f * (pre[rows[1] + columns[2]] + pre[rows[3] + columns[2]]);
    // Selects rather than branches by site, so that the row runs as vectors.
    const bool green = ((x ^ y) & 1) == 0;
    const bool evenRow = (y & 1) == 0;
    const bool blue = (x & 1) != 0;
    const float first = green ? (evenRow ? across : along) : (blue ? c : 0.0f);
    const float second = green ? (evenRow ? along : across) : (blue ? 0.0f : c);
    colour[at] = clamp(first, 0.0f, 1.0f);
    colour[get_global_size(0) * get_global_size(1) + at] = clamp(second, 0.0f, 1.0f);
}

// At a blue or red site the colour plus the weighted luminance-minus-colour of the four green
// neighbours; green sites keep their estimate.
kernel void cfaiInterpAdaptLuma(global const float* luma, global float* adapted, global const float* colour,
                                global const float* weights)
{
    const int x = get_global_id(0);
    const int y = get_global_id(1);
    int rows[5];
    int columns[5];
    cfaiWindow(x, y, rows, columns);
    const int at = rows[2] + columns[2];
    float value = luma[at];
    if (((x ^ y) & 1) != 0) {
        // Blue sites (odd x) take the first colour channel, red sites the second.
        const int plane = get_global_size(0) * get_global_size(1);
        global const float* channel = colour + ((x & 1) != 0 ? 0 : plane);
        // West, north, east, south.
        const int neighbours[4] = {rows[2] + columns[1], rows[1] + columns[2], rows[2] + columns[3],
                                   rows[3] + columns[2]};
        value = channel[at];
#pragma unroll
        for (int k = 0; k < 4; ++k) {
            value += weights[k * plane + at] * (luma[neighbours[k]] - channel[neighbours[k]]);
        }
    }
    adapted[at] = value;
}

kernel void cfaiLumaLP(global const float* pre, global const float* adapted, global const float* coefficients,
                       global float* lowPassed, global float* chroma)
{
    int rows[5];
    int columns[5];
    cfaiWindow(get_global_id(0), get_global_id(1), rows, columns);
    float sum = 0.0f;
#pragma unroll
    for (int dy = -2; dy <= 2; ++dy) {
#pragma unroll
        for (int dx = -2; dx <= 2; ++dx) {
            sum += adapted[rows[dy + 2] + columns[dx + 2]] * coefficients[(dy + 2) * 5 + dx + 2];
        }
    }
    sum = max(sum, 0.0f);
    const int at = rows[2] + columns[2];
    lowPassed[at] = sum;
    chroma[at] = pre[at] - sum;
}

// Each pair of same-colour samples two apart, weighted by how much each differs from the centre.
kernel void cfaiChromaLowPass(global const float* chroma, global float* smoothed, float strength)
{
    int rows[5];
    int columns[5];
    cfaiWindow(get_global_id(0), get_global_id(1), rows, columns);
    const float c = chroma[rows[2] + columns[2]];
    const float n = chroma[rows[0] + columns[2]];
    const float s = chroma[rows[4] + columns[2]];
    const float w = chroma[rows[2] + columns[0]];
    const float e = chroma[rows[2] + columns[4]];
    const float nw = chroma[rows[0] + columns[0]];
    const float ne = chroma[rows[0] + columns[4]];
    const float sw = chroma[rows[4] + columns[0]];
    const float se = chroma[rows[4] + columns[4]];
    const float a = 0.5f + fabs(n - c) - fabs(s - c);
    const float b = 0.5f + fabs(e - c) - fabs(w - c);
    const float p = 0.5f + fabs(nw - c) - fabs(se - c);
    const float q = 0.5f + fabs(ne - c) - fabs(sw - c);
    const float filtered =
        (a * n + (1.0f - a) * s + b * e + (1.0f - b) * w + p * nw + (1.0f - p) * se + q * sw + (1.0f - q) * ne) * 0.25f;
    smoothed[rows[2] + columns[2]] = (1.0f - strength) * c + strength * filtered;
}

kernel void cfaiChromaLuma2Rgb(global const float* smoothed, global const float* lowPassed, write_only image2d_t output,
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
    // Both gradients are only compared, and the larger of a difference and its negation is its
    // magnitude: written in two forms, the compiler does not pair them into a short vector, which
    // would keep the work-item loop scalar. Every candidate is worked out, so that the choice is
    // a select rather than a branch.
    const float g1 = fmax(upperLeft - lowerRight, lowerRight - upperLeft);
    const float g2 = fabs(upperRight - lowerLeft);
    const float mean = 0.5f * (d1 + d2);
    const float dia = g1 < g2 ? d1 : (g1 > g2 ? d2 : mean);

    // Chroma of red, blue, the green of (0, 0) sites and the green of (1, 1) sites, by site
    // (x mod 2, y mod 2): (0, 0) (ver, hor, centre, dia), (1, 0) (dia, centre, hor, ver),
    // (0, 1) (centre, dia, ver, hor), (1, 1) (hor, ver, dia, centre); chosen by selects. All of it
    // in scalars: a vector value in a work item keeps a CPU device's work-item loop scalar.
    const bool evenX = (x & 1) == 0;
    const bool evenY = (y & 1) == 0;
    const float red = evenY ? (evenX ? ver : dia) : (evenX ? centre : hor);
    const float blue = evenY ? (evenX ? hor : centre) : (evenX ? dia : ver);
    const float green0 = evenY ? (evenX ? centre : hor) : (evenX ? ver : dia);
    const float green1 = evenY ? (evenX ? dia : ver) : (evenX ? hor : centre);
    const float luma = lowPassed[rows[2] + columns[2]];
    const float r = clamp(red + luma, 0.0f, 1.0f);
    const float g = clamp(0.5f * (green0 + green1) + luma, 0.0f, 1.0f);
    const float b = clamp(blue + luma, 0.0f, 1.0f);
    // A CPU device runs the work items between two barriers as one loop, vectorised along the row
    // where the loop holds no call and no vector value. The image write is a call, and three
    // lookups side by side would be merged into short vectors: each lookup and the write get a
    // loop of their own.
    const bool linear = applyInverseGamma != 0;
    barrier(CLK_LOCAL_MEM_FENCE);
    const float outR = linear ? cfaiLookup(inverseGammaLut, size, r) : r;
    barrier(CLK_LOCAL_MEM_FENCE);
    const float outG = linear ? cfaiLookup(inverseGammaLut, size, g) : g;
    barrier(CLK_LOCAL_MEM_FENCE);
    const float outB = linear ? cfaiLookup(inverseGammaLut, size, b) : b;
    barrier(CLK_LOCAL_MEM_FENCE);
    write_imagef(output, (int2)(x, y), (float4)(outR, outG, outB, 1.0f));
}
