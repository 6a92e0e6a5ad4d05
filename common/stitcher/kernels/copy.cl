/* Copies, crops and resampling copies. Integer offsets move the read (source x, y) and the
 * write (destination x, y) positions of each work item. */

/* Pixel-exact scaled copy; reads outside the source and writes outside the destination are
 * skipped. */
__kernel void copyPixels(__read_only image2d_t source, __write_only image2d_t destination, float factor,
                         int sourceX, int sourceY, int destinationX, int destinationY)
{
    const int2 g = (int2)(get_global_id(0), get_global_id(1));
    const int2 s = g + (int2)(sourceX, sourceY);
    const int2 d = g + (int2)(destinationX, destinationY);
    if (ixaInside(s, get_image_width(source), get_image_height(source)) &&
        ixaInside(d, get_image_width(destination), get_image_height(destination))) {
        write_imagef(destination, d, factor * read_imagef(source, ixaNearest, s));
    }
}

/* As copyPixels, but columns wrap around both images: a band across the panorama's back seam
 * (yaw +-180) continues on the other side. */
__kernel void copyPixelsBackSeam(__read_only image2d_t source, __write_only image2d_t destination, float factor,
                                 int sourceX, int sourceY, int destinationX, int destinationY)
{
    const int2 g = (int2)(get_global_id(0), get_global_id(1));
    const int sw = get_image_width(source);
    const int dw = get_image_width(destination);
    int2 s = g + (int2)(sourceX, sourceY);
    int2 d = g + (int2)(destinationX, destinationY);
    s.x = ((s.x % sw) + sw) % sw;
    d.x = ((d.x % dw) + dw) % dw;
    if (s.y >= 0 && s.y < get_image_height(source) && d.y >= 0 && d.y < get_image_height(destination)) {
        write_imagef(destination, d, factor * read_imagef(source, ixaNearest, s));
    }
}

/* Scaled copy of a window; reads past the source edge repeat the edge pixel. */
__kernel void cropImage(__read_only image2d_t source, __write_only image2d_t destination, float factor,
                        int sourceX, int sourceY, int destinationX, int destinationY)
{
    const int2 g = (int2)(get_global_id(0), get_global_id(1));
    const int2 d = g + (int2)(destinationX, destinationY);
    if (ixaInside(d, get_image_width(destination), get_image_height(destination))) {
        write_imagef(destination, d, factor * read_imagef(source, ixaNearest, g + (int2)(sourceX, sourceY)));
    }
}

/* Nearest neighbour. */
__kernel void copyImageNearest(__read_only image2d_t source, __write_only image2d_t destination, float factor,
                               int sourceX, int sourceY, int destinationX, int destinationY)
{
    const int2 g = (int2)(get_global_id(0), get_global_id(1));
    const int2 d = g + (int2)(destinationX, destinationY);
    if (ixaInside(d, get_image_width(destination), get_image_height(destination))) {
        const float2 at = ixaResamplePosition(source, g, sourceX, sourceY);
        write_imagef(destination, d, factor * read_imagef(source, ixaNearest, convert_int2(floor(at))));
    }
}

/* Bilinear. */
__kernel void copyImageLinear(__read_only image2d_t source, __write_only image2d_t destination, float factor,
                              int sourceX, int sourceY, int destinationX, int destinationY)
{
    const int2 g = (int2)(get_global_id(0), get_global_id(1));
    const int2 d = g + (int2)(destinationX, destinationY);
    if (ixaInside(d, get_image_width(destination), get_image_height(destination))) {
        write_imagef(destination, d, factor * read_imagef(source, ixaLinear, ixaResamplePosition(source, g, sourceX, sourceY)));
    }
}

/* Bilinear over a 2 x 2 box of the destination pixel's footprint, against aliasing when
 * shrinking. */
__kernel void copyImageLinearBlur(__read_only image2d_t source, __write_only image2d_t destination, float factor,
                                  int sourceX, int sourceY, int destinationX, int destinationY)
{
    const int2 g = (int2)(get_global_id(0), get_global_id(1));
    const int2 d = g + (int2)(destinationX, destinationY);
    if (!ixaInside(d, get_image_width(destination), get_image_height(destination))) {
        return;
    }
    const float2 at = ixaResamplePosition(source, g, sourceX, sourceY);
    const float2 q = 0.25f * (float2)((float)get_image_width(source) / get_global_size(0),
                                      (float)get_image_height(source) / get_global_size(1));
    const float4 sum = read_imagef(source, ixaLinear, at + (float2)(-q.x, -q.y)) +
                       read_imagef(source, ixaLinear, at + (float2)(q.x, -q.y)) +
                       read_imagef(source, ixaLinear, at + (float2)(-q.x, q.y)) +
                       read_imagef(source, ixaLinear, at + (float2)(q.x, q.y));
    write_imagef(destination, d, factor * 0.25f * sum);
}

/* Radial lens correction about a centre: correction = (centre x, centre y, k1, k2) in pixels,
 * the radius normalising the distance from the centre. */
__kernel void copyImageLensCorrection(__read_only image2d_t source, __write_only image2d_t destination, int radius,
                                      float4 correction)
{
    const int2 g = (int2)(get_global_id(0), get_global_id(1));
    if (!ixaInside(g, get_image_width(destination), get_image_height(destination))) {
        return;
    }
    const float2 centre = correction.xy;
    const float2 offset = (float2)(g.x, g.y) - centre;
    const float r2 = dot(offset, offset) / fmax((float)(radius * radius), 1.0f);
    const float2 at = centre + offset * (1.0f + correction.z * r2 + correction.w * r2 * r2);
    write_imagef(destination, g, read_imagef(source, ixaLinear, at + 0.5f));
}

/* The first two channels of each source side by side: (a.x, a.y, b.x, b.y). */
__kernel void combineChannels(__read_only image2d_t first, __read_only image2d_t second,
                              __write_only image2d_t destination)
{
    const int2 g = (int2)(get_global_id(0), get_global_id(1));
    if (ixaInside(g, get_image_width(destination), get_image_height(destination))) {
        const float4 a = read_imagef(first, ixaNearest, g);
        const float4 b = read_imagef(second, ixaNearest, g);
        write_imagef(destination, g, (float4)(a.x, a.y, b.x, b.y));
    }
}

/* Two eye panoramas as one picture, the first eye on top: rows below the first image's height
 * come from the second, moved up by that height. */
__kernel void combineImagesTopBottom(__read_only image2d_t first, __read_only image2d_t second,
                                     __write_only image2d_t destination)
{
    const int2 g = (int2)(get_global_id(0), get_global_id(1));
    if (!ixaInside(g, get_image_width(destination), get_image_height(destination))) {
        return;
    }
    const int split = get_image_height(first);
    const float4 v =
        g.y < split ? read_imagef(first, ixaNearest, g) : read_imagef(second, ixaNearest, g - (int2)(0, split));
    write_imagef(destination, g, v);
}

/* Two eye panoramas as one picture, the first eye on the left. */
__kernel void combineImagesSideBySide(__read_only image2d_t first, __read_only image2d_t second,
                                      __write_only image2d_t destination)
{
    const int2 g = (int2)(get_global_id(0), get_global_id(1));
    if (!ixaInside(g, get_image_width(destination), get_image_height(destination))) {
        return;
    }
    const int split = get_image_width(first);
    const float4 v =
        g.x < split ? read_imagef(first, ixaNearest, g) : read_imagef(second, ixaNearest, g - (int2)(split, 0));
    write_imagef(destination, g, v);
}
