// The scaling kernels as they read every tap and weight per pixel, kept to check the tiled kernels
// against.

// Resizing with bilinear sampling or a Lanczos filter (a = 3) read from a small table. The first
// and last output pixels of a row land on the centres of the first and last input pixels.
#ifndef M_PI
#define M_PI 3.141592654
#endif

float oldScalerLanczosKernel(float x, float a)
{
    if (x == 0.0f) {
        return 1.0f;
    }
    if (fabs(x) >= a) {
        return 0.0f;
    }
    const float px = (float)M_PI * x;
    return a * sin(px) * sin(px / a) / (px * px);
}

// Texel i holds the filter at distance i / (texels - 1) x kernelSize, so the table covers the
// kernel's whole reach.
kernel void oldScalerCalculateLanczosKernel(write_only image1d_t lut, float a, int kernelSize)
{
    const int i = get_global_id(0);
    const float distance = (float)i / (float)(get_image_width(lut) - 1) * (float)kernelSize;
    write_imagef(lut, i, (float4)(oldScalerLanczosKernel(distance, a), 0.0f, 0.0f, 0.0f));
}

// A single output column or row divides by one, so it samples the first input pixel.
static float2 oldScalerSourcePosition(int2 outputSize, int2 inputSize)
{
    const float2 last = (float2)(max(outputSize.x - 1, 1), max(outputSize.y - 1, 1));
    const float2 input = (float2)(inputSize.x, inputSize.y);
    const float2 position = (float2)(get_global_id(0), get_global_id(1));
    return (position / last * (input - 1.0f) + 0.5f) / input;
}

kernel void oldScaleBilinear(read_only image2d_t input, write_only image2d_t output)
{
    const sampler_t linear = CLK_NORMALIZED_COORDS_TRUE | CLK_FILTER_LINEAR | CLK_ADDRESS_CLAMP_TO_EDGE;
    const float2 position = oldScalerSourcePosition(get_image_dim(output), get_image_dim(input));
    write_imagef(output, (int2)(get_global_id(0), get_global_id(1)), read_imagef(input, linear, position));
}

static float oldScalerLanczosWeight(read_only image1d_t lanczosLut, float distance, float scale, float offset)
{
    const sampler_t table = CLK_NORMALIZED_COORDS_TRUE | CLK_FILTER_LINEAR | CLK_ADDRESS_CLAMP_TO_EDGE;
    return read_imagef(lanczosLut, table, fabs(distance) * scale + offset).x;
}

// Column weights kept per work item up to this many taps per row; wider kernels (reductions
// beyond a tenth) read the table again for every row.
#define OLD_SCALER_CACHED_TAPS 32

// 2K x 2K taps around the source position; a tap's weight is a column weight times a row weight,
// so each row is summed with the column weights first, and taps that weigh nothing (beyond three
// input pixels) are not read.
kernel void oldScaleLanczos(read_only image2d_t input, write_only image2d_t output, read_only image1d_t lanczosLut,
                         int lutSize, int kernelSize)
{
    const int2 inputSize = get_image_dim(input);
    const float2 position =
        oldScalerSourcePosition(get_image_dim(output), inputSize) * (float2)(inputSize.x, inputSize.y) - 0.5f;
    const int2 base = convert_int2_rtz(position) - kernelSize + 1;
    const float scale = (float)(lutSize - 1) / ((float)kernelSize * (float)lutSize);
    const float offset = 0.5f / (float)lutSize;
    const int taps = 2 * kernelSize;
    // Taps outside the image take its edge pixels; the coordinates are clamped here so that the
    // reads need no sampler.
    float columnWeights[OLD_SCALER_CACHED_TAPS];
    float columnTotal = 0.0f;
    for (int i = 0; i < taps; ++i) {
        const float weight = oldScalerLanczosWeight(lanczosLut, position.x - (float)(base.x + i), scale, offset);
        if (i < OLD_SCALER_CACHED_TAPS) {
            columnWeights[i] = weight;
        }
        columnTotal += weight;
    }
    float4 sum = (float4)(0.0f);
    float rowTotal = 0.0f;
    for (int j = 0; j < taps; ++j) {
        const int y = base.y + j;
        const float rowWeight = oldScalerLanczosWeight(lanczosLut, position.y - (float)y, scale, offset);
        const int sourceY = clamp(y, 0, inputSize.y - 1);
        if (rowWeight == 0.0f) {
            continue;
        }
        float4 row = (float4)(0.0f);
        for (int i = 0; i < taps; ++i) {
            const int x = base.x + i;
            const float columnWeight = i < OLD_SCALER_CACHED_TAPS
                                           ? columnWeights[i]
                                           : oldScalerLanczosWeight(lanczosLut, position.x - (float)x, scale, offset);
            if (columnWeight != 0.0f) {
                row += columnWeight * read_imagef(input, (int2)(clamp(x, 0, inputSize.x - 1), sourceY));
            }
        }
        sum += rowWeight * row;
        rowTotal += rowWeight;
    }
    const float4 value = sum / (columnTotal * rowTotal);
    write_imagef(output, (int2)(get_global_id(0), get_global_id(1)), clamp(value, 0.0f, 1.0f));
}
