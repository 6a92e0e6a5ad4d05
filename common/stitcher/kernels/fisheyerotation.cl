/* Warp maps between panoramas and fisheye cameras. */

/* For each pixel of an equirectangular warp image (RGBA float): the camera image position
 * (x, y) the lens model gives for its direction, 1 in z where the lens sees it (0 and no
 * position otherwise). */
__kernel void buildRotatedFisheyeWarp(__write_only image2d_t warp, LensDescriptor lens, RotationQuaternion rotation)
{
    const int2 g = (int2)(get_global_id(0), get_global_id(1));
    const int width = get_image_width(warp);
    const int height = get_image_height(warp);
    if (!ixaInside(g, width, height)) {
        return;
    }
    float d[3];
    float v[3];
    panoramaDirection((float)g.x, (float)g.y, (float)width, (float)height, 0, d);
    rotateByInverse(rotation, d[0], d[1], d[2], v);
    float px = 0.0f;
    float py = 0.0f;
    const int seen = lensProject(&lens, v[0], v[1], v[2], &px, &py);
    write_imagef(warp, g, seen != 0 ? (float4)(px, py, 1.0f, 0.0f) : (float4)(0.0f));
}

/* Turns the radii in rays[0 .. count) into the angles off the axis of their rays, in place, with
 * the angles' sines and cosines, sixteen at a time; a block of sixteen rays that no item needs
 * (negative radii) is skipped. Every work item calls this with the same count (it holds
 * barriers). */
inline void ixaGroupThetas(const LensDescriptor* lens, __local float* rays, __local float* sines,
                           __local float* cosines, int count)
{
    barrier(CLK_LOCAL_MEM_FENCE);
    const int lid = (int)(get_local_id(1) * get_local_size(0) + get_local_id(0));
    const int items = (int)(get_local_size(0) * get_local_size(1));
    for (int block = lid; 16 * block < count; block += items) {
        const float16 r = vload16(block, rays);
        if (any(r >= 0.0f)) {
            const float16 theta = lensTheta16(lens, r);
            vstore16(theta, block, rays);
            vstore16(sin(theta), block, sines);
            vstore16(cos(theta), block, cosines);
        }
    }
    barrier(CLK_LOCAL_MEM_FENCE);
}

/* A camera's fisheye image re-rendered as the fisheye view of the same lens turned by the
 * rotation (inverse mapping, bilinear): each pixel of the S x S destination, centred on the
 * square, is unprojected through the lens, turned into the camera's frame and projected into
 * the source. Pixels the camera does not see are 0 with alpha 0. A group whose items fit its
 * tables works in three passes split by barriers: the radii's Newton steps sixteen rays at a time,
 * then every item's source position, then the reads and writes. On a CPU device the first two,
 * free of image calls, run several items side by side; a larger group takes each item alone. */
#define IXA_FISHEYE_ROTATION_ITEMS 256

__kernel void rotatedFisheyeImage(__read_only image2d_t source, __write_only image2d_t destination,
                                  LensDescriptor lens, RotationQuaternion rotation)
{
    __local float rays[IXA_FISHEYE_ROTATION_ITEMS];
    __local float sines[IXA_FISHEYE_ROTATION_ITEMS];
    __local float cosines[IXA_FISHEYE_ROTATION_ITEMS];
    __local float sourceX[IXA_FISHEYE_ROTATION_ITEMS];
    __local float sourceY[IXA_FISHEYE_ROTATION_ITEMS];
    __local int seen[IXA_FISHEYE_ROTATION_ITEMS];
    const int2 g = (int2)(get_global_id(0), get_global_id(1));
    const int size = get_image_width(destination);
    const int inside = ixaInside(g, size, get_image_height(destination));
    const float centre = 0.5f * (float)size;
    const int lid = (int)(get_local_id(1) * get_local_size(0) + get_local_id(0));
    const int items = (int)(get_local_size(0) * get_local_size(1));
    const float dx = (float)g.x - centre;
    const float dy = (float)g.y - centre;
    const float r = sqrt(dx * dx + dy * dy);
    if (items > IXA_FISHEYE_ROTATION_ITEMS) {
        if (!inside) {
            return;
        }
        float d[3];
        float v[3];
        float4 colour = (float4)(0.0f);
        if (lensUnprojectAbout(&lens, centre, centre, (float)g.x, (float)g.y, d) != 0) {
            rotateByInverse(rotation, d[0], d[1], d[2], v);
            float px = 0.0f;
            float py = 0.0f;
            if (lensProject(&lens, v[0], v[1], v[2], &px, &py) != 0) {
                colour = ixaSamplerLinearRead(source, (float2)(px + 0.5f, py + 0.5f));
                colour.w = 1.0f;
            }
        }
        write_imagef(destination, g, colour);
        return;
    }
    rays[lid] = inside ? r : -1.0f;
    ixaGroupThetas(&lens, rays, sines, cosines, items);
    {
        const float theta = rays[lid];
        float d[3];
        float v[3];
        float px = 0.0f;
        float py = 0.0f;
        int found = 0;
        if (inside && theta <= lens.maxLensFov) {
            lensDirectionOf(dx, dy, r, sines[lid], cosines[lid], d);
            rotateByInverse(rotation, d[0], d[1], d[2], v);
            found = lensProjectInline(&lens, v[0], v[1], v[2], &px, &py);
        }
        sourceX[lid] = px + 0.5f;
        sourceY[lid] = py + 0.5f;
        seen[lid] = found;
    }
    barrier(CLK_LOCAL_MEM_FENCE);
    if (inside) {
        float4 colour = (float4)(0.0f);
        if (seen[lid] != 0) {
            colour = ixaSamplerLinearRead(source, (float2)(sourceX[lid], sourceY[lid]));
            colour.w = 1.0f;
        }
        write_imagef(destination, g, colour);
    }
}

/* Whether a yaw lies in the band from start to end (degrees); a band whose start lies beyond
 * its end runs across the back at +-180. */
inline int ixaInYawBand(float yaw, float start, float end)
{
    return start <= end ? (yaw >= start && yaw <= end) : (yaw >= start || yaw <= end);
}

/* The seam area of a camera pair in its flow view, an equidistant fisheye of field of view fov
 * (radians) across the target's width, centred on it (x right, y down, z along the view axis).
 * A pixel belongs to the area when its yaw about the view axis lies in either seam band,
 * [angles.x, angles.y] or [angles.z, angles.w] (degrees), and its angle from the zenith lies
 * below the top strip's limit min(strips.x, strips.y) and above the bottom strip's
 * max(strips.z, strips.w) (degrees from the zenith; a bottom limit of 0 means no bottom strip):
 * with direct top and bottom bands the seams exist only between the strips. 1 in every channel
 * inside, 0 outside. */
__kernel void seamAreaFisheyeMask(float4 angles, float4 strips, float fov, __write_only image2d_t target)
{
    const int2 g = (int2)(get_global_id(0), get_global_id(1));
    const int w = get_image_width(target);
    const int h = get_image_height(target);
    if (!ixaInside(g, w, h)) {
        return;
    }
    const float radius = 0.5f * (float)w;
    const float dx = (float)g.x + 0.5f - 0.5f * (float)w;
    const float dy = (float)g.y + 0.5f - 0.5f * (float)h;
    const float r = sqrt(dx * dx + dy * dy);
    const float theta = r / radius * 0.5f * fov;
    float inside = 0.0f;
    if (theta <= 0.5f * fov) {
        const float s = sin(theta);
        const float x = r > 0.0f ? s * dx / r : 0.0f;
        const float y = r > 0.0f ? s * dy / r : 0.0f;
        const float z = cos(theta);
        const float yaw = atan2(x, z) * (180.0f / IXA_PI_F);
        const float zenith = acos(clamp(-y, -1.0f, 1.0f)) * (180.0f / IXA_PI_F);
        const int band = ixaInYawBand(yaw, angles.x, angles.y) || ixaInYawBand(yaw, angles.z, angles.w);
        const float top = fmin(strips.x, strips.y);
        const float bottom = fmax(strips.z, strips.w);
        const int between = zenith >= top && (bottom <= 0.0f || zenith <= bottom);
        inside = band && between ? 1.0f : 0.0f;
    }
    write_imagef(target, g, (float4)(inside));
}
