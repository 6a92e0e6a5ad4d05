/* Warping and view synthesis.
 *
 * The synthesised view of a seam is an ideal equidistant fisheye (the view geometry below) of a
 * virtual camera between two radial cameras A and B, looking at the yaw of the pair's centre. A
 * camera's flow lives in the pair's prepared views (the camera's own lens re-centred on the
 * S x S square of its image circle and turned to look at the pair's centre, see LensModel.h);
 * the virtual camera at fraction t of the way from A to B sees what A sees at p where A's flow
 * puts it at p + t * flow, and what B sees at q where B's flow puts it at q + (1 - t) * flow.
 *
 * Forward warp (splatting), two passes over the prepared view of one camera at view resolution:
 * every pixel is shifted by its share of the flow, turned into the view geometry and spread
 * bilinearly over the four view pixels around where it lands. Where several sources land on one
 * pixel the nearest wins: at infinity the prepared views see the same directions, so the flow is
 * zero there and grows the nearer the scene is; its length is the depth key.
 *
 * A warp-buffer pixel is five 32-bit words:
 *   0, 1, 2  the weighted sums of the three colour channels (floats),
 *   3        the sum of the splat weights (float),
 *   4        the depth key (int): 0 when nothing landed, else 1 + the flow length in eighths of a
 *            view pixel of the nearest source.
 * Pass 1 keeps the largest key per pixel (atomic max); pass 0 adds colour and weight of the
 * sources whose key is within one step of it, so a smooth surface keeps its neighbours while a
 * background behind a near object is hidden. */

#define IXA_KEY_STEPS 8.0f

/* Direction (view frame, unit) of position p of a size x size view whose circle reaches fov off
 * its axis; pixel centres at whole numbers, the axis at size / 2. 0 beyond the circle. */
inline int ixaViewDirection(float2 p, float size, float fov, float* d)
{
    const float radius = 0.5f * size;
    const float dx = p.x - radius;
    const float dy = p.y - radius;
    const float r = sqrt(dx * dx + dy * dy);
    const float theta = r * fov / radius;
    if (!(theta <= fov)) {
        return 0;
    }
    const float s = sin(theta);
    d[0] = r > 0.0f ? s * dx / r : 0.0f;
    d[1] = r > 0.0f ? s * dy / r : 0.0f;
    d[2] = cos(theta);
    return 1;
}

/* The view position of a view-frame direction: the inverse of ixaViewDirection. */
inline int ixaViewPosition(const float* d, float size, float fov, float2* p)
{
    const float norm = sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (!(norm > 0.0f)) {
        return 0;
    }
    const float theta = acos(clamp(d[2] / norm, -1.0f, 1.0f));
    if (theta > fov) {
        return 0;
    }
    const float radius = 0.5f * size;
    const float r = theta * radius / fov;
    const float side = sqrt(d[0] * d[0] + d[1] * d[1]);
    *p = side > 0.0f ? (float2)(radius + r * d[0] / side, radius + r * d[1] / side) : (float2)(radius, radius);
    return 1;
}

/* Horizontal angle (degrees, negative to the left) and angle from the zenith (degrees) of a
 * view-frame direction. */
inline float ixaViewYaw(const float* d)
{
    return atan2(d[0], d[2]) * (180.0f / IXA_PI_F);
}

inline float ixaViewZenith(const float* d)
{
    return acos(clamp(-d[1], -1.0f, 1.0f)) * (180.0f / IXA_PI_F);
}

/* The linear sampler's read at (unnormalised) position at, edges clamped, from sampler-less
 * reads of its four pixels: the same weights, without the sampler's address and filter handling.
 * Positions far outside settle on the edge pixels whatever their fraction. Along one axis of
 * last + 1 pixels: the lower and upper pixel and the upper one's weight. */
inline float ixaLinearCorners(float at, int last, int2* pixels)
{
    const float u = at - 0.5f;
    const float below = floor(u);
    const int first = convert_int(clamp(below, -1.0f, (float)last));
    *pixels = (int2)(clamp(first, 0, last), clamp(first + 1, 0, last));
    return u - below;
}

/* The four pixels' weighted sum. */
inline float4 ixaLinearBlend(float4 t00, float4 t10, float4 t01, float4 t11, float2 a)
{
    return (1.0f - a.x) * (1.0f - a.y) * t00 + a.x * (1.0f - a.y) * t10 + (1.0f - a.x) * a.y * t01 + a.x * a.y * t11;
}

inline float4 ixaLinearRead(__read_only image2d_t image, float2 at)
{
    int2 across;
    int2 down;
    const float2 a = (float2)(ixaLinearCorners(at.x, get_image_width(image) - 1, &across),
                              ixaLinearCorners(at.y, get_image_height(image) - 1, &down));
    const int2 lo = (int2)(across.x, down.x);
    const int2 hi = (int2)(across.y, down.y);
    return ixaLinearBlend(read_imagef(image, (int2)(lo.x, lo.y)), read_imagef(image, (int2)(hi.x, lo.y)),
                          read_imagef(image, (int2)(lo.x, hi.y)), read_imagef(image, (int2)(hi.x, hi.y)), a);
}

inline void ixaAtomicAddFloat(volatile __global float* at, float value)
{
    union {
        unsigned int u;
        float f;
    } seen, next;
    do {
        seen.f = *at;
        next.f = seen.f + value;
    } while (atomic_cmpxchg((volatile __global unsigned int*)at, seen.u, next.u) != seen.u);
}

/* One bilinear splat of colour at position p of a width x height warp buffer, in the pass. */
inline void ixaSplat(__global float* buffer, float2 p, int width, int height, float4 colour, int key, int pass)
{
    const float fx = floor(p.x);
    const float fy = floor(p.y);
    const float ax = p.x - fx;
    const float ay = p.y - fy;
    for (int j = 0; j < 2; ++j) {
        for (int i = 0; i < 2; ++i) {
            const int x = (int)fx + i;
            const int y = (int)fy + j;
            const float w = (i != 0 ? ax : 1.0f - ax) * (j != 0 ? ay : 1.0f - ay);
            if (x < 0 || y < 0 || x >= width || y >= height || !(w > 1e-4f)) {
                continue;
            }
            __global float* pixel = buffer + 5 * (y * width + x);
            volatile __global int* stored = (volatile __global int*)(pixel + 4);
            if (pass != 0) {
                /* Keys only grow, so one already at least this large stays so: no atomic needed. */
                if (*stored < key) {
                    atomic_max(stored, key);
                }
            } else if (key >= *stored - 1) {
                ixaAtomicAddFloat(pixel, w * colour.x);
                ixaAtomicAddFloat(pixel + 1, w * colour.y);
                ixaAtomicAddFloat(pixel + 2, w * colour.z);
                ixaAtomicAddFloat(pixel + 3, w);
            }
        }
    }
}

/* Rays of a work group whose Newton steps run side by side: two per work item. */
#define IXA_WARP_RAYS 512

/* The lens's first half for prepared position (x, y) about the circle's centre: the offset
 * (ray[0], ray[1]) and its radius ray[2], as lensUnprojectAbout works them out; the ray's angle
 * off the axis, ray[3], comes from the radius. */
inline void ixaRayOffset(float x, float y, float centre, float* ray)
{
    const float dx = x - centre;
    const float dy = y - centre;
    ray[0] = dx;
    ray[1] = dy;
    ray[2] = sqrt(dx * dx + dy * dy);
}

/* The prepared position at the share of the flow, one coordinate. */
inline float ixaWarpAt(float pp, float shift, float direction, float share)
{
    const float fraction = direction != 0.0f ? 1.0f - share : share;
    return pp + fraction * shift;
}

/* One step of where a pixel lands in the view: the ray's view position (ray as ixaRayOffset and
 * the group's Newton steps leave it, with the sine and cosine of its angle), whether the mask marks it
 * inside and the mask's blend position there as the share of the flow the next step reads at,
 * eased to the camera itself over the warp margins (m.x, m.y) so that the view meets the
 * neighbouring insertion pieces without a shift. 0 when the lens or the view does not see the ray. */
inline int ixaWarpStep(__read_only image2d_t mask, const LensDescriptor* lens, const float* ray, float sine,
                       float cosine, float viewSize, float2 margins, float2* target, int* inside, float* share)
{
    if (!(ray[3] <= lens->maxLensFov)) {
        return 0;
    }
    float d[3];
    lensDirectionOf(ray[0], ray[1], ray[2], sine, cosine, d);
    if (ixaViewPosition(d, viewSize, lens->flowFov, target) == 0) {
        return 0;
    }
    /* The nearest mask pixel, clamped to the mask as the nearest sampler would. */
    const int2 last = (int2)(get_image_width(mask) - 1, get_image_height(mask) - 1);
    const float4 m = read_imagef(mask, clamp(convert_int2(floor(*target + 0.5f)), (int2)(0), last));
    *inside = m.y > 0.0f;
    const float span = margins.y - margins.x;
    *share = span > 0.0f ? clamp((m.x - margins.x) / span, 0.0f, 1.0f) : (m.x < 0.5f ? 0.0f : 1.0f);
    return 1;
}

/* Radius in the view of where a prepared position at radius r from the circle's centre lands
 * (ixaWarpTarget's geometry without the flow), or -1 when the lens or the view does not see it.
 * Both maps are radial and grow with r. */
inline float ixaViewRadius(const LensDescriptor* lens, float centre, float r, float viewSize)
{
    float d[3];
    float2 target;
    if (lensUnprojectAbout(lens, centre, centre, centre + r, centre, d) == 0 ||
        ixaViewPosition(d, viewSize, lens->flowFov, &target) == 0) {
        return -1.0f;
    }
    return target.x - 0.5f * viewSize;
}

/* Whether any work item of the group can land inside the mask at its first step. The first step
 * of every item reads at pp + shift / 2, all within the box (low, high) of prepared positions
 * about the circle's centre; that box lands within the ring sector between the view radii of its
 * nearest and farthest points, in the directions of its corners (the maps keep directions). The
 * group is let go only when the mask holds no inside pixel over the sector's bounding box,
 * widened by two pixels against rounding: then every item would have been let go at its first
 * step. Every work item calls this with the same arguments (it holds barriers). */
inline int ixaGroupMayLand(__read_only image2d_t mask, const LensDescriptor* lens, float2 low, float2 high,
                           float centre, float viewSize, __local int* box, __local int* seen)
{
    const int lid = (int)(get_local_id(1) * get_local_size(0) + get_local_id(0));
    const int items = (int)(get_local_size(0) * get_local_size(1));
    if (lid == 0) {
        const float radius = 0.5f * viewSize;
        const float2 nearest = (float2)(clamp(0.0f, low.x, high.x), clamp(0.0f, low.y, high.y));
        const float2 farthest = fmax(fabs(low), fabs(high));
        const float rNear = length(nearest);
        const float rFar = length(farthest);
        const float inner = ixaViewRadius(lens, centre, fmax(rNear - 1.0f, 0.0f), viewSize);
        const float outer = ixaViewRadius(lens, centre, rFar + 1.0f, viewSize);
        /* 0: nothing of the box is seen (beyond the field from its nearest point on); 1: the box
         * of box[0..3]; 2: no cheap answer, the group runs. */
        int verdict = 2;
        float2 from = (float2)(radius);
        float2 to = (float2)(radius);
        if (rNear > 1.0f && inner < 0.0f) {
            verdict = 0;
        } else if (isfinite(rFar)) {
            const float rhoIn = fmax(inner, 0.0f);
            const float rhoOut = outer < 0.0f ? radius : outer;
            verdict = 1;
            if (low.x <= 0.0f && high.x >= 0.0f && low.y <= 0.0f && high.y >= 0.0f) {
                from = (float2)(radius - rhoOut);
                to = (float2)(radius + rhoOut);
            } else {
                from = (float2)(INFINITY);
                to = (float2)(-INFINITY);
                const float2 corners[4] = {low, (float2)(high.x, low.y), (float2)(low.x, high.y), high};
                for (int c = 0; c < 4; ++c) {
                    const float2 u = corners[c] / length(corners[c]);
                    from = fmin(from, fmin(radius + rhoIn * u, radius + rhoOut * u));
                    to = fmax(to, fmax(radius + rhoIn * u, radius + rhoOut * u));
                }
                /* The outer arc reaches farthest where it crosses an axis. */
                if (low.y <= 0.0f && high.y >= 0.0f) {
                    from.x = low.x > 0.0f ? from.x : fmin(from.x, radius - rhoOut);
                    to.x = low.x > 0.0f ? fmax(to.x, radius + rhoOut) : to.x;
                }
                if (low.x <= 0.0f && high.x >= 0.0f) {
                    from.y = low.y > 0.0f ? from.y : fmin(from.y, radius - rhoOut);
                    to.y = low.y > 0.0f ? fmax(to.y, radius + rhoOut) : to.y;
                }
            }
            if (!(isfinite(from.x) && isfinite(from.y) && isfinite(to.x) && isfinite(to.y))) {
                verdict = 2;
            }
        }
        const int2 last = (int2)(get_image_width(mask) - 1, get_image_height(mask) - 1);
        const float2 limit = convert_float2(last);
        /* As the first step reads the mask: the nearest pixel, clamped to the mask. */
        const int2 first = convert_int2(clamp(floor(from + 0.5f) - 2.0f, (float2)(0.0f), limit));
        const int2 past = convert_int2(clamp(floor(to + 0.5f) + 2.0f, (float2)(0.0f), limit)) + 1;
        box[0] = first.x;
        box[1] = first.y;
        box[2] = past.x - first.x;
        box[3] = past.y - first.y;
        /* A sector larger than a few reads an item costs more to scan than it saves. */
        if (verdict == 1 && box[2] * box[3] > 8 * items) {
            verdict = 2;
        }
        *seen = verdict == 2 ? 1 : 0;
        if (verdict != 1) {
            box[2] = 0;
            box[3] = 0;
        }
    }
    barrier(CLK_LOCAL_MEM_FENCE);
    /* Each item scans a run of the box's pixels in rows, and none starts once an inside pixel is
     * seen: where items take turns on one core (as on a CPU device) the scan of a group that
     * runs ends at the first inside pixel. */
    const int2 first = (int2)(box[0], box[1]);
    const int span = box[2];
    const int count = box[2] * box[3];
    const int run = (count + items - 1) / items;
    volatile __local int* found = (volatile __local int*)seen;
    /* The flag only saves work: an item that reads it before another sets it scans its run, and
     * the answer is the same. */
    if (run > 0 && *found == 0) {
        const int from = lid * run;
        const int to = min(count, from + run);
        int row = from / span;
        int column = from - row * span;
        for (int i = from; i < to; ++i) {
            if (read_imagef(mask, first + (int2)(column, row)).y > 0.0f) {
                atomic_or(found, 1);
                break;
            }
            column += 1;
            if (column == span) {
                column = 0;
                row += 1;
            }
        }
    }
    barrier(CLK_LOCAL_MEM_FENCE);
    return *seen;
}

/* Flow pixels of the warp's tile of a work group. */
#define IXA_WARP_FLOW_TILE 1024

__kernel void warpedFisheyeImage(__read_only image2d_t image, __read_only image2d_t flow, __read_only image2d_t mask,
                                 __global float* buffer, LensDescriptor lens, PixelRange range, float scale,
                                 float direction, float2 offset, float2 viewSize, float2 margins,
                                 RotationQuaternion rotation, int pass)
{
    __local float4 flowTile[IXA_WARP_FLOW_TILE];
    __local float rays[IXA_WARP_RAYS];
    __local float sines[IXA_WARP_RAYS];
    __local float cosines[IXA_WARP_RAYS];
    __local int box[4];
    __local int seen;
    /* The group's tile of flow pixels (first column and row, columns, rows), and the box of the
     * prepared positions its items' first steps read at, about the circle's centre. */
    __local int tileBox[4];
    __local float2 groupBox[2];
    const int2 g = (int2)(get_global_id(0), get_global_id(1));
    const int width = (int)viewSize.x;
    const int height = (int)viewSize.y;
    const float S = lens.circleScaleX * lens.imageWidth;
    if (!(S > 0.0f)) {
        return;
    }
    const int2 groupFirst = g - (int2)(get_local_id(0), get_local_id(1));
    if (!ixaInside(groupFirst, width, height)) {
        return;
    }
    const int lid = (int)(get_local_id(1) * get_local_size(0) + get_local_id(0));
    const int items = (int)(get_local_size(0) * get_local_size(1));
    const int2 flowLast = (int2)(get_image_width(flow) - 1, get_image_height(flow) - 1);
    const float2 flowSize = convert_float2(flowLast + 1);
    const float toPrepared = S / viewSize.x;
    const float centre = 0.5f * S;

    /* What holds for the whole group is worked out once, by its first item. The flow pixels the
     * group's linear reads take are read once into a local tile: the reads of its items go up
     * and down with their positions, so the first and last item bound them. */
    if (lid == 0) {
        const int2 groupLast =
            min(groupFirst + (int2)(get_local_size(0) - 1, get_local_size(1) - 1), (int2)(width - 1, height - 1));
        const float2 firstAt = (convert_float2(groupFirst) + 0.5f) * flowSize / viewSize;
        const float2 lastAt = (convert_float2(groupLast) + 0.5f) * flowSize / viewSize;
        int2 firstAcross;
        int2 firstDown;
        int2 lastAcross;
        int2 lastDown;
        ixaLinearCorners(firstAt.x, flowLast.x, &firstAcross);
        ixaLinearCorners(firstAt.y, flowLast.y, &firstDown);
        ixaLinearCorners(lastAt.x, flowLast.x, &lastAcross);
        ixaLinearCorners(lastAt.y, flowLast.y, &lastDown);
        /* A pixel more on every side, against any doubt about rounding. */
        const int2 tileFirst = max((int2)(firstAcross.x, firstDown.x) - 1, (int2)(0));
        const int2 tileLast = min((int2)(lastAcross.y, lastDown.y) + 1, flowLast);
        tileBox[0] = tileFirst.x;
        tileBox[1] = tileFirst.y;
        tileBox[2] = tileLast.x - tileFirst.x + 1;
        tileBox[3] = tileLast.y - tileFirst.y + 1;
        groupBox[0] = (convert_float2(groupFirst) + 0.5f) * toPrepared - 0.5f;
        groupBox[1] = (convert_float2(groupLast) + 0.5f) * toPrepared - 0.5f;
    }
    barrier(CLK_LOCAL_MEM_FENCE);
    const int2 tileFirst = (int2)(tileBox[0], tileBox[1]);
    const int tileWidth = tileBox[2];
    const int tileRows = tileBox[3];
    const int tiled = tileWidth * tileRows <= IXA_WARP_FLOW_TILE;
    if (tiled) {
        for (int y = (int)get_local_id(1); y < tileRows; y += (int)get_local_size(1)) {
            for (int x = (int)get_local_id(0); x < tileWidth; x += (int)get_local_size(0)) {
                flowTile[y * tileWidth + x] = read_imagef(flow, tileFirst + (int2)(x, y));
            }
        }
    }
    barrier(CLK_LOCAL_MEM_FENCE);
    /* Most of the view lies outside the band, and most groups land wholly outside it. A linear
     * read is a weighted mean of its pixels, so the tile's largest flow bounds every item's; the
     * group's first steps read within half its shift of their own positions. */
    if (lid == 0) {
        float largest = INFINITY;
        if (tiled) {
            largest = 0.0f;
            /* A NaN flow lets the group run. */
            for (int i = 0; i < tileWidth * tileRows; ++i) {
                const float2 v = fabs(flowTile[i].xy);
                largest = isnan(v.x) || isnan(v.y) ? INFINITY : fmax(largest, fmax(v.x, v.y));
            }
        }
        /* A little more against the rounding of the weighted means and of pp + shift / 2. */
        const float halfShift = 0.5f * largest * fabs(scale) * toPrepared * 1.001f + 0.01f;
        groupBox[0] = groupBox[0] - halfShift - centre;
        groupBox[1] = groupBox[1] + halfShift - centre;
    }
    barrier(CLK_LOCAL_MEM_FENCE);
    if (ixaGroupMayLand(mask, &lens, groupBox[0], groupBox[1], centre, viewSize.x, box, &seen) == 0) {
        return;
    }

    /* Where the pixel lands in the view at its share of the flow; the share is the mask's blend
     * position there (0 at A's side of the band, 1 at B's). Two fixed-point steps after the first
     * settle the position the share is read at. The steps alternate between the lens's Newton
     * steps, which the group's items compute side by side between barriers, and the view
     * position and mask read of each item; every item, also one past the view or one let go,
     * passes each barrier. */
    int alive = ixaInside(g, width, height);
    /* This work item's position in the prepared view (pixel centres at whole numbers). */
    const float2 pp = ((float2)(g.x, g.y) + 0.5f) * toPrepared - 0.5f;
    const float2 flowAt = ((float2)(g.x, g.y) + 0.5f) * flowSize / viewSize;
    float2 f;
    if (tiled) {
        int2 across;
        int2 down;
        const float2 a =
            (float2)(ixaLinearCorners(flowAt.x, flowLast.x, &across), ixaLinearCorners(flowAt.y, flowLast.y, &down));
        const int2 lo = (int2)(across.x, down.x) - tileFirst;
        const int2 hi = (int2)(across.y, down.y) - tileFirst;
        f = ixaLinearBlend(flowTile[lo.y * tileWidth + lo.x], flowTile[lo.y * tileWidth + hi.x],
                           flowTile[hi.y * tileWidth + lo.x], flowTile[hi.y * tileWidth + hi.x], a)
                .xy;
    } else {
        f = ixaLinearRead(flow, flowAt).xy;
    }
    /* In view pixels, and in prepared pixels. */
    const float2 shiftView = f * scale;
    const float2 shift = shiftView * toPrepared;
    const float ppx = pp.x;
    const float ppy = pp.y;
    const float shiftX = shift.x;
    const float shiftY = shift.y;
    /* The ray at pp itself, where the camera's colour is read, and the first step's at half the
     * flow. The group's rays take their Newton steps together where they fit. */
    const int grouped = 2 * items <= IXA_WARP_RAYS;
    float here[4];
    float ray[4];
    ixaRayOffset(ppx, ppy, centre, here);
    float atX = ixaWarpAt(ppx, shiftX, direction, 0.5f);
    float atY = ixaWarpAt(ppy, shiftY, direction, 0.5f);
    ixaRayOffset(atX, atY, centre, ray);
    if (grouped) {
        rays[lid] = alive ? here[2] : -1.0f;
        rays[items + lid] = alive ? ray[2] : -1.0f;
    }
    ixaGroupThetas(&lens, rays, sines, cosines, grouped ? 2 * items : 0);
    here[3] = grouped ? rays[lid] : lensTheta(&lens, here[2]);
    ray[3] = grouped ? rays[items + lid] : lensTheta(&lens, ray[2]);
    const float hereSine = grouped ? sines[lid] : sin(here[3]);
    const float hereCosine = grouped ? cosines[lid] : cos(here[3]);
    float2 target = (float2)(0.0f);
    int inside = 0;
    float share = 0.5f;
    /* Most of the view lies outside the band: a pixel landing outside its margin at half its flow
     * is let go at once (only a flow of twice the margin could carry it in). */
    alive =
        alive &&
        ixaWarpStep(mask, &lens, ray, grouped ? sines[items + lid] : sin(ray[3]),
                    grouped ? cosines[items + lid] : cos(ray[3]), viewSize.x, margins, &target, &inside, &share) != 0 &&
        inside;
    /* Two more steps settle the position the share is read at. A step that reads at the position
     * of the step before would repeat its target, mask and share: the steps stop there. */
    int stepping = alive;
    for (int step = 1; step < 3; ++step) {
        const float previousX = atX;
        const float previousY = atY;
        atX = ixaWarpAt(ppx, shiftX, direction, share);
        atY = ixaWarpAt(ppy, shiftY, direction, share);
        stepping = stepping && !(atX == previousX && atY == previousY);
        ixaRayOffset(atX, atY, centre, ray);
        if (grouped) {
            rays[lid] = stepping ? ray[2] : -1.0f;
        }
        ixaGroupThetas(&lens, rays, sines, cosines, grouped ? items : 0);
        if (stepping) {
            ray[3] = grouped ? rays[lid] : lensTheta(&lens, ray[2]);
            stepping = ixaWarpStep(mask, &lens, ray, grouped ? sines[lid] : sin(ray[3]),
                                   grouped ? cosines[lid] : cos(ray[3]), viewSize.x, margins, &target, &inside, &share);
            alive = stepping;
        }
    }
    if (!alive || !inside) {
        return;
    }
    /* Where the camera itself sees this pixel's direction. Both passes decide alike whether the
     * pixel splats; only the colour pass reads the colour. */
    float d[3];
    float v[3];
    float px = 0.0f;
    float py = 0.0f;
    if (!(here[3] <= lens.maxLensFov)) {
        return;
    }
    lensDirectionOf(here[0], here[1], here[2], hereSine, hereCosine, d);
    rotateByInverse(rotation, d[0], d[1], d[2], v);
    if (lensProject(&lens, v[0], v[1], v[2], &px, &py) == 0) {
        return;
    }
    float4 colour = (float4)(0.0f);
    if (pass == 0) {
        colour = ixaClampToRange(ixaLinearRead(image, (float2)(px + 0.5f, py + 0.5f)), range);
    }
    const int key = 1 + (int)(length(shiftView) * IXA_KEY_STEPS);
    ixaSplat(buffer, target + offset, width, height, colour, key, pass);
}

/* The same forward warp for a window of an equirectangular panorama: the work item is a pixel of
 * the window (origin.x, origin.y) of a panoramaWidth x panoramaHeight panorama, coloured from the
 * camera through its lens, and moves by share.y of the flow (in window pixels, scaled by share.x);
 * the mask's second channel limits the window pixels it may land on. margins are unused here
 * (the share is fixed for the whole window). */
__kernel void warpedPartialSphericalImage(__read_only image2d_t image, __read_only image2d_t flow,
                                          __read_only image2d_t mask, __global float* buffer, LensDescriptor lens,
                                          int panoramaWidth, int panoramaHeight, float2 origin, float2 share,
                                          float2 margins, RotationQuaternion rotation, int pass)
{
    const int2 g = (int2)(get_global_id(0), get_global_id(1));
    const int width = get_image_width(mask);
    const int height = get_image_height(mask);
    if (!ixaInside(g, width, height) || panoramaWidth <= 0 || panoramaHeight <= 0) {
        return;
    }
    float d[3];
    float v[3];
    panoramaDirection(g.x + origin.x, g.y + origin.y, (float)panoramaWidth, (float)panoramaHeight, 0, d);
    rotateByInverse(rotation, d[0], d[1], d[2], v);
    float px = 0.0f;
    float py = 0.0f;
    if (lensProject(&lens, v[0], v[1], v[2], &px, &py) == 0) {
        return;
    }
    const float2 flowSize = (float2)(get_image_width(flow), get_image_height(flow));
    const float2 f = read_imagef(flow, ixaLinear, ((float2)(g.x, g.y) + 0.5f) * flowSize / (float2)(width, height)).xy;
    const float2 shift = f * share.x;
    const float2 target = (float2)(g.x, g.y) + share.y * shift;
    const int2 landing = convert_int2(floor(target + 0.5f));
    if (!ixaInside(landing, width, height) || !(read_imagef(mask, ixaNearest, landing).y > 0.0f)) {
        return;
    }
    const int key = 1 + (int)(length(shift) * IXA_KEY_STEPS);
    const float4 colour = pass == 0 ? read_imagef(image, ixaLinear, (float2)(px + 0.5f, py + 0.5f)) : (float4)(0.0f);
    ixaSplat(buffer, target, width, height, colour, key, pass);
    (void)margins;
}

/* Backward warp through a map of source positions (x, y, seen), as buildRotatedFisheyeWarp
 * makes: bilinear read where seen, 0 elsewhere. */
__kernel void applyWarpImage(__read_only image2d_t source, __read_only image2d_t warp,
                             __write_only image2d_t destination)
{
    const int2 g = (int2)(get_global_id(0), get_global_id(1));
    if (!ixaInside(g, get_image_width(destination), get_image_height(destination))) {
        return;
    }
    const float4 at = read_imagef(warp, ixaNearest, g);
    write_imagef(destination, g, at.z > 0.0f ? read_imagef(source, ixaLinear, at.xy + 0.5f) : (float4)(0.0f));
}

/* Backward warp by a flow: destination p takes the source at p + flow(p), bilinearly. */
__kernel void applyFlowReverse(__read_only image2d_t source, __read_only image2d_t flow,
                               __write_only image2d_t destination)
{
    const int2 g = (int2)(get_global_id(0), get_global_id(1));
    const int width = get_image_width(destination);
    const int height = get_image_height(destination);
    if (!ixaInside(g, width, height)) {
        return;
    }
    const float2 scale = (float2)(get_image_width(flow), get_image_height(flow)) / (float2)(width, height);
    const float2 f = read_imagef(flow, ixaLinear, ((float2)(g.x, g.y) + 0.5f) * scale).xy / scale;
    write_imagef(destination, g, read_imagef(source, ixaLinear, (float2)(g.x, g.y) + f + 0.5f));
}

/* Half-way forward splat of one image of a pair: its pixel p, where the two flows agree (the
 * other flow at p + flow(p) leads back within one pixel), adds its grey value and weight to the
 * scatter buffer (two floats per pixel) at p + flow(p) / 2, bilinearly. scale turns flow pixels
 * into pixels of the image and the buffer (the global size). */
__kernel void applyFlow(__read_only image2d_t image, __read_only image2d_t flow, __read_only image2d_t otherFlow,
                        __global float* scatter, float2 scale)
{
    const int2 g = (int2)(get_global_id(0), get_global_id(1));
    const int width = get_global_size(0);
    const int height = get_global_size(1);
    const float2 toFlow = (float2)(get_image_width(flow), get_image_height(flow)) / (float2)(width, height);
    const float2 f = read_imagef(flow, ixaLinear, ((float2)(g.x, g.y) + 0.5f) * toFlow).xy * scale;
    const float2 there = (float2)(g.x, g.y) + f;
    const float2 back = read_imagef(otherFlow, ixaLinear, (there + 0.5f) * toFlow).xy * scale;
    if (length(f + back) > 1.0f) {
        return;
    }
    const float4 c = read_imagef(image, ixaNearest, g);
    const float grey = 0.114f * c.x + 0.587f * c.y + 0.299f * c.z;
    const float2 p = (float2)(g.x, g.y) + 0.5f * f;
    const float fx = floor(p.x);
    const float fy = floor(p.y);
    for (int j = 0; j < 2; ++j) {
        for (int i = 0; i < 2; ++i) {
            const int x = (int)fx + i;
            const int y = (int)fy + j;
            const float w = (i != 0 ? p.x - fx : 1.0f - p.x + fx) * (j != 0 ? p.y - fy : 1.0f - p.y + fy);
            if (x >= 0 && y >= 0 && x < width && y < height && w > 0.0f) {
                ixaAtomicAddFloat(scatter + 2 * (y * width + x), w * grey);
                ixaAtomicAddFloat(scatter + 2 * (y * width + x) + 1, w);
            }
        }
    }
}

/* The mean of both scatter buffers' grey values where any weight landed, 0 with alpha 0 where
 * none did. */
__kernel void normalizeScatterImage(__global const float* scatterA, __global const float* scatterB,
                                    __write_only image2d_t destination)
{
    const int2 g = (int2)(get_global_id(0), get_global_id(1));
    const int width = get_global_size(0);
    if (!ixaInside(g, get_image_width(destination), get_image_height(destination))) {
        return;
    }
    const int i = 2 * (g.y * width + g.x);
    const float weight = scatterA[i + 1] + scatterB[i + 1];
    const float grey = weight > 0.0f ? (scatterA[i] + scatterB[i]) / weight : 0.0f;
    write_imagef(destination, g, (float4)(grey, grey, grey, weight > 0.0f ? 1.0f : 0.0f));
}

/* Per-channel absolute difference of two images, alpha 1. */
__kernel void compareImages(__read_only image2d_t a, __read_only image2d_t b, __write_only image2d_t destination)
{
    const int2 g = (int2)(get_global_id(0), get_global_id(1));
    if (!ixaInside(g, get_image_width(destination), get_image_height(destination))) {
        return;
    }
    const float4 d = fabs(read_imagef(a, ixaNearest, g) - read_imagef(b, ixaNearest, g));
    write_imagef(destination, g, (float4)(d.xyz, 1.0f));
}
