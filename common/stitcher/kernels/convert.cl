/* Format conversions. Float images hold B, G, R, A in channels 0 to 3: camera frames arrive
 * with R first and are swapped on the way in; packed outputs are written R, G, B(, A). Packed
 * host layouts are buffers indexed by the image's rows. Unsigned integer images scale by the
 * largest value of their channel type. */

inline float ixaUnsignedMax(int type)
{
    return type == CLK_UNSIGNED_INT8 ? 255.0f : (type == CLK_UNSIGNED_INT16 ? 65535.0f : 4294967295.0f);
}

inline uint4 ixaToUnsigned(float4 v, float top)
{
    return convert_uint4_sat_rte(clamp(v, 0.0f, 1.0f) * top);
}

#define IXA_PIXEL_OF(image)                                                                                            \
    const int2 g = (int2)(get_global_id(0), get_global_id(1));                                                         \
    const int width = get_image_width(image);                                                                          \
    if (!ixaInside(g, width, get_image_height(image))) {                                                               \
        return;                                                                                                        \
    }                                                                                                                  \
    const int index = g.y * width + g.x

/* Unsigned to unsigned, values unchanged. */
__kernel void convertImageFormatUItoUI(__read_only image2d_t source, __write_only image2d_t destination)
{
    IXA_PIXEL_OF(destination);
    (void)index;
    write_imageui(destination, g, read_imageui(source, ixaNearest, g));
}

/* Float to float, values unchanged (also narrows float to half). */
__kernel void convertImageFormatFLOATtoFLOAT(__read_only image2d_t source, __write_only image2d_t destination)
{
    IXA_PIXEL_OF(destination);
    (void)index;
    write_imagef(destination, g, read_imagef(source, ixaNearest, g));
}

/* Channels 0 and 2 exchanged. */
__kernel void convertImageFormatFLOATBGRAtoFLOATRGBA(__read_only image2d_t source, __write_only image2d_t destination)
{
    IXA_PIXEL_OF(destination);
    (void)index;
    write_imagef(destination, g, read_imagef(source, ixaNearest, g).zyxw);
}

/* One channel to grey: (r, r, r, 1). */
__kernel void convertImageFormatFLOATRtoFLOATRGBA(__read_only image2d_t source, __write_only image2d_t destination)
{
    IXA_PIXEL_OF(destination);
    (void)index;
    const float r = read_imagef(source, ixaNearest, g).x;
    write_imagef(destination, g, (float4)(r, r, r, 1.0f));
}

/* Camera frame (R, G, B, A unsigned) to B, G, R, A floats in [0, 1]. */
__kernel void convertImageFormatUItoFLOAT(__read_only image2d_t source, __write_only image2d_t destination)
{
    IXA_PIXEL_OF(destination);
    (void)index;
    const float4 v = convert_float4(read_imageui(source, ixaNearest, g)) / ixaUnsignedMax(get_image_channel_data_type(source));
    write_imagef(destination, g, v.zyxw);
}

/* Floats in [0, 1] to unsigned of the destination's depth, channel order kept. */
__kernel void convertImageFormatFLOATtoUI(__read_only image2d_t source, __write_only image2d_t destination)
{
    IXA_PIXEL_OF(destination);
    (void)index;
    write_imageui(destination, g,
                  ixaToUnsigned(read_imagef(source, ixaNearest, g), ixaUnsignedMax(get_image_channel_data_type(destination))));
}

/* Wide normalised colour (10 or 16 bits) to unsigned of the destination's depth. */
__kernel void convertImageFormatRGBWIDtoUI(__read_only image2d_t source, __write_only image2d_t destination)
{
    IXA_PIXEL_OF(destination);
    (void)index;
    write_imageui(destination, g,
                  ixaToUnsigned(read_imagef(source, ixaNearest, g), ixaUnsignedMax(get_image_channel_data_type(destination))));
}

/* Packed R, G, B floats to B, G, R, A floats, alpha 1. */
__kernel void convertImageFormatPACKED_RGB_FLOATtoFLOAT(__global const float* source, __write_only image2d_t destination)
{
    IXA_PIXEL_OF(destination);
    const float3 rgb = vload3(index, source);
    write_imagef(destination, g, (float4)(rgb.z, rgb.y, rgb.x, 1.0f));
}

/* Packed R, G, B 16-bit values to B, G, R, A floats in [0, 1], alpha 1. */
__kernel void convertImageFormatPACKED_RGB_SHORTtoFLOAT(__global const ushort* source, __write_only image2d_t destination)
{
    IXA_PIXEL_OF(destination);
    const float3 rgb = convert_float3(vload3(index, source)) / 65535.0f;
    write_imagef(destination, g, (float4)(rgb.z, rgb.y, rgb.x, 1.0f));
}

/* Packed R, G, B bytes to B, G, R, A floats in [0, 1], alpha 1. */
__kernel void convertImageFormatPACKED_RGB_UCHARtoFLOAT(__global const uchar* source, __write_only image2d_t destination)
{
    IXA_PIXEL_OF(destination);
    const float3 rgb = convert_float3(vload3(index, source)) / 255.0f;
    write_imagef(destination, g, (float4)(rgb.z, rgb.y, rgb.x, 1.0f));
}

/* B, G, R, A floats to packed R, G, B 16-bit values, clamped to [0, 1] and rounded. */
__kernel void convertImageFormatFLOATtoPACKED_RGB_SHORT(__read_only image2d_t source, __global ushort* destination)
{
    IXA_PIXEL_OF(source);
    const float4 v = read_imagef(source, ixaNearest, g);
    vstore3(convert_ushort3_sat_rte(clamp(v.zyx, 0.0f, 1.0f) * 65535.0f), index, destination);
}

/* B, G, R, A floats to packed R, G, B floats, alpha dropped. */
__kernel void convertImageFormatFLOATtoPACKED_RGB_FLOAT(__read_only image2d_t source, __global float* destination)
{
    IXA_PIXEL_OF(source);
    vstore3(read_imagef(source, ixaNearest, g).zyx, index, destination);
}

/* Output mode 1: bytes R, G, B, A. */
__kernel void convertImageFormatFLOATtoPACKED_RGBA_UCHAR(__read_only image2d_t source, __global uchar* destination)
{
    IXA_PIXEL_OF(source);
    const float4 v = read_imagef(source, ixaNearest, g);
    vstore4(convert_uchar4_sat_rte(clamp(v.zyxw, 0.0f, 1.0f) * 255.0f), index, destination);
}

/* B, G, R, A floats to packed R, G, B bytes, clamped to [0, 1] and rounded. */
__kernel void convertImageFormatFLOATtoPACKED_RGB_UCHAR(__read_only image2d_t source, __global uchar* destination)
{
    IXA_PIXEL_OF(source);
    const float4 v = read_imagef(source, ixaNearest, g);
    vstore3(convert_uchar3_sat_rte(clamp(v.zyx, 0.0f, 1.0f) * 255.0f), index, destination);
}

/* One 32-bit word per pixel holding the bytes R, G, B, A from the lowest up. */
__kernel void convertImageFormatUIPackedtoFLOAT(__global const uint* source, __write_only image2d_t destination)
{
    IXA_PIXEL_OF(destination);
    const uint word = source[index];
    const float4 rgba = (float4)(word & 0xff, (word >> 8) & 0xff, (word >> 16) & 0xff, word >> 24) / 255.0f;
    write_imagef(destination, g, rgba.zyxw);
}

/* B, G, R, A floats to one word of bytes R, G, B, A from the lowest up, clamped and rounded. */
__kernel void convertImageFormatFLOATtoUIPacked(__read_only image2d_t source, __global uint* destination)
{
    IXA_PIXEL_OF(source);
    const uint4 c = convert_uint4_sat_rte(clamp(read_imagef(source, ixaNearest, g).zyxw, 0.0f, 1.0f) * 255.0f);
    destination[index] = c.x | (c.y << 8) | (c.z << 16) | (c.w << 24);
}

/* A width x height window of floats moved from one place to another. */
__kernel void convertPartialImageFLOATtoFLOAT(__read_only image2d_t source, __write_only image2d_t destination,
                                              int sourceX, int sourceY, int destinationX, int destinationY, int width,
                                              int height)
{
    const int2 g = (int2)(get_global_id(0), get_global_id(1));
    if (g.x >= width || g.y >= height) {
        return;
    }
    const int2 d = g + (int2)(destinationX, destinationY);
    if (ixaInside(d, get_image_width(destination), get_image_height(destination))) {
        write_imagef(destination, d, read_imagef(source, ixaNearest, g + (int2)(sourceX, sourceY)));
    }
}
