/* The pair flow's own program: forms of the flow's steps that give the stitcher program's results
 * bit for bit at a fraction of their cost on a CPU device. Built on its own, so it carries the
 * few helpers it shares with the stitcher's kernels. */

inline int ixaInside(int2 p, int width, int height)
{
    return p.x >= 0 && p.y >= 0 && p.x < width && p.y < height;
}

/* Catmull-Rom weights of four taps, as the stitcher's bicubic copy sums them. */
inline float4 ixaCubic(float4 p0, float4 p1, float4 p2, float4 p3, float t)
{
    return p1 + 0.5f * t * (p2 - p0 + t * (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3 + t * (3.0f * (p1 - p2) + p3 - p0)));
}

/* The anti-aliasing of an image: what a bicubic enlargement by factor into a (w factor) x
 * (h factor) image, read back at every factor-th pixel by the nearest copy, gives for the w x h
 * destination, without the enlargement. Each destination pixel works out which
 * pixel of the enlargement the nearest copy picks, and that pixel's bicubic read of the source
 * (at the source offset), with the copies' own position arithmetic: the enlargement's other
 * factor^2 - 1 pixels per destination pixel were computed only to be dropped. The value is
 * written once, where the enlargement stored it and the copy stored it again unchanged. */
__kernel void antiAliasBicubic(__read_only image2d_t source, __write_only image2d_t destination, int sourceX,
                               int sourceY, int factor)
{
    const int2 g = (int2)(get_global_id(0), get_global_id(1));
    const int2 size = (int2)(get_image_width(destination), get_image_height(destination));
    if (!ixaInside(g, size.x, size.y)) {
        return;
    }
    const int2 large = size * factor;
    /* The nearest copy: the enlargement's pixel under the destination pixel's centre. */
    const float2 toLarge = (float2)((float)large.x / (float)size.x, (float)large.y / (float)size.y);
    const int2 picked = clamp(convert_int2(floor(((float2)(g.x, g.y) + 0.5f) * toLarge + (float2)(0.0f))), (int2)(0),
                              large - 1);
    /* The enlargement's bicubic read for that pixel. */
    const float2 toSource = (float2)((float)get_image_width(source) / (float)large.x,
                                     (float)get_image_height(source) / (float)large.y);
    const float2 at = ((float2)(picked.x, picked.y) + 0.5f) * toSource + (float2)(sourceX, sourceY) - 0.5f;
    const float2 base = floor(at);
    const float2 t = at - base;
    const int2 b = convert_int2(base);
    const int2 last = (int2)(get_image_width(source) - 1, get_image_height(source) - 1);
    const int x0 = clamp(b.x - 1, 0, last.x);
    const int x1 = clamp(b.x, 0, last.x);
    const int x2 = clamp(b.x + 1, 0, last.x);
    const int x3 = clamp(b.x + 2, 0, last.x);
    float4 rows[4];
    for (int j = 0; j < 4; ++j) {
        const int y = clamp(b.y + j - 1, 0, last.y);
        rows[j] = ixaCubic(read_imagef(source, (int2)(x0, y)), read_imagef(source, (int2)(x1, y)),
                           read_imagef(source, (int2)(x2, y)), read_imagef(source, (int2)(x3, y)), t.x);
    }
    write_imagef(destination, g, ixaCubic(rows[0], rows[1], rows[2], rows[3], t.y));
}
