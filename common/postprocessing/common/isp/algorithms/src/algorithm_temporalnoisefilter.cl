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

// The same filtering for eight pixels at once, one lane each: every lane takes the scalar form's
// operations in its order, so each pixel gets its bits.
static float8 temporalNoiseFilterWeights(global const float* weights, int size, float8 t)
{
#pragma OPENCL FP_CONTRACT OFF
    const float8 u = t * (float)size - 0.5f;
    const float8 below = floor(u);
    const float8 a = fmin(u - below, 0x1.fffffep-1f);
    const int8 i0 = clamp(convert_int8(below), 0, size - 1);
    const int8 i1 = clamp(convert_int8(below) + 1, 0, size - 1);
    const float8 w0 = (float8)(weights[i0.s0], weights[i0.s1], weights[i0.s2], weights[i0.s3], weights[i0.s4],
                               weights[i0.s5], weights[i0.s6], weights[i0.s7]);
    const float8 w1 = (float8)(weights[i1.s0], weights[i1.s1], weights[i1.s2], weights[i1.s3], weights[i1.s4],
                               weights[i1.s5], weights[i1.s6], weights[i1.s7]);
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

// Eight pixels of a row of one frame, held as one vector per channel (lane i is pixel x + i).
#define TNF_READ_ROW(image, name)                                                                                      \
    const float4 name##0 = read_imagef(image, (int2)(x, y));                                                           \
    const float4 name##1 = read_imagef(image, (int2)(x + 1, y));                                                       \
    const float4 name##2 = read_imagef(image, (int2)(x + 2, y));                                                       \
    const float4 name##3 = read_imagef(image, (int2)(x + 3, y));                                                       \
    const float4 name##4 = read_imagef(image, (int2)(x + 4, y));                                                       \
    const float4 name##5 = read_imagef(image, (int2)(x + 5, y));                                                       \
    const float4 name##6 = read_imagef(image, (int2)(x + 6, y));                                                       \
    const float4 name##7 = read_imagef(image, (int2)(x + 7, y));                                                       \
    const float8 name##r = (float8)(name##0 .x, name##1 .x, name##2 .x, name##3 .x, name##4 .x, name##5 .x, name##6 .x,      \
                                    name##7 .x);                                                                        \
    const float8 name##g = (float8)(name##0 .y, name##1 .y, name##2 .y, name##3 .y, name##4 .y, name##5 .y, name##6 .y,      \
                                    name##7 .y);                                                                        \
    const float8 name##b = (float8)(name##0 .z, name##1 .z, name##2 .z, name##3 .z, name##4 .z, name##5 .z, name##6 .z,      \
                                    name##7 .z);                                                                        \
    const float8 name##a = (float8)(name##0 .w, name##1 .w, name##2 .w, name##3 .w, name##4 .w, name##5 .w, name##6 .w,      \
                                    name##7 .w);

#define TNF_ACCUMULATE_ROW(image)                                                                                      \
    {                                                                                                                  \
        TNF_READ_ROW(image, t)                                                                                         \
        const float8 s = fabs(pr - tr) + fabs(pg - tg) + fabs(pb - tb) + fabs(pa - ta);                                \
        const float8 weight = temporalNoiseFilterWeights(weights, weigthMapSize, s * lutScale + lutOffset);           \
        sr += weight * tr;                                                                                             \
        sg += weight * tg;                                                                                             \
        sb += weight * tb;                                                                                             \
        sa += weight * ta;                                                                                             \
        totals += weight;                                                                                              \
    }

// The step for each frame before the current one that the history holds.
#define TNF_FOR_EACH_FRAME(step)                                                                                       \
    if (1 < count)                                                                                                     \
        step(image1);                                                                                                  \
    if (2 < count)                                                                                                     \
        step(image2);                                                                                                  \
    if (3 < count)                                                                                                     \
        step(image3);                                                                                                  \
    if (4 < count)                                                                                                     \
        step(image4);                                                                                                  \
    if (5 < count)                                                                                                     \
        step(image5);                                                                                                  \
    if (6 < count)                                                                                                     \
        step(image6);                                                                                                  \
    if (7 < count)                                                                                                     \
        step(image7);                                                                                                  \
    if (8 < count)                                                                                                     \
        step(image8);                                                                                                  \
    if (9 < count)                                                                                                     \
        step(image9);

// image0 is the current frame, image1 the one before it, and so on; only the first frameCount are
// read, the others may be any image. A work item filters the pixels of its row from x * n on,
// where n is the image's width over the launch's (1 at one item a pixel): whole runs of eight go
// through the vector form, which a CPU device runs in well under half the scalar form's time.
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
    for (; x + 8 <= end; x += 8) {
        TNF_READ_ROW(image0, p)
        float8 sr = pr;
        float8 sg = pg;
        float8 sb = pb;
        float8 sa = pa;
        float8 totals = 1.0f;
        TNF_FOR_EACH_FRAME(TNF_ACCUMULATE_ROW)
        sr /= totals;
        sg /= totals;
        sb /= totals;
        sa /= totals;
        write_imagef(output, (int2)(x, y), (float4)(sr.s0, sg.s0, sb.s0, sa.s0));
        write_imagef(output, (int2)(x + 1, y), (float4)(sr.s1, sg.s1, sb.s1, sa.s1));
        write_imagef(output, (int2)(x + 2, y), (float4)(sr.s2, sg.s2, sb.s2, sa.s2));
        write_imagef(output, (int2)(x + 3, y), (float4)(sr.s3, sg.s3, sb.s3, sa.s3));
        write_imagef(output, (int2)(x + 4, y), (float4)(sr.s4, sg.s4, sb.s4, sa.s4));
        write_imagef(output, (int2)(x + 5, y), (float4)(sr.s5, sg.s5, sb.s5, sa.s5));
        write_imagef(output, (int2)(x + 6, y), (float4)(sr.s6, sg.s6, sb.s6, sa.s6));
        write_imagef(output, (int2)(x + 7, y), (float4)(sr.s7, sg.s7, sb.s7, sa.s7));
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
#undef TNF_READ_ROW
#undef TNF_ACCUMULATE_PIXEL
