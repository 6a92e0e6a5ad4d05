/* Interpolation masks over the synthesised view of a seam (the view geometry of warp.cl: an
 * ideal equidistant fisheye whose circle reaches fov off its axis, looking at the pair's centre).
 * Angles are degrees about the view's axis, negative to the left.
 *
 * A mask pixel holds (blend, inside): blend is where the pixel's horizontal angle lies in its
 * eye's seam band, 0 at the band's left end (camera A's side) to 1 at its right end (camera B's),
 * clamped beyond; inside is 1 within the band widened by IXA_MASK_MARGIN degrees on both sides
 * (so that the band's resampling and the hole filling read only view pixels that were made) and
 * between the strips, 0 elsewhere. The mask image may have two or four channels. */

#define IXA_MASK_MARGIN 2.0f

/* Limits of the top and bottom strips, degrees from the zenith: (top high, top low, bottom
 * high, bottom low); a bottom limit of 0 means no bottom strip. With direct top and bottom bands
 * the seams exist only between the strips; with the defaults (0, 0, 180, 180) everywhere. */
inline int ixaBetweenStrips(float zenith, float4 strips)
{
    const float top = fmin(strips.x, strips.y);
    const float bottom = fmax(strips.z, strips.w);
    return zenith >= top && (bottom <= 0.0f || zenith <= bottom);
}

/* Blend and inside of one band [low, high]; inside is 0 for a band without width. */
inline float2 ixaBandMask(float yaw, float low, float high)
{
    if (!(high > low)) {
        return (float2)(0.0f);
    }
    const float blend = clamp((yaw - low) / (high - low), 0.0f, 1.0f);
    const float inside = yaw >= low - IXA_MASK_MARGIN && yaw <= high + IXA_MASK_MARGIN ? 1.0f : 0.0f;
    return (float2)(blend, inside);
}

inline void ixaWriteViewMask(__write_only image2d_t mask, int2 g, float2 m)
{
    write_imagef(mask, g, (float4)(m.x, m.y, 0.0f, 1.0f));
}

/* One eye's band [band.x, band.y]; the other eye's range is not this eye's and marks nothing. */
inline void ixaSingleEyeMask(float2 band, float4 strips, float fov, __write_only image2d_t mask)
{
    const int2 g = (int2)(get_global_id(0), get_global_id(1));
    const int size = get_image_width(mask);
    if (!ixaInside(g, size, get_image_height(mask))) {
        return;
    }
    float d[3];
    float2 m = (float2)(0.0f);
    if (ixaViewDirection((float2)(g.x, g.y), (float)size, fov, d) != 0 && ixaBetweenStrips(ixaViewZenith(d), strips)) {
        m = ixaBandMask(ixaViewYaw(d), band.x, band.y);
    }
    ixaWriteViewMask(mask, g, m);
}

/* range: (other eye's start, end, left eye's band start, end). */
__kernel void interpolationLefteyeFisheyeMask(float4 range, float4 strips, float fov, __write_only image2d_t mask)
{
    ixaSingleEyeMask(range.zw, strips, fov, mask);
}

/* range: (right eye's band start, end, other eye's start, end). */
__kernel void interpolationRighteyeFisheyeMask(float4 range, float4 strips, float fov, __write_only image2d_t mask)
{
    ixaSingleEyeMask(range.xy, strips, fov, mask);
}

/* Both eyes' bands in one view, range (right start, right end, left start, end): a pixel takes
 * the band it lies in (the left one where they overlap), no strip limit. */
__kernel void interpolationFisheyeMask(float4 range, float fov, __write_only image2d_t mask)
{
    const int2 g = (int2)(get_global_id(0), get_global_id(1));
    const int size = get_image_width(mask);
    if (!ixaInside(g, size, get_image_height(mask))) {
        return;
    }
    float d[3];
    float2 m = (float2)(0.0f);
    if (ixaViewDirection((float2)(g.x, g.y), (float)size, fov, d) != 0) {
        const float yaw = ixaViewYaw(d);
        const float2 left = ixaBandMask(yaw, range.z, range.w);
        const float2 right = ixaBandMask(yaw, range.x, range.y);
        m = left.y > 0.0f ? left : right;
    }
    ixaWriteViewMask(mask, g, m);
}

/* The same over an equirectangular image: column c is yaw c * 360 / width - 180; range (right
 * start, right end, left start, left end) in panorama yaws. */
__kernel void interpolationSphericalMask(float4 range, __write_only image2d_t mask)
{
    const int2 g = (int2)(get_global_id(0), get_global_id(1));
    const int width = get_image_width(mask);
    if (!ixaInside(g, width, get_image_height(mask))) {
        return;
    }
    const float yaw = (float)g.x * 360.0f / (float)width - 180.0f;
    const float2 left = ixaBandMask(yaw, range.z, range.w);
    const float2 right = ixaBandMask(yaw, range.x, range.y);
    ixaWriteViewMask(mask, g, left.y > 0.0f ? left : right);
}
