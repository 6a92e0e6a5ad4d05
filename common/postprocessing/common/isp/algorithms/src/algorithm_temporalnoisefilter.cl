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

// The same filtering for four pixels at once, one lane each: every lane takes the scalar form's
// operations in its order, so each pixel gets its bits.
static float4 temporalNoiseFilterWeights(global const float* weights, int size, float4 t)
{
#pragma OPENCL FP_CONTRACT OFF
    const float4 u = t * (float)size - 0.5f;
    const float4 below = floor(u);
    const float4 a = fmin(u - below, 0x1.fffffep-1f);
    const int4 i0 = clamp(convert_int4(below), 0, size - 1);
    const int4 i1 = clamp(convert_int4(below) + 1, 0, size - 1);
    const float4 w0 = (float4)(weights[i0.x], weights[i0.y], weights[i0.z], weights[i0.w]);
    const float4 w1 = (float4)(weights[i1.x], weights[i1.y], weights[i1.z], weights[i1.w]);
    return (1.0f - a) * w0 + a * w1;
}

// One pixel of one frame: the current frame's pixel is ref, the other frame's tar.
#define TNF_ACCUMULATE_PIXEL(image, at)                                                                                \
    {                                                                                                                  \
        const float4 tar = read_imagef(image, at);                                                                     \
        const float4 difference = fabs(ref - tar);                                                                     \
        const float s = difference.x + difference.y + difference.z + difference.w;                                     \
        const float weight = temporalNoiseFilterWeight(weights, weigthMapSize, s * lutScale + lutOffset);              \
        sum += weight * tar;                                                                                           \
        total += weight;                                                                                               \
    }

// Four pixels of a row of one frame, held as one vector per channel (lane i is pixel x + i).
#define TNF_ACCUMULATE_ROW(image)                                                                                      \
    {                                                                                                                  \
        const float4 t0 = read_imagef(image, (int2)(x, y));                                                            \
        const float4 t1 = read_imagef(image, (int2)(x + 1, y));                                                        \
        const float4 t2 = read_imagef(image, (int2)(x + 2, y));                                                        \
        const float4 t3 = read_imagef(image, (int2)(x + 3, y));                                                        \
        const float4 tr = (float4)(t0.x, t1.x, t2.x, t3.x);                                                            \
        const float4 tg = (float4)(t0.y, t1.y, t2.y, t3.y);                                                            \
        const float4 tb = (float4)(t0.z, t1.z, t2.z, t3.z);                                                            \
        const float4 ta = (float4)(t0.w, t1.w, t2.w, t3.w);                                                            \
        const float4 s = fabs(rr - tr) + fabs(rg - tg) + fabs(rb - tb) + fabs(ra - ta);                                \
        const float4 weight = temporalNoiseFilterWeights(weights, weigthMapSize, s * lutScale + lutOffset);           \
        sr += weight * tr;                                                                                             \
        sg += weight * tg;                                                                                             \
        sb += weight * tb;                                                                                             \
        sa += weight * ta;                                                                                             \
        total4 += weight;                                                                                              \
    }

#define TNF_FOR_EACH_FRAME(step)                                                                                       \
    if (1 < count) step(image1) if (2 < count) step(image2) if (3 < count) step(image3) if (4 < count)              \
        step(image4) if (5 < count) step(image5) if (6 < count) step(image6) if (7 < count) step(image7)               \
            if (8 < count) step(image8) if (9 < count) step(image9)

// image0 is the current frame, image1 the one before it, and so on; only the first frameCount are
// read, the others may be any image. A work item filters the pixels of its row from x * n on,
// where n is the image's width over the launch's (1 at one item a pixel): whole runs of four go
// through the vector form, which on a CPU device costs a quarter of the scalar one per pixel.
kernel void temporalNoiseFilter(read_only image2d_t image0, read_only image2d_t image1, read_only image2d_t image2,
                                read_only image2d_t image3, read_only image2d_t image4, read_only image2d_t image5,
                                read_only image2d_t image6, read_only image2d_t image7, read_only image2d_t image8,
                                read_only image2d_t image9, write_only image2d_t output, global const float* weights,
                                int weigthMapSize, int frameCount)
{
    const int width = get_image_width(output);
    const int items = (int)get_global_size(0);
    const int span = (width + items - 1) / items;
    const int y = get_global_id(1);
    const int first = (int)get_global_id(0) * span;
    const int end = min(first + span, width);
    const int count = min(frameCount, TNF_MAX_FRAME_COUNT);
    const float size = (float)weigthMapSize;
    // The sum over four channels is at most 4, the table's last texel.
    const float lutScale = 0.25f * (size - 1.0f) / size;
    const float lutOffset = 0.5f / size;
    int x = first;
    for (; x + 4 <= end; x += 4) {
        const float4 p0 = read_imagef(image0, (int2)(x, y));
        const float4 p1 = read_imagef(image0, (int2)(x + 1, y));
        const float4 p2 = read_imagef(image0, (int2)(x + 2, y));
        const float4 p3 = read_imagef(image0, (int2)(x + 3, y));
        const float4 rr = (float4)(p0.x, p1.x, p2.x, p3.x);
        const float4 rg = (float4)(p0.y, p1.y, p2.y, p3.y);
        const float4 rb = (float4)(p0.z, p1.z, p2.z, p3.z);
        const float4 ra = (float4)(p0.w, p1.w, p2.w, p3.w);
        float4 sr = rr;
        float4 sg = rg;
        float4 sb = rb;
        float4 sa = ra;
        float4 total4 = 1.0f;
        TNF_FOR_EACH_FRAME(TNF_ACCUMULATE_ROW)
        sr /= total4;
        sg /= total4;
        sb /= total4;
        sa /= total4;
        write_imagef(output, (int2)(x, y), (float4)(sr.x, sg.x, sb.x, sa.x));
        write_imagef(output, (int2)(x + 1, y), (float4)(sr.y, sg.y, sb.y, sa.y));
        write_imagef(output, (int2)(x + 2, y), (float4)(sr.z, sg.z, sb.z, sa.z));
        write_imagef(output, (int2)(x + 3, y), (float4)(sr.w, sg.w, sb.w, sa.w));
    }
    for (; x < end; ++x) {
        const int2 pixel = (int2)(x, y);
        const float4 ref = read_imagef(image0, pixel);
        float4 sum = ref;
        float total = 1.0f;
#define TNF_ACCUMULATE_AT(image) TNF_ACCUMULATE_PIXEL(image, pixel)
        TNF_FOR_EACH_FRAME(TNF_ACCUMULATE_AT)
#undef TNF_ACCUMULATE_AT
        write_imagef(output, pixel, sum / total);
    }
}

#undef TNF_FOR_EACH_FRAME
#undef TNF_ACCUMULATE_ROW
#undef TNF_ACCUMULATE_PIXEL
