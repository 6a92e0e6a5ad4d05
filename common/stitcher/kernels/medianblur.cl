/* Median filters of flows (the median of nine is ixaMedianOfNine of flowfilter.cl). */

/* 3 x 3 median of each flow component (edges clamped), from a buffer of half pairs into a flow
 * image: the median step between warps removes outliers of the linearisation (Sun, Roth, Black,
 * "Secrets of optical flow estimation and their principles", CVPR 2010). */
__kernel void medianBlur(__global const half* flow, __write_only image2d_t destination)
{
    const int2 g = (int2)(get_global_id(0), get_global_id(1));
    const int w = get_image_width(destination);
    const int h = get_image_height(destination);
    if (!ixaInside(g, w, h)) {
        return;
    }
    float u[9];
    float v[9];
    int n = 0;
    for (int j = -1; j <= 1; ++j) {
        for (int i = -1; i <= 1; ++i) {
            const int x = clamp(g.x + i, 0, w - 1);
            const int y = clamp(g.y + j, 0, h - 1);
            const float2 f = vload_half2(y * w + x, flow);
            u[n] = f.x;
            v[n] = f.y;
            ++n;
        }
    }
    write_imagef(destination, g, (float4)(ixaMedianOfNine(u), ixaMedianOfNine(v), 0.0f, 1.0f));
}

/* 3 x 3 median of each component of a flow image (edges clamped): smooths the fused flows of
 * the background model without blurring their edges. */
__kernel void medianBlur3x3(__read_only image2d_t source, __write_only image2d_t destination)
{
    const int2 g = (int2)(get_global_id(0), get_global_id(1));
    if (!ixaInside(g, get_image_width(destination), get_image_height(destination))) {
        return;
    }
    float u[9];
    float v[9];
    int n = 0;
    for (int j = -1; j <= 1; ++j) {
        for (int i = -1; i <= 1; ++i) {
            /* The sampler clamps reads past the edge to the edge pixel. */
            const float2 f = read_imagef(source, ixaNearest, g + (int2)(i, j)).xy;
            u[n] = f.x;
            v[n] = f.y;
            ++n;
        }
    }
    write_imagef(destination, g, (float4)(ixaMedianOfNine(u), ixaMedianOfNine(v), 0.0f, 1.0f));
}
