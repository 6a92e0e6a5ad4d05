/* Downscaling. */

/* Mean of each factorX x factorY block of the source. */
__kernel void boxDownScale(__read_only image2d_t source, __write_only image2d_t destination, int factorX, int factorY)
{
    const int2 g = (int2)(get_global_id(0), get_global_id(1));
    if (!ixaInside(g, get_image_width(destination), get_image_height(destination))) {
        return;
    }
    float4 sum = (float4)(0.0f);
    for (int j = 0; j < factorY; ++j) {
        for (int i = 0; i < factorX; ++i) {
            sum += read_imagef(source, ixaNearest, (int2)(g.x * factorX + i, g.y * factorY + j));
        }
    }
    write_imagef(destination, g, sum / (float)(factorX * factorY));
}
