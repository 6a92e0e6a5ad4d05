// Chroma (U in the first channel, V in the second) smoothed in a three-level Haar pyramid: the
// low band of each level bilateral-filtered, the detail bands hard-thresholded and limited while
// the levels are rebuilt, then a separable Gaussian blur. Results carry 0 in the third and fourth
// channels. Window tables live in work-group local memory, filled by the group's first work item.

#define CNF_MAX_RADIUS 9

float2 cnf_read(read_only image2d_t image, int x, int y)
{
    const sampler_t nearest = CLK_NORMALIZED_COORDS_FALSE | CLK_ADDRESS_CLAMP_TO_EDGE | CLK_FILTER_NEAREST;
    return read_imagef(image, nearest, (int2)(x, y)).xy;
}

void cnf_write(write_only image2d_t image, int x, int y, float2 value)
{
    write_imagef(image, (int2)(x, y), (float4)(value.x, value.y, 0.0f, 0.0f));
}

bool cnf_firstItem(void)
{
    return get_local_id(0) == 0 && get_local_id(1) == 0;
}

// The normalised Gaussian of `size` taps at offsets i - size / 2 into `weights`.
void cnf_gaussian(local float* weights, int size, float sigma)
{
    const int reach = size / 2;
    float sum = 0.0f;
    for (int i = 0; i < size; ++i) {
        const float d = (float)(i - reach);
        weights[i] = exp(-d * d / (2.0f * sigma * sigma));
        sum += weights[i];
    }
    for (int i = 0; i < size; ++i) {
        weights[i] /= sum;
    }
}

kernel void chromaNoiseFilter_forwardHaar(read_only image2d_t source, write_only image2d_t ll, write_only image2d_t hl,
                                          write_only image2d_t lh, write_only image2d_t hh)
{
    const int x = get_global_id(0);
    const int y = get_global_id(1);
    const float2 tl = cnf_read(source, 2 * x, 2 * y);
    const float2 tr = cnf_read(source, 2 * x + 1, 2 * y);
    const float2 bl = cnf_read(source, 2 * x, 2 * y + 1);
    const float2 br = cnf_read(source, 2 * x + 1, 2 * y + 1);
    cnf_write(ll, x, y, (tl + tr + bl + br) * 0.5f);
    cnf_write(hl, x, y, ((tl + tr) - (bl + br)) * 0.5f);
    cnf_write(lh, x, y, ((tl - tr) + (bl - br)) * 0.5f);
    cnf_write(hh, x, y, ((tl - tr) - (bl - br)) * 0.5f);
}

// A detail coefficient below threshold1 in magnitude becomes 0; any is held to +-threshold2.
float2 cnf_detail(float2 value, float threshold1, float threshold2)
{
    const float2 kept = select(value, (float2)(0.0f), isless(fabs(value), (float2)(threshold1)));
    return clamp(kept, -threshold2, threshold2);
}

kernel void chromaNoiseFilter_inverseHaarThreshold(read_only image2d_t ll, read_only image2d_t hl,
                                                   read_only image2d_t lh, read_only image2d_t hh,
                                                   write_only image2d_t output, float threshold1, float threshold2)
{
    const int x = get_global_id(0);
    const int y = get_global_id(1);
    const float2 low = cnf_read(ll, x, y);
    const float2 vertical = cnf_detail(cnf_read(hl, x, y), threshold1, threshold2);
    const float2 horizontal = cnf_detail(cnf_read(lh, x, y), threshold1, threshold2);
    const float2 diagonal = cnf_detail(cnf_read(hh, x, y), threshold1, threshold2);
    const float2 low0 = low + vertical;
    const float2 low1 = low - vertical;
    const float2 high0 = horizontal + diagonal;
    const float2 high1 = horizontal - diagonal;
    cnf_write(output, 2 * x, 2 * y, (low0 + high0) * 0.5f);
    cnf_write(output, 2 * x + 1, 2 * y, (low0 - high0) * 0.5f);
    cnf_write(output, 2 * x, 2 * y + 1, (low1 + high1) * 0.5f);
    cnf_write(output, 2 * x + 1, 2 * y + 1, (low1 - high1) * 0.5f);
}

// Spatial weights times a quadratic stand-in for the Gaussian of the colour distance; where the
// window's plain mean lies more than `threshold` from the pixel, that mean instead.
kernel void chromaNoiseFilter_bilateralFilter(read_only image2d_t input, write_only image2d_t output, int kernel_size,
                                              float sigma_color, float sigma_spatial, float threshold)
{
    local float spatial[CNF_MAX_RADIUS * CNF_MAX_RADIUS];
    const int size = clamp(kernel_size, 1, CNF_MAX_RADIUS);
    const int reach = size / 2;
    if (cnf_firstItem()) {
        float sum = 0.0f;
        for (int j = 0; j < size; ++j) {
            for (int i = 0; i < size; ++i) {
                const float dx = (float)(i - reach);
                const float dy = (float)(j - reach);
                const float weight = exp(-(dx * dx + dy * dy) / (2.0f * sigma_spatial * sigma_spatial));
                spatial[j * size + i] = weight;
                sum += weight;
            }
        }
        for (int k = 0; k < size * size; ++k) {
            spatial[k] /= sum;
        }
    }
    barrier(CLK_LOCAL_MEM_FENCE);

    const int x = get_global_id(0);
    const int y = get_global_id(1);
    const float2 p = cnf_read(input, x, y);
    float2 weightSum = (float2)(0.0f);
    float2 pixelSum = (float2)(0.0f);
    float2 weightedSum = (float2)(0.0f);
    for (int j = 0; j < size; ++j) {
        for (int i = 0; i < size; ++i) {
            const float2 q = cnf_read(input, x + i - reach, y + j - reach);
            const float2 e = (p - q) / sigma_color;
            const float2 weight = spatial[j * size + i] * max(1.0f - e * e * 0.25f, 0.0f);
            weightSum += weight;
            pixelSum += q;
            weightedSum += weight * q;
        }
    }
    const float2 result = weightedSum / weightSum;
    const float2 average = pixelSum / (float)(size * size);
    cnf_write(output, x, y, select(result, average, isgreater(fabs(average - p), (float2)(threshold))));
}

kernel void chromaNoiseFilter_blurY(read_only image2d_t input, write_only image2d_t output, int kernel_size,
                                    float sigma_blur)
{
    local float weights[CNF_MAX_RADIUS];
    const int size = clamp(kernel_size, 1, CNF_MAX_RADIUS);
    if (cnf_firstItem()) {
        cnf_gaussian(weights, size, sigma_blur);
    }
    barrier(CLK_LOCAL_MEM_FENCE);
    const int x = get_global_id(0);
    const int y = get_global_id(1);
    float2 sum = (float2)(0.0f);
    for (int i = 0; i < size; ++i) {
        sum += weights[i] * cnf_read(input, x, y + i - size / 2);
    }
    cnf_write(output, x, y, clamp(sum, 0.0f, 1.0f));
}

kernel void chromaNoiseFilter_blurX(read_only image2d_t input, write_only image2d_t output, int kernel_size,
                                    float sigma_blur)
{
    local float weights[CNF_MAX_RADIUS];
    const int size = clamp(kernel_size, 1, CNF_MAX_RADIUS);
    if (cnf_firstItem()) {
        cnf_gaussian(weights, size, sigma_blur);
    }
    barrier(CLK_LOCAL_MEM_FENCE);
    const int x = get_global_id(0);
    const int y = get_global_id(1);
    float2 sum = (float2)(0.0f);
    for (int i = 0; i < size; ++i) {
        sum += weights[i] * cnf_read(input, x + i - size / 2, y);
    }
    cnf_write(output, x, y, clamp(sum, 0.0f, 1.0f));
}

// Both directions at once: the K x K product of the separable weights. No pass of the filter
// uses it; it stays for callers that want the blur in one launch.
kernel void chromaNoiseFilter_blur(read_only image2d_t input, write_only image2d_t output, int kernel_size,
                                   float sigma_blur)
{
    local float weights[CNF_MAX_RADIUS];
    const int size = clamp(kernel_size, 1, CNF_MAX_RADIUS);
    if (cnf_firstItem()) {
        cnf_gaussian(weights, size, sigma_blur);
    }
    barrier(CLK_LOCAL_MEM_FENCE);
    const int x = get_global_id(0);
    const int y = get_global_id(1);
    float2 sum = (float2)(0.0f);
    for (int j = 0; j < size; ++j) {
        for (int i = 0; i < size; ++i) {
            sum += weights[i] * weights[j] * cnf_read(input, x + i - size / 2, y + j - size / 2);
        }
    }
    cnf_write(output, x, y, clamp(sum, 0.0f, 1.0f));
}
