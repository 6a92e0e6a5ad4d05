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
    float4 rows[4];
    for (int j = 0; j < 4; ++j) {
        const int y = b.y + j - 1;
        rows[j] = ixaCubic(read_imagef(source, ixaNearest, (int2)(b.x - 1, y)),
                           read_imagef(source, ixaNearest, (int2)(b.x, y)),
                           read_imagef(source, ixaNearest, (int2)(b.x + 1, y)),
                           read_imagef(source, ixaNearest, (int2)(b.x + 2, y)), t.x);
    }
    write_imagef(destination, d, factor * ixaCubic(rows[0], rows[1], rows[2], rows[3], t.y));
}
