// The sharpening kernels as they read every window sample from the image, kept to check the tiled
// kernels against.

// Unsharp masking of the value channel of an HSV image, steered per pixel by a smoothed Laplacian
// of the blurred value and by the value itself, so that flat areas, hard edges and deep shadows
// or highlights can be spared. Hue and saturation pass unchanged; the fourth channel is 0.

#define OLD_SHARPEN_EDGE_BLUR_KERNEL_SIZE 9
#define OLD_SHARPEN_EDGE_BLUR_SIGMA 2.1f
#define OLD_SHARPEN_LAPLACIAN_MARGIN 0.02f
#define OLD_SHARPEN_LUMA_MARGIN 0.2f

constant float oldSharpenBlur3[9] = {1.0f, 2.0f, 1.0f, 2.0f, 4.0f, 2.0f, 1.0f, 2.0f, 1.0f};
constant float oldSharpenBlur5[25] = {2.0f,  4.0f, 5.0f, 4.0f, 2.0f,  4.0f, 9.0f, 12.0f, 9.0f, 4.0f, 5.0f, 12.0f, 15.0f,
                                   12.0f, 5.0f, 4.0f, 9.0f, 12.0f, 9.0f, 4.0f, 2.0f,  4.0f, 5.0f, 4.0f, 2.0f};
constant float oldSharpenLaplacian3[9] = {-1.0f, -1.0f, -1.0f, -1.0f, 8.0f, -1.0f, -1.0f, -1.0f, -1.0f};
constant float oldSharpenLaplacian5[25] = {-4.0f, -1.0f, 0.0f,  -1.0f, -4.0f, -1.0f, 2.0f,  3.0f, 2.0f,
                                        -1.0f, 0.0f,  3.0f,  4.0f,  3.0f,  0.0f,  -1.0f, 2.0f, 3.0f,
                                        2.0f,  -1.0f, -4.0f, -1.0f, 0.0f,  -1.0f, -4.0f};

// One channel of the 5 x 5 window around (x, y), clamp-to-edge.
void oldSharpenWindow(read_only image2d_t image, int x, int y, int channel, float* window)
{
    const sampler_t nearest = CLK_NORMALIZED_COORDS_FALSE | CLK_ADDRESS_CLAMP_TO_EDGE | CLK_FILTER_NEAREST;
    for (int dy = -2; dy <= 2; ++dy) {
        for (int dx = -2; dx <= 2; ++dx) {
            const float4 v = read_imagef(image, nearest, (int2)(x + dx, y + dy));
            window[(dy + 2) * 5 + dx + 2] = channel == 0 ? v.x : v.z;
        }
    }
}

// The 3 x 3 filter over the window's centre, divided by `norm3`, blended by `radius` towards the
// 5 x 5 filter divided by `norm5`.
float oldSharpenBlend(const float* window, constant float* filter3, float norm3, constant float* filter5, float norm5,
                   float radius)
{
    float small = 0.0f;
    for (int dy = 0; dy < 3; ++dy) {
        for (int dx = 0; dx < 3; ++dx) {
            small += filter3[dy * 3 + dx] * window[(dy + 1) * 5 + dx + 1];
        }
    }
    float large = 0.0f;
    for (int i = 0; i < 25; ++i) {
        large += filter5[i] * window[i];
    }
    small /= norm3;
    large /= norm5;
    return small + (large - small) * radius;
}

kernel void oldSharpenBlur(read_only image2d_t input, write_only image2d_t blurred, float radius)
{
    const int x = get_global_id(0);
    const int y = get_global_id(1);
    float window[25];
    oldSharpenWindow(input, x, y, 2, window);
    const float value = oldSharpenBlend(window, oldSharpenBlur3, 16.0f, oldSharpenBlur5, 159.0f, radius);
    write_imagef(blurred, (int2)(x, y), (float4)(value, 0.0f, 0.0f, 0.0f));
}

kernel void oldSharpenLaplacian(read_only image2d_t blurred, write_only image2d_t laplacianImage, float radius)
{
    const int x = get_global_id(0);
    const int y = get_global_id(1);
    float window[25];
    oldSharpenWindow(blurred, x, y, 0, window);
    const float value =
        clamp(oldSharpenBlend(window, oldSharpenLaplacian3, 1.0f, oldSharpenLaplacian5, 1.0f, radius), 0.0f, 1.0f);
    write_imagef(laplacianImage, (int2)(x, y), (float4)(value, 0.0f, 0.0f, 0.0f));
}

// Full weight from `low` to `high`, falling linearly to 0 over the margins beyond them (the dead
// zones held within 0..1).
float oldSharpenTrapezoid(float value, float low, float high, float margin)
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

kernel void oldSharpen(read_only image2d_t input, read_only image2d_t blurred, read_only image2d_t laplacianImage,
                    write_only image2d_t output, float amount, float laplacianWeakZoneLow, float laplacianWeakZoneHigh,
                    float lumaWeakZoneLow, float lumaWeakZoneHigh, float multiplier, float offset, float maxDeltaLow,
                    float maxDeltaHigh)
{
    const sampler_t nearest = CLK_NORMALIZED_COORDS_FALSE | CLK_ADDRESS_CLAMP_TO_EDGE | CLK_FILTER_NEAREST;
    const int x = get_global_id(0);
    const int y = get_global_id(1);
    const float4 o = read_imagef(input, nearest, (int2)(x, y));
    const float value = o.z;

    const int reach = OLD_SHARPEN_EDGE_BLUR_KERNEL_SIZE / 2;
    float weighted = 0.0f;
    float total = 0.0f;
    for (int dy = -reach; dy <= reach; ++dy) {
        for (int dx = -reach; dx <= reach; ++dx) {
            const float weight =
                exp(-(float)(dx * dx + dy * dy) / (2.0f * OLD_SHARPEN_EDGE_BLUR_SIGMA * OLD_SHARPEN_EDGE_BLUR_SIGMA));
            weighted += weight * read_imagef(laplacianImage, nearest, (int2)(x + dx, y + dy)).x;
            total += weight;
        }
    }
    const float smoothedLaplacian = weighted / total;

    const float unsharp = (value - read_imagef(blurred, nearest, (int2)(x, y)).x) * amount;
    const float laplacianWeight =
        oldSharpenTrapezoid(smoothedLaplacian, laplacianWeakZoneLow, laplacianWeakZoneHigh, OLD_SHARPEN_LAPLACIAN_MARGIN);
    const float lumaWeight = oldSharpenTrapezoid(value, lumaWeakZoneLow, lumaWeakZoneHigh, OLD_SHARPEN_LUMA_MARGIN);
    const float weight = clamp(laplacianWeight * (smoothedLaplacian + offset) * lumaWeight * multiplier, 0.0f, 1.0f);
    const float correction = clamp(unsharp * weight, -maxDeltaLow, maxDeltaHigh);
    write_imagef(output, (int2)(x, y), (float4)(o.x, o.y, clamp(value + correction, 0.0f, 1.0f), 0.0f));
}
