/* Catmull-Rom bicubic resampling copy, 4 x 4 taps. */

inline float4 ixaCubic(float4 p0, float4 p1, float4 p2, float4 p3, float t)
{
    return p1 + 0.5f * t * (p2 - p0 + t * (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3 + t * (3.0f * (p1 - p2) + p3 - p0)));
}

__kernel void copyImageBicubic(__read_only image2d_t source, __write_only image2d_t destination, float factor,
                               int sourceX, int sourceY, int destinationX, int destinationY)
{
    const int2 g = (int2)(get_global_id(0), get_global_id(1));
    const int2 d = g + (int2)(destinationX, destinationY);
    if (!ixaInside(d, get_image_width(destination), get_image_height(destination))) {
        return;
    }
    const float2 at = ixaResamplePosition(source, g, sourceX, sourceY) - 0.5f;
    const float2 base = floor(at);
    const float2 t = at - base;
    const int2 b = convert_int2(base);
    // The taps clamped to the edges here, as the nearest sampler would clamp them, and read
    // without a sampler: its address handling on all sixteen reads is most of the copy's cost.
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
    write_imagef(destination, d, factor * ixaCubic(rows[0], rows[1], rows[2], rows[3], t.y));
}
