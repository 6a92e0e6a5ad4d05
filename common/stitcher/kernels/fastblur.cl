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

/* The same moving average down the columns. */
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

/* Fast blur: a weighted blend of six successively halved copies of the image (a cheap
 * stand-in for a wide Gaussian). Each level is read with bilinear filtering at this pixel's
 * place in normalised coordinates, so coarse levels come back smoothly interpolated. */
__kernel void fastBlur(__read_only image2d_t level0, __read_only image2d_t level1, __read_only image2d_t level2,
                       __read_only image2d_t level3, __read_only image2d_t level4, __read_only image2d_t level5,
                       float weight0, float weight1, float weight2, float weight3, float weight4, float weight5,
                       __write_only image2d_t destination)
{
    const int2 g = (int2)(get_global_id(0), get_global_id(1));
    const int width = get_image_width(destination);
    const int height = get_image_height(destination);
    if (!ixaInside(g, width, height)) {
        return;
    }
    const float2 at = ((float2)(g.x, g.y) + 0.5f) / (float2)(width, height);
    float4 sum = weight0 * read_imagef(level0, ixaLinearNormalized, at);
    sum += weight1 * read_imagef(level1, ixaLinearNormalized, at);
    sum += weight2 * read_imagef(level2, ixaLinearNormalized, at);
    sum += weight3 * read_imagef(level3, ixaLinearNormalized, at);
    sum += weight4 * read_imagef(level4, ixaLinearNormalized, at);
    sum += weight5 * read_imagef(level5, ixaLinearNormalized, at);
    write_imagef(destination, g, sum);
}
