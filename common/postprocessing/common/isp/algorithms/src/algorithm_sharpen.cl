// Unsharp masking of the value channel of an HSV image, steered per pixel by a smoothed Laplacian
// of the blurred value and by the value itself, so that flat areas, hard edges and deep shadows
// or highlights can be spared. Hue and saturation pass unchanged; the fourth channel is 0.

#define SHARPEN_EDGE_BLUR_KERNEL_SIZE 9
#define SHARPEN_EDGE_BLUR_SIGMA 2.1f
#define SHARPEN_LAPLACIAN_MARGIN 0.02f
#define SHARPEN_LUMA_MARGIN 0.2f

constant float sharpenBlur3[9] = {1.0f, 2.0f, 1.0f, 2.0f, 4.0f, 2.0f, 1.0f, 2.0f, 1.0f};
constant float sharpenBlur5[25] = {2.0f,  4.0f, 5.0f, 4.0f, 2.0f,  4.0f, 9.0f, 12.0f, 9.0f, 4.0f, 5.0f, 12.0f, 15.0f,
                                   12.0f, 5.0f, 4.0f, 9.0f, 12.0f, 9.0f, 4.0f, 2.0f,  4.0f, 5.0f, 4.0f, 2.0f};
constant float sharpenLaplacian3[9] = {-1.0f, -1.0f, -1.0f, -1.0f, 8.0f, -1.0f, -1.0f, -1.0f, -1.0f};
constant float sharpenLaplacian5[25] = {-4.0f, -1.0f, 0.0f,  -1.0f, -4.0f, -1.0f, 2.0f,  3.0f, 2.0f,
                                        -1.0f, 0.0f,  3.0f,  4.0f,  3.0f,  0.0f,  -1.0f, 2.0f, 3.0f,
                                        2.0f,  -1.0f, -4.0f, -1.0f, 0.0f,  -1.0f, -4.0f};

// One channel of the 5 x 5 window around (x, y), clamp-to-edge.
void sharpenWindow(read_only image2d_t image, int x, int y, int channel, float* window)
{
    const sampler_t nearest = CLK_NORMALIZED_COORDS_FALSE | CLK_ADDRESS_CLAMP_TO_EDGE | CLK_FILTER_NEAREST;
#pragma unroll
    for (int dy = -2; dy <= 2; ++dy) {
#pragma unroll
        for (int dx = -2; dx <= 2; ++dx) {
            const float4 v = read_imagef(image, nearest, (int2)(x + dx, y + dy));
            window[(dy + 2) * 5 + dx + 2] = channel == 0 ? v.x : v.z;
        }
    }
}

// Image reads cost far more than local memory on CPU devices, so the neighbourhood kernels read
// their work-group's footprint once into a tile and take every window from it. A tile holds this
// many samples (8 KiB, well within the local memory of every device); a work-group too large for
// it reads the image directly.
#define SHARPEN_TILE_CAPACITY 2048

// Whether the work-group's footprint widened by `reach` on every side fits a tile.
bool sharpenTiled(int reach)
{
    return (int)(get_local_size(0) + 2 * reach) * (int)(get_local_size(1) + 2 * reach) <= SHARPEN_TILE_CAPACITY;
}

// One channel of the footprint, clamp-to-edge, each sample read by one work item of the group; the
// caller waits at a barrier before using it.
void sharpenLoadTile(read_only image2d_t image, int channel, int reach, local float* tile)
{
    const sampler_t nearest = CLK_NORMALIZED_COORDS_FALSE | CLK_ADDRESS_CLAMP_TO_EDGE | CLK_FILTER_NEAREST;
    const int groupWidth = get_local_size(0);
    const int groupHeight = get_local_size(1);
    const int width = groupWidth + 2 * reach;
    const int count = width * (groupHeight + 2 * reach);
    const int left = get_group_id(0) * groupWidth - reach;
    const int top = get_group_id(1) * groupHeight - reach;
    for (int i = get_local_id(1) * groupWidth + get_local_id(0); i < count; i += groupWidth * groupHeight) {
        const float4 v = read_imagef(image, nearest, (int2)(left + i % width, top + i / width));
        tile[i] = channel == 0 ? v.x : v.z;
    }
}

// The 5 x 5 window of the work item from a tile of reach 2.
void sharpenTileWindow(local const float* tile, float* window)
{
    const int width = get_local_size(0) + 4;
    const int centre = (get_local_id(1) + 2) * width + get_local_id(0) + 2;
#pragma unroll
    for (int dy = -2; dy <= 2; ++dy) {
#pragma unroll
        for (int dx = -2; dx <= 2; ++dx) {
            window[(dy + 2) * 5 + dx + 2] = tile[centre + dy * width + dx];
        }
    }
}

// Every window loop is unrolled, so that offsets and coefficients are constants and the work-items
// of a row vectorise.

// The 3 x 3 filter over the window's centre, divided by `norm3`, blended by `radius` towards the
// 5 x 5 filter divided by `norm5`.
float sharpenBlend(const float* window, constant float* filter3, float norm3, constant float* filter5, float norm5,
                   float radius)
{
    float small = 0.0f;
#pragma unroll
    for (int dy = 0; dy < 3; ++dy) {
#pragma unroll
        for (int dx = 0; dx < 3; ++dx) {
            small += filter3[dy * 3 + dx] * window[(dy + 1) * 5 + dx + 1];
        }
    }
    float large = 0.0f;
#pragma unroll
    for (int i = 0; i < 25; ++i) {
        large += filter5[i] * window[i];
    }
    small /= norm3;
    large /= norm5;
    return small + (large - small) * radius;
}

kernel void sharpenBlur(read_only image2d_t input, write_only image2d_t blurred, float radius)
{
    const int x = get_global_id(0);
    const int y = get_global_id(1);
    local float tile[SHARPEN_TILE_CAPACITY];
    const bool tiled = sharpenTiled(2);
    if (tiled) {
        sharpenLoadTile(input, 2, 2, tile);
    }
    barrier(CLK_LOCAL_MEM_FENCE);
    float window[25];
    if (tiled) {
        sharpenTileWindow(tile, window);
    } else {
        sharpenWindow(input, x, y, 2, window);
    }
    const float value = sharpenBlend(window, sharpenBlur3, 16.0f, sharpenBlur5, 159.0f, radius);
    write_imagef(blurred, (int2)(x, y), (float4)(value, 0.0f, 0.0f, 0.0f));
}

kernel void sharpenLaplacian(read_only image2d_t blurred, write_only image2d_t laplacianImage, float radius)
{
    const int x = get_global_id(0);
    const int y = get_global_id(1);
    local float tile[SHARPEN_TILE_CAPACITY];
    const bool tiled = sharpenTiled(2);
    if (tiled) {
        sharpenLoadTile(blurred, 0, 2, tile);
    }
    barrier(CLK_LOCAL_MEM_FENCE);
    float window[25];
    if (tiled) {
        sharpenTileWindow(tile, window);
    } else {
        sharpenWindow(blurred, x, y, 0, window);
    }
    const float value =
        clamp(sharpenBlend(window, sharpenLaplacian3, 1.0f, sharpenLaplacian5, 1.0f, radius), 0.0f, 1.0f);
    write_imagef(laplacianImage, (int2)(x, y), (float4)(value, 0.0f, 0.0f, 0.0f));
}

// Full weight from `low` to `high`, falling linearly to 0 over the margins beyond them (the dead
// zones held within 0..1).
float sharpenTrapezoid(float value, float low, float high, float margin)
{
    const float deadLow = clamp(low - margin, 0.0f, 1.0f);
    const float deadHigh = clamp(high + margin, 0.0f, 1.0f);
    if (value > deadHigh) {
        return 0.0f;
    }
    if (value > high) {
        return (deadHigh - value) / (deadHigh - high);
    }
    if (value >= low) {
        return 1.0f;
    }
    if (value > deadLow) {
        return (value - deadLow) / (low - deadLow);
    }
    return 0.0f;
}

kernel void sharpen(read_only image2d_t input, read_only image2d_t blurred, read_only image2d_t laplacianImage,
                    write_only image2d_t output, float amount, float laplacianWeakZoneLow, float laplacianWeakZoneHigh,
                    float lumaWeakZoneLow, float lumaWeakZoneHigh, float multiplier, float offset, float maxDeltaLow,
                    float maxDeltaHigh)
{
    const sampler_t nearest = CLK_NORMALIZED_COORDS_FALSE | CLK_ADDRESS_CLAMP_TO_EDGE | CLK_FILTER_NEAREST;
    const int x = get_global_id(0);
    const int y = get_global_id(1);
    const int reach = SHARPEN_EDGE_BLUR_KERNEL_SIZE / 2;
    const int size = SHARPEN_EDGE_BLUR_KERNEL_SIZE;
    // The Gaussian is the same for every pixel: computed once per work-group.
    local float gaussian[SHARPEN_EDGE_BLUR_KERNEL_SIZE * SHARPEN_EDGE_BLUR_KERNEL_SIZE];
    const int item = get_local_id(1) * get_local_size(0) + get_local_id(0);
    for (int i = item; i < size * size; i += get_local_size(0) * get_local_size(1)) {
        const int dx = i % size - reach;
        const int dy = i / size - reach;
        gaussian[i] = exp(-(float)(dx * dx + dy * dy) / (2.0f * SHARPEN_EDGE_BLUR_SIGMA * SHARPEN_EDGE_BLUR_SIGMA));
    }
    local float tile[SHARPEN_TILE_CAPACITY];
    const bool tiled = sharpenTiled(reach);
    if (tiled) {
        sharpenLoadTile(laplacianImage, 0, reach, tile);
    }
    barrier(CLK_LOCAL_MEM_FENCE);
    const float4 o = read_imagef(input, nearest, (int2)(x, y));
    const float value = o.z;

    const int tileWidth = get_local_size(0) + 2 * reach;
    const int centre = (get_local_id(1) + reach) * tileWidth + get_local_id(0) + reach;
    float weighted = 0.0f;
    float total = 0.0f;
    if (tiled) {
#pragma unroll
        for (int dy = -reach; dy <= reach; ++dy) {
#pragma unroll
            for (int dx = -reach; dx <= reach; ++dx) {
                const float weight = gaussian[(dy + reach) * size + dx + reach];
                weighted += weight * tile[centre + dy * tileWidth + dx];
                total += weight;
            }
        }
    } else {
#pragma unroll
        for (int dy = -reach; dy <= reach; ++dy) {
#pragma unroll
            for (int dx = -reach; dx <= reach; ++dx) {
                const float weight = gaussian[(dy + reach) * size + dx + reach];
                weighted += weight * read_imagef(laplacianImage, nearest, (int2)(x + dx, y + dy)).x;
                total += weight;
            }
        }
    }
    const float smoothedLaplacian = weighted / total;

    const float unsharp = (value - read_imagef(blurred, nearest, (int2)(x, y)).x) * amount;
    const float laplacianWeight =
        sharpenTrapezoid(smoothedLaplacian, laplacianWeakZoneLow, laplacianWeakZoneHigh, SHARPEN_LAPLACIAN_MARGIN);
    const float lumaWeight = sharpenTrapezoid(value, lumaWeakZoneLow, lumaWeakZoneHigh, SHARPEN_LUMA_MARGIN);
    const float weight = clamp(laplacianWeight * (smoothedLaplacian + offset) * lumaWeight * multiplier, 0.0f, 1.0f);
    const float correction = clamp(unsharp * weight, -maxDeltaLow, maxDeltaHigh);
    write_imagef(output, (int2)(x, y), (float4)(o.x, o.y, clamp(value + correction, 0.0f, 1.0f), 0.0f));
}
