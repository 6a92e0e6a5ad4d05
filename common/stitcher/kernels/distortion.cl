/* Seam convergence: radial rescaling of the radial cameras' fisheye images along their seam
 * edges, and the seam error that scores a candidate rescaling.
 *
 * Angles of a fisheye pixel: the pixel is unprojected through the lens about the camera centre and
 * turned back by the "unroll" rotation, which the host gives as the camera's negated roll: a
 * camera rolled by a sees the scene turned by -a, so the inverse of that rotation levels the
 * image again. This gives a levelled camera-frame direction
 * (x right, y down, z along the axis). Its horizontal angle is atan2(x, z) and its vertical angle
 * atan2(-y, sqrt(x^2 + z^2)), in degrees; negative horizontal angles lie to the camera's left.
 * Its "seam row" is the row of the unrolled image position: centreY plus the unrolled vertical
 * offset, clamped to the image. The row table of a seam edge and the per-row factors use the same
 * rows, so a factor found for a panorama row lands on the fisheye rows that show it.
 *
 * Factors are 16.16 fixed point in the row buffers (65536 = 1.0) and plain floats in the maps; a
 * map factor f resamples the image radially about the centre so that content at radius f * r
 * moves to radius r. A scene point nearer than the sphere the panorama assumes is seen by a
 * radial camera further off its axis than from the rig centre, so near the seams its image lies
 * too far out; factors above 1 pull it back in, which is why the candidates run from 1.0 up.
 *
 * Seam error units: for every band pixel both strips see (alpha above one half), the absolute
 * differences of the three colour channels are summed in 8-bit code values (0..255 per channel,
 * rounded), so a segment's error is the mean per pixel of |dR| + |dG| + |dB| in codes, 0 to 765.
 * The static-scene hold of the back seam compares the change of a segment against 18.0 of these
 * units: six codes per channel on average. */

#define IXA_DEGREES (180.0f / IXA_PI_F)

inline int ixaSeamRow(float row, int height)
{
    const int r = (int)floor(row);
    return r < 0 ? 0 : (r >= height ? height - 1 : r);
}

/* Unrolled image offset of pixel (px, py) from the centre, and its seam row. */
inline float ixaUnrolledRow(float px, float py, float cx, float cy, RotationQuaternion unroll)
{
    float v[3];
    rotateByInverse(unroll, px - cx, py - cy, 0.0f, v);
    return cy + v[1];
}

/* Horizontal and vertical angle (degrees) of fisheye pixel (px, py); 0 when beyond the lens. */
inline int ixaFisheyeAngles(const LensDescriptor* lens, float px, float py, float cx, float cy,
                            RotationQuaternion unroll, float* horizontal, float* vertical)
{
    float d[3];
    if (lensUnprojectAbout(lens, cx, cy, px, py, d) == 0) {
        return 0;
    }
    float v[3];
    rotateByInverse(unroll, d[0], d[1], d[2], v);
    *horizontal = atan2(v[0], v[2]) * IXA_DEGREES;
    *vertical = atan2(-v[1], sqrt(v[0] * v[0] + v[2] * v[2])) * IXA_DEGREES;
    return 1;
}

/* Seam row table: one work item per panorama row p of a seam band; writes the fisheye row of the
 * camera at which the band's first column shows row p + bandOrigin.y. The lens field is not cut
 * here (the seam may lie just beyond it), and rows are clamped to the image. */
__kernel void computeSphericalToFisheyeLUT(__global int* rows, LensDescriptor lens, float2 panoramaSize,
                                           float2 fisheyeSize, float2 bandOrigin, RotationQuaternion rotation,
                                           float centreX, float centreY, RotationQuaternion unroll)
{
    const int p = get_global_id(1);
    if (get_global_id(0) != 0 || p >= (int)panoramaSize.y) {
        return;
    }
    float column = bandOrigin.x;
    if (column < 0.0f) {
        column += panoramaSize.x;
    }
    float d[3];
    float v[3];
    panoramaDirection(column, (float)p + bandOrigin.y, panoramaSize.x, panoramaSize.y, 0, d);
    rotateByInverse(rotation, d[0], d[1], d[2], v);
    const float norm = sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    float py = centreY;
    float px = centreX;
    if (norm > 0.0f) {
        const float theta = acos(clamp(v[2] / norm, -1.0f, 1.0f));
        const float r = lensRadius(&lens, theta);
        const float side = sqrt(v[0] * v[0] + v[1] * v[1]);
        if (side > 0.0f) {
            px = centreX + r * v[0] / side;
            py = centreY + r * v[1] / side;
        }
    }
    rows[p] = ixaSeamRow(ixaUnrolledRow(px, py, centreX, centreY, unroll), (int)fisheyeSize.y);
}

/* Seam error: adds, per segment, the difference sum and pixel count at 2n + 2s and 2n + 2s + 1 and
 * the three channel sums of the mean colour (codes) at 4n + 3s + c. A row belongs to the first
 * segment whose [begin, end) holds it (neighbouring ranges may share a row). */
__kernel void computeSeamDistortion(__read_only image2d_t stripA, __read_only image2d_t stripB, int segments,
                                    int rangeEntries, __global int* sums)
{
    const int2 g = (int2)(get_global_id(0), get_global_id(1));
    if (!ixaInside(g, get_image_width(stripA), get_image_height(stripA)) ||
        !ixaInside(g, get_image_width(stripB), get_image_height(stripB))) {
        return;
    }
    const float4 a = read_imagef(stripA, ixaNearest, g);
    const float4 b = read_imagef(stripB, ixaNearest, g);
    if (!(a.w > 0.5f && b.w > 0.5f)) {
        return;
    }
    int segment = -1;
    for (int s = 0; s < segments && 2 * s + 1 < rangeEntries; ++s) {
        if (g.y >= sums[2 * s] && g.y < sums[2 * s + 1]) {
            segment = s;
            break;
        }
    }
    if (segment < 0) {
        return;
    }
    const float3 ca = clamp(a.xyz, 0.0f, 1.0f) * 255.0f;
    const float3 cb = clamp(b.xyz, 0.0f, 1.0f) * 255.0f;
    const float3 difference = fabs(ca - cb);
    const float3 mean = 0.5f * (ca + cb);
    const int base = 2 * segments;
    atomic_add(&sums[base + 2 * segment], (int)rint(difference.x + difference.y + difference.z));
    atomic_add(&sums[base + 2 * segment + 1], 1);
    const int channels = 4 * segments + 3 * segment;
    atomic_add(&sums[channels], (int)rint(mean.x));
    atomic_add(&sums[channels + 1], (int)rint(mean.y));
    atomic_add(&sums[channels + 2], (int)rint(mean.z));
}

/* Back-seam map of one camera: inside the horizontal windows [w.x, w.y] (on the camera's left)
 * or [w.z, w.w] (on its right) a pixel takes the factor of its seam row, rows[rowOffset + row] /
 * 65536, scaled by `scale` about 1. The factor holds beyond a window's outer end too (the far side
 * of the seam, which a lens of more than 180 degrees still sees), and eases back to 1.0 over the
 * 15 degrees past its inner end, so the rescaled area joins the rest of the image without a step.
 * An empty window (low not below high) takes no pixel. Everywhere else the map is 1.0. */
#define IXA_EASE_DEGREES 15.0f

inline float ixaWindowWeight(float angle, float low, float high, int innerIsHigh)
{
    if (!(high > low)) {
        return 0.0f;
    }
    if (innerIsHigh ? angle <= high : angle >= low) {
        return 1.0f;
    }
    const float beyond = innerIsHigh ? angle - high : low - angle;
    if (beyond > 0.0f && beyond < IXA_EASE_DEGREES) {
        return 1.0f - beyond / IXA_EASE_DEGREES;
    }
    return 0.0f;
}

__kernel void distortionFisheyeMask(float4 window, LensDescriptor lens, float scale, __global const int* rows,
                                    int rowOffset, float centreX, float centreY, RotationQuaternion unroll,
                                    __write_only image2d_t map)
{
    const int2 g = (int2)(get_global_id(0), get_global_id(1));
    const int width = get_image_width(map);
    const int height = get_image_height(map);
    if (!ixaInside(g, width, height)) {
        return;
    }
    const float px = (float)g.x;
    const float py = (float)g.y;
    float horizontal = 0.0f;
    float vertical = 0.0f;
    float factor = 1.0f;
    if (ixaFisheyeAngles(&lens, px, py, centreX, centreY, unroll, &horizontal, &vertical) != 0) {
        /* The first window lies on the camera's left, so its inner end is its high end; the
         * second lies on the right. */
        const float weight = fmax(ixaWindowWeight(horizontal, window.x, window.y, 1),
                                  ixaWindowWeight(horizontal, window.z, window.w, 0));
        if (weight > 0.0f) {
            const int row = ixaSeamRow(ixaUnrolledRow(px, py, centreX, centreY, unroll), height);
            const float edge = 1.0f + scale * ((float)rows[rowOffset + row] / 65536.0f - 1.0f);
            factor = 1.0f + weight * (edge - 1.0f);
        }
    }
    write_imagef(map, g, (float4)(factor, 0.0f, 0.0f, 1.0f));
}

/* Whole-camera map from its three edges: edge 0 over [first.x, first.y], edge 1 over
 * [first.z, first.w], edge 2 over [second.x, second.y], each with its own row block (IHi rows
 * apart from rowOffset); between two windows the factor runs linearly from one edge's value to
 * the next, outside the outer windows it keeps the outer edge's value. Pixels whose vertical angle
 * lies outside [second.z, second.w], or beyond the lens, stay at 1.0. */
__kernel void distortionInterpolateMask(float4 first, float4 second, LensDescriptor lens, float scale,
                                        __global const int* rows, int rowsPerEdge, float centreX, float centreY,
                                        RotationQuaternion unroll, __write_only image2d_t map)
{
    const int2 g = (int2)(get_global_id(0), get_global_id(1));
    const int width = get_image_width(map);
    const int height = get_image_height(map);
    if (!ixaInside(g, width, height)) {
        return;
    }
    const float px = (float)g.x;
    const float py = (float)g.y;
    float horizontal = 0.0f;
    float vertical = 0.0f;
    float factor = 1.0f;
    if (ixaFisheyeAngles(&lens, px, py, centreX, centreY, unroll, &horizontal, &vertical) != 0 &&
        vertical >= second.z && vertical <= second.w) {
        const int row = ixaSeamRow(ixaUnrolledRow(px, py, centreX, centreY, unroll), rowsPerEdge);
        float value[3];
        for (int e = 0; e < 3; ++e) {
            value[e] = 1.0f + scale * ((float)rows[e * rowsPerEdge + row] / 65536.0f - 1.0f);
        }
        const float low[3] = {first.x, first.z, second.x};
        const float high[3] = {first.y, first.w, second.y};
        if (horizontal <= high[0]) {
            factor = value[0];
        } else if (horizontal >= low[2]) {
            factor = value[2];
        } else if (horizontal < low[1]) {
            const float span = low[1] - high[0];
            factor = span > 0.0f ? mix(value[0], value[1], (horizontal - high[0]) / span) : value[1];
        } else if (horizontal <= high[1]) {
            factor = value[1];
        } else {
            const float span = low[2] - high[1];
            factor = span > 0.0f ? mix(value[1], value[2], (horizontal - high[1]) / span) : value[2];
        }
    }
    write_imagef(map, g, (float4)(factor, 0.0f, 0.0f, 1.0f));
}

/* Radial resampling about (centreX, centreY): destination pixel p reads the source at
 * centre + (p - centre) * f, f the map's factor at p, bilinearly; a factor of 1.0 copies the pixel. */
__kernel void distortedFisheye(__read_only image2d_t source, __read_only image2d_t map, float centreX, float centreY,
                               __write_only image2d_t destination)
{
    const int2 g = (int2)(get_global_id(0), get_global_id(1));
    if (!ixaInside(g, get_image_width(destination), get_image_height(destination))) {
        return;
    }
    const float factor = read_imagef(map, ixaNearest, g).x;
    if (factor == 1.0f || !(factor > 0.0f)) {
        write_imagef(destination, g, read_imagef(source, ixaNearest, g));
        return;
    }
    const float2 centre = (float2)(centreX, centreY);
    const float2 at = centre + ((float2)(g.x, g.y) - centre) * factor;
    write_imagef(destination, g, read_imagef(source, ixaLinear, at + 0.5f));
}
