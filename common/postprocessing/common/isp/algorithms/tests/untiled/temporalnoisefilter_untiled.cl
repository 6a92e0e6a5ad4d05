// The temporal noise filter as it read its frames with a sampler and its weight map as a filtered
// image, kept to check the current kernel against.
#define OLD_TNF_MAX_FRAME_COUNT 10

#define OLD_TNF_ACCUMULATE(k, image)                                                                                       \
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
kernel void oldTemporalNoiseFilter(read_only image2d_t image0, read_only image2d_t image1, read_only image2d_t image2,
                                read_only image2d_t image3, read_only image2d_t image4, read_only image2d_t image5,
                                read_only image2d_t image6, read_only image2d_t image7, read_only image2d_t image8,
                                read_only image2d_t image9, write_only image2d_t output, read_only image1d_t weights,
                                int weigthMapSize, int frameCount)
{
    const sampler_t nearest = CLK_NORMALIZED_COORDS_FALSE | CLK_FILTER_NEAREST | CLK_ADDRESS_NONE;
    const sampler_t table = CLK_NORMALIZED_COORDS_TRUE | CLK_FILTER_LINEAR | CLK_ADDRESS_CLAMP_TO_EDGE;
    const int2 pixel = (int2)(get_global_id(0), get_global_id(1));
    const int count = min(frameCount, OLD_TNF_MAX_FRAME_COUNT);
    const float size = (float)weigthMapSize;
    // The sum over four channels is at most 4, the table's last texel.
    const float lutScale = 0.25f * (size - 1.0f) / size;
    const float lutOffset = 0.5f / size;
    const float4 ref = read_imagef(image0, nearest, pixel);
    float4 sum = ref;
    float total = 1.0f;
    OLD_TNF_ACCUMULATE(1, image1)
    OLD_TNF_ACCUMULATE(2, image2)
    OLD_TNF_ACCUMULATE(3, image3)
    OLD_TNF_ACCUMULATE(4, image4)
    OLD_TNF_ACCUMULATE(5, image5)
    OLD_TNF_ACCUMULATE(6, image6)
    OLD_TNF_ACCUMULATE(7, image7)
    OLD_TNF_ACCUMULATE(8, image8)
    OLD_TNF_ACCUMULATE(9, image9)
    write_imagef(output, pixel, sum / total);
}

#undef OLD_TNF_ACCUMULATE
