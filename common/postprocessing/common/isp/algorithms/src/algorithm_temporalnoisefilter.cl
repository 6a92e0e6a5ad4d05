// Temporal noise filter: each pixel becomes the weighted average of itself and the same pixel of
// up to nine previous frames of its source, a previous frame weighing less the more it differs.
// The weight map is a float buffer filtered by hand the way a filtered read of a one-channel float
// image computes it, and the frames are read without a sampler at whole pixels: on CPU devices an
// image read with a sampler costs several times a buffer load, and the bits are the same.
#define TNF_MAX_FRAME_COUNT 10

// Texel i weighs a mean absolute difference of i / 1023 of the value range.
kernel void temporalNoiseFilter_calculateWeightMap(global float* weights, float sigma)
{
    const int i = get_global_id(0);
    const float distance = (float)i;
    weights[i] = exp(-(distance * distance) / (2.0f * sigma * sigma));
}

// The map of `size` entries at the normalised coordinate t, filtered linearly with clamp-to-edge
// addressing (entry centres at (i + 0.5) / size); unfused, so that it gives the image read's bits.
static float temporalNoiseFilterWeight(global const float* weights, int size, float t)
{
#pragma OPENCL FP_CONTRACT OFF
    const float u = t * (float)size - 0.5f;
    const float below = floor(u);
    const float a = fmin(u - below, 0x1.fffffep-1f);
    const int i0 = clamp((int)below, 0, size - 1);
    const int i1 = clamp((int)below + 1, 0, size - 1);
    return (1.0f - a) * weights[i0] + a * weights[i1];
}

#define TNF_ACCUMULATE(k, image)                                                                                       \
    if (k < count) {                                                                                                   \
        const float4 tar = read_imagef(image, pixel);                                                                  \
        const float4 difference = fabs(ref - tar);                                                                     \
        const float s = difference.x + difference.y + difference.z + difference.w;                                     \
        const float weight = temporalNoiseFilterWeight(weights, weigthMapSize, s * lutScale + lutOffset);              \
        sum += weight * tar;                                                                                           \
        total += weight;                                                                                               \
    }

// image0 is the current frame, image1 the one before it, and so on; only the first frameCount are
// read, the others may be any image.
kernel void temporalNoiseFilter(read_only image2d_t image0, read_only image2d_t image1, read_only image2d_t image2,
                                read_only image2d_t image3, read_only image2d_t image4, read_only image2d_t image5,
                                read_only image2d_t image6, read_only image2d_t image7, read_only image2d_t image8,
                                read_only image2d_t image9, write_only image2d_t output, global const float* weights,
                                int weigthMapSize, int frameCount)
{
    const int2 pixel = (int2)(get_global_id(0), get_global_id(1));
    const int count = min(frameCount, TNF_MAX_FRAME_COUNT);
    const float size = (float)weigthMapSize;
    // The sum over four channels is at most 4, the table's last texel.
    const float lutScale = 0.25f * (size - 1.0f) / size;
    const float lutOffset = 0.5f / size;
    const float4 ref = read_imagef(image0, pixel);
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
