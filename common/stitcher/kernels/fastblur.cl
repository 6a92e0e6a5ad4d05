/* Box (moving average) filters, one direction each, edges clamped. */

__kernel void averageFilterImageHorizontal(__read_only image2d_t source, __write_only image2d_t destination,
                                           int radius)
{
    const int2 g = (int2)(get_global_id(0), get_global_id(1));
    if (!ixaInside(g, get_image_width(destination), get_image_height(destination))) {
        return;
    }
    float4 sum = (float4)(0.0f);
    for (int k = -radius; k <= radius; ++k) {
        sum += read_imagef(source, ixaNearest, g + (int2)(k, 0));
    }
    write_imagef(destination, g, sum / (float)(2 * radius + 1));
}

__kernel void averageFilterImageVertical(__read_only image2d_t source, __write_only image2d_t destination, int radius)
{
    const int2 g = (int2)(get_global_id(0), get_global_id(1));
    if (!ixaInside(g, get_image_width(destination), get_image_height(destination))) {
        return;
    }
    float4 sum = (float4)(0.0f);
    for (int k = -radius; k <= radius; ++k) {
        sum += read_imagef(source, ixaNearest, g + (int2)(0, k));
    }
    write_imagef(destination, g, sum / (float)(2 * radius + 1));
}
