// Resizing with bilinear sampling or a Lanczos filter (a = 3) read from a small table. The first
// and last output pixels of a row land on the centres of the first and last input pixels.
#ifndef M_PI
#define M_PI 3.141592654
#endif

float scalerLanczosKernel(float x, float a)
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
kernel void scalerCalculateLanczosKernel(write_only image1d_t lut, float a, int kernelSize)
{
    const int i = get_global_id(0);
    const float distance = (float)i / (float)(get_image_width(lut) - 1) * (float)kernelSize;
    write_imagef(lut, i, (float4)(scalerLanczosKernel(distance, a), 0.0f, 0.0f, 0.0f));
}

// A single output column or row divides by one, so it samples the first input pixel.
static float2 scalerSourcePositionOf(float2 position, int2 outputSize, int2 inputSize)
{
    const float2 last = (float2)(max(outputSize.x - 1, 1), max(outputSize.y - 1, 1));
    const float2 input = (float2)(inputSize.x, inputSize.y);
    return (position / last * (input - 1.0f) + 0.5f) / input;
}

static float2 scalerSourcePosition(int2 outputSize, int2 inputSize)
{
    return scalerSourcePositionOf((float2)(get_global_id(0), get_global_id(1)), outputSize, inputSize);
}

kernel void scaleBilinear(read_only image2d_t input, write_only image2d_t output)
{
    const sampler_t linear = CLK_NORMALIZED_COORDS_TRUE | CLK_FILTER_LINEAR | CLK_ADDRESS_CLAMP_TO_EDGE;
    const float2 position = scalerSourcePosition(get_image_dim(output), get_image_dim(input));
    write_imagef(output, (int2)(get_global_id(0), get_global_id(1)), read_imagef(input, linear, position));
}

static float scalerLanczosWeight(read_only image1d_t lanczosLut, float distance, float scale, float offset)
{
    const sampler_t table = CLK_NORMALIZED_COORDS_TRUE | CLK_FILTER_LINEAR | CLK_ADDRESS_CLAMP_TO_EDGE;
    return read_imagef(lanczosLut, table, fabs(distance) * scale + offset).x;
}

// Column weights kept per work item up to this many taps per row; wider kernels (reductions
// beyond a tenth) read the table again for every row.
#define SCALER_CACHED_TAPS 32

// 2K x 2K taps around the source position; a tap's weight is a column weight times a row weight,
// so each row is summed with the column weights first, and taps that weigh nothing (beyond three
// input pixels) are not read.
// Image and table reads cost far more than local memory on CPU devices, so the work-group's input
// footprint is read once into a tile of this many pixels, and the weights of its columns and rows
// once into tables of this many entries each; a group whose footprint or weights do not fit
// (strong reductions, large groups) reads them per pixel. Together 30 KiB, within the local memory
// of every device.
#define SCALER_TILE_CAPACITY 1536
#define SCALER_TABLE_CAPACITY 768

// The source position of the output pixel at `at`, in input pixels.
static float2 scalerLanczosPosition(float2 at, int2 outputSize, int2 inputSize)
{
    return scalerSourcePositionOf(at, outputSize, inputSize) * (float2)(inputSize.x, inputSize.y) - 0.5f;
}

// 2K x 2K taps around the source position; a tap's weight is a column weight times a row weight,
// so each row is summed with the column weights first, and taps that weigh nothing (beyond three
// input pixels) are not read.
kernel void scaleLanczos(read_only image2d_t input, write_only image2d_t output, read_only image1d_t lanczosLut,
                         int lutSize, int kernelSize)
{
    const int2 inputSize = get_image_dim(input);
    const int2 outputSize = get_image_dim(output);
    const float2 position =
        scalerLanczosPosition((float2)(get_global_id(0), get_global_id(1)), outputSize, inputSize);
    const int2 base = convert_int2_rtz(position) - kernelSize + 1;
    const float scale = (float)(lutSize - 1) / ((float)kernelSize * (float)lutSize);
    const float offset = 0.5f / (float)lutSize;
    const int taps = 2 * kernelSize;

    // The taps of the group's first and last work items bound the footprint, since the source
    // position grows with the output position; one more pixel on each side absorbs rounding.
    local float4 tile[SCALER_TILE_CAPACITY];
    local float columnTable[SCALER_TABLE_CAPACITY];
    local float rowTable[SCALER_TABLE_CAPACITY];
    const int groupWidth = get_local_size(0);
    const int groupHeight = get_local_size(1);
    const int items = groupWidth * groupHeight;
    const int item = get_local_id(1) * groupWidth + get_local_id(0);
    const float2 first = (float2)(get_group_id(0) * groupWidth, get_group_id(1) * groupHeight);
    const float2 last = first + (float2)(groupWidth - 1, groupHeight - 1);
    const int2 corner = convert_int2_rtz(scalerLanczosPosition(first, outputSize, inputSize)) - kernelSize;
    const int2 extent =
        convert_int2_rtz(scalerLanczosPosition(last, outputSize, inputSize)) - kernelSize + taps + 2 - corner;
    const bool tiled = extent.x * extent.y <= SCALER_TILE_CAPACITY && taps * groupWidth <= SCALER_TABLE_CAPACITY &&
                       taps * groupHeight <= SCALER_TABLE_CAPACITY;
    if (tiled) {
        for (int i = item; i < extent.x * extent.y; i += items) {
            const int2 at = (int2)(clamp(corner.x + i % extent.x, 0, inputSize.x - 1),
                                   clamp(corner.y + i / extent.x, 0, inputSize.y - 1));
            tile[i] = read_imagef(input, at);
        }
        // Entry c x taps + i: the weight of tap i of the group's column (or row) c.
        for (int k = item; k < taps * groupWidth; k += items) {
            const float x = scalerLanczosPosition(first + (float2)(k / taps, 0.0f), outputSize, inputSize).x;
            const int tap = convert_int_rtz(x) - kernelSize + 1 + k % taps;
            columnTable[k] = scalerLanczosWeight(lanczosLut, x - (float)tap, scale, offset);
        }
        for (int k = item; k < taps * groupHeight; k += items) {
            const float y = scalerLanczosPosition(first + (float2)(0.0f, k / taps), outputSize, inputSize).y;
            const int tap = convert_int_rtz(y) - kernelSize + 1 + k % taps;
            rowTable[k] = scalerLanczosWeight(lanczosLut, y - (float)tap, scale, offset);
        }
    }
    barrier(CLK_LOCAL_MEM_FENCE);

    float4 value;
    if (tiled) {
        local const float* columns = columnTable + get_local_id(0) * taps;
        local const float* rows = rowTable + get_local_id(1) * taps;
        const int left = base.x - corner.x;
        float columnTotal = 0.0f;
        for (int i = 0; i < taps; ++i) {
            columnTotal += columns[i];
        }
        float4 sum = (float4)(0.0f);
        float rowTotal = 0.0f;
        for (int j = 0; j < taps; ++j) {
            const float rowWeight = rows[j];
            if (rowWeight == 0.0f) {
                continue;
            }
            local const float4* line = tile + (base.y + j - corner.y) * extent.x + left;
            float4 row = (float4)(0.0f);
            for (int i = 0; i < taps; ++i) {
                const float columnWeight = columns[i];
                if (columnWeight != 0.0f) {
                    row += columnWeight * line[i];
                }
            }
            sum += rowWeight * row;
            rowTotal += rowWeight;
        }
        value = sum / (columnTotal * rowTotal);
    } else {
        // Taps outside the image take its edge pixels; the coordinates are clamped here so that
        // the reads need no sampler.
        float columnWeights[SCALER_CACHED_TAPS];
        float columnTotal = 0.0f;
        for (int i = 0; i < taps; ++i) {
            const float weight = scalerLanczosWeight(lanczosLut, position.x - (float)(base.x + i), scale, offset);
            if (i < SCALER_CACHED_TAPS) {
                columnWeights[i] = weight;
            }
            columnTotal += weight;
        }
        float4 sum = (float4)(0.0f);
        float rowTotal = 0.0f;
        for (int j = 0; j < taps; ++j) {
            const int y = base.y + j;
            const float rowWeight = scalerLanczosWeight(lanczosLut, position.y - (float)y, scale, offset);
            const int sourceY = clamp(y, 0, inputSize.y - 1);
            if (rowWeight == 0.0f) {
                continue;
            }
            float4 row = (float4)(0.0f);
            for (int i = 0; i < taps; ++i) {
                const int x = base.x + i;
                const float columnWeight =
                    i < SCALER_CACHED_TAPS ? columnWeights[i]
                                           : scalerLanczosWeight(lanczosLut, position.x - (float)x, scale, offset);
                if (columnWeight != 0.0f) {
                    row += columnWeight * read_imagef(input, (int2)(clamp(x, 0, inputSize.x - 1), sourceY));
                }
            }
            sum += rowWeight * row;
            rowTotal += rowWeight;
        }
        value = sum / (columnTotal * rowTotal);
    }
    write_imagef(output, (int2)(get_global_id(0), get_global_id(1)), clamp(value, 0.0f, 1.0f));
}

// The Lanczos filter in two passes with the same sums as scaleLanczos, term for term: the row pass
// sums each input row at every output column's taps, and the column pass weighs the rows of every
// output pixel's taps. Each input row is filtered once instead of once per output row that reads
// it, and the weights are worked out once per column and per row.

// Entry c x taps + i: the weight of tap i of output column (or row) c along one axis.
kernel void scalerLanczosWeights(read_only image1d_t lanczosLut, global float* weights, int outputSize, int inputSize,
                                 int lutSize, int kernelSize)
{
    const int k = get_global_id(0);
    const int taps = 2 * kernelSize;
    const float scale = (float)(lutSize - 1) / ((float)kernelSize * (float)lutSize);
    const float offset = 0.5f / (float)lutSize;
    const float position =
        scalerLanczosPosition((float2)((float)(k / taps), 0.0f), (int2)(outputSize, 1), (int2)(inputSize, 1)).x;
    const int tap = convert_int_rtz(position) - kernelSize + 1 + k % taps;
    weights[k] = scalerLanczosWeight(lanczosLut, position - (float)tap, scale, offset);
}

// Work item (x, y): input row y summed at the taps of output column x, into rows[y x width + x].
// The group's stretch of its rows is read once into a local tile (bounded by the taps of its first
// and last columns, with a pixel of margin on each side); a stretch that does not fit reads the
// image directly.
kernel void scaleLanczosRows(read_only image2d_t input, global float4* rows, global const float* columnWeights,
                             int outputWidth, int kernelSize)
{
    const int2 inputSize = get_image_dim(input);
    const int x = get_global_id(0);
    const int y = get_global_id(1);
    const int taps = 2 * kernelSize;
    const int2 axis = (int2)(outputWidth, 1);
    const int base = convert_int_rtz(scalerLanczosPosition((float2)((float)x, 0.0f), axis, inputSize).x) - kernelSize + 1;

    local float4 tile[SCALER_TILE_CAPACITY];
    const int groupWidth = get_local_size(0);
    const int groupHeight = get_local_size(1);
    const int items = groupWidth * groupHeight;
    const int item = get_local_id(1) * groupWidth + get_local_id(0);
    const int firstX = x - (int)get_local_id(0);
    const int firstY = y - (int)get_local_id(1);
    const int corner =
        convert_int_rtz(scalerLanczosPosition((float2)((float)firstX, 0.0f), axis, inputSize).x) - kernelSize;
    const int extent =
        convert_int_rtz(scalerLanczosPosition((float2)((float)(firstX + groupWidth - 1), 0.0f), axis, inputSize).x) -
        kernelSize + taps + 2 - corner;
    const bool tiled = extent * groupHeight <= SCALER_TILE_CAPACITY;
    if (tiled) {
        for (int i = item; i < extent * groupHeight; i += items) {
            tile[i] = read_imagef(input, (int2)(clamp(corner + i % extent, 0, inputSize.x - 1), firstY + i / extent));
        }
    }
    barrier(CLK_LOCAL_MEM_FENCE);

    global const float* columns = columnWeights + x * taps;
    float4 row = (float4)(0.0f);
    if (tiled) {
        local const float4* line = tile + (y - firstY) * extent + base - corner;
        for (int i = 0; i < taps; ++i) {
            const float columnWeight = columns[i];
            if (columnWeight != 0.0f) {
                row += columnWeight * line[i];
            }
        }
    } else {
        for (int i = 0; i < taps; ++i) {
            const float columnWeight = columns[i];
            if (columnWeight != 0.0f) {
                row += columnWeight * read_imagef(input, (int2)(clamp(base + i, 0, inputSize.x - 1), y));
            }
        }
    }
    rows[y * outputWidth + x] = row;
}

// Work item (x, y): the filtered rows of output pixel (x, y)'s taps weighed and normalised, rows
// beyond the image taking its edge rows.
kernel void scaleLanczosColumns(global const float4* rows, write_only image2d_t output,
                                global const float* columnWeights, global const float* rowWeights, int inputHeight,
                                int kernelSize)
{
    const int2 outputSize = get_image_dim(output);
    const int x = get_global_id(0);
    const int y = get_global_id(1);
    const int taps = 2 * kernelSize;
    const int base =
        convert_int_rtz(
            scalerLanczosPosition((float2)((float)y, 0.0f), (int2)(outputSize.y, 1), (int2)(inputHeight, 1)).x) -
        kernelSize + 1;
    global const float* columns = columnWeights + x * taps;
    global const float* weights = rowWeights + y * taps;
    float columnTotal = 0.0f;
    for (int i = 0; i < taps; ++i) {
        columnTotal += columns[i];
    }
    float4 sum = (float4)(0.0f);
    float rowTotal = 0.0f;
    for (int j = 0; j < taps; ++j) {
        const float rowWeight = weights[j];
        if (rowWeight == 0.0f) {
            continue;
        }
        sum += rowWeight * rows[clamp(base + j, 0, inputHeight - 1) * outputSize.x + x];
        rowTotal += rowWeight;
    }
    const float4 value = sum / (columnTotal * rowTotal);
    write_imagef(output, (int2)(x, y), clamp(value, 0.0f, 1.0f));
}
