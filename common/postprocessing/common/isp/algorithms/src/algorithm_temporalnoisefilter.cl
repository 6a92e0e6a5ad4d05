// Temporal noise filter: each pixel becomes the weighted average of itself and the same pixel of
// up to nine previous frames of its source, a previous frame weighing less the more it differs.
#define TNF_MAX_FRAME_COUNT 10

// Texel i weighs a mean absolute difference of i / 1023 of the value range.
kernel void temporalNoiseFilter_calculateWeightMap(write_only image1d_t weights, float sigma)
{
    const int i = get_global_id(0);
    const float distance = (float)i;
    write_imagef(weights, i, (float4)(exp(-(distance * distance) / (2.0f * sigma * sigma)), 0.0f, 0.0f, 0.0f));
}

#define TNF_ACCUMULATE(k, image)                                                                                       \
    if (k < count) {                                                                                                   \
        const float4 tar = read_imagef(image, nearest, pixel);                                                         \
        const float4 difference = fabs(ref - tar);                                                                     \
        const float s = difference.x + difference.y + difference.z + difference.w;                                     \
        const float weight = read_imagef(weights, table, s * lutScale + lutOffset).x;                                  \
        sum += weight * tar;                                                                                           \
        total += weight;                                                                                               \
    }

// image0 is the current frame, image1 the one before it, and so on; only the first frameCount are
// read, the others may be any image.
kernel void temporalNoiseFilter(read_only image2d_t image0, read_only image2d_t image1, read_only image2d_t image2,
                                read_only image2d_t image3, read_only image2d_t image4, read_only image2d_t image5,
                                read_only image2d_t image6, read_only image2d_t image7, read_only image2d_t image8,
                                read_only image2d_t image9, write_only image2d_t output, read_only image1d_t weights,
                                int weigthMapSize, int frameCount)
{
    const sampler_t nearest = CLK_NORMALIZED_COORDS_FALSE | CLK_FILTER_NEAREST | CLK_ADDRESS_NONE;
    const sampler_t table = CLK_NORMALIZED_COORDS_TRUE | CLK_FILTER_LINEAR | CLK_ADDRESS_CLAMP_TO_EDGE;
    const int2 pixel = (int2)(get_global_id(0), get_global_id(1));
    const int count = min(frameCount, TNF_MAX_FRAME_COUNT);
    const float size = (float)weigthMapSize;
    // The sum over four channels is at most 4, the table's last texel.
    const float lutScale = 0.25f * (size - 1.0f) / size;
    const float lutOffset = 0.5f / size;
    const float4 ref = read_imagef(image0, nearest, pixel);
    float4 sum = ref;
    float total = 1.0f;
    TNF_ACCUMULATE(1, image1)
    TNF_ACCUMULATE(2, image2)
    TNF_ACCUMULATE(3, image3)
    TNF_ACCUMULATE(4, image4)
    TNF_ACCUMULATE(5, image5)
    TNF_ACCUMULATE(6, image6)
    TNF_ACCUMULATE(7, image7)
    TNF_ACCUMULATE(8, image8)
    TNF_ACCUMULATE(9, image9)
    write_imagef(output, pixel, sum / total);
}

#undef TNF_ACCUMULATE
