/* Transfer functions. */

/* The sRGB decoding curve (IEC 61966-2-1), from sRGB-encoded values back to linear light.
 * Colour channels 0 to 2 only; alpha is kept. Values below the curve's linear toe, negatives
 * included, take its linear segment. */
inline float ixaSrgbToLinear(float v)
{
    return v <= 0.04045f ? v / 12.92f : pow((v + 0.055f) / 1.055f, 2.4f);
}

__kernel void inverseGammaCorrection(__read_only image2d_t source, __write_only image2d_t destination)
{
    const int2 g = (int2)(get_global_id(0), get_global_id(1));
    if (!ixaInside(g, get_image_width(destination), get_image_height(destination))) {
        return;
    }
    const float4 v = read_imagef(source, ixaNearest, g);
    write_imagef(destination, g, (float4)(ixaSrgbToLinear(v.x), ixaSrgbToLinear(v.y), ixaSrgbToLinear(v.z), v.w));
}
