/* Temporal flow filters over the window of nine frames (index 4 the current one), and the change
 * detection that tells them where the scene stood still. Flows are read from channels x and y,
 * one-channel masks and grey views from channel x, whatever channel count the device made the
 * image with. */

inline void ixaSortPair(float* a, float* b)
{
    const float low = fmin(*a, *b);
    *b = fmax(*a, *b);
    *a = low;
}

/* Median of nine by the 19-exchange network of Paeth (Graphics Gems, 1990). Shared with the
 * spatial medians of medianblur.cl, which the program reads after this file. */
inline float ixaMedianOfNine(float* p)
{
    ixaSortPair(&p[1], &p[2]); ixaSortPair(&p[4], &p[5]); ixaSortPair(&p[7], &p[8]);
    ixaSortPair(&p[0], &p[1]); ixaSortPair(&p[3], &p[4]); ixaSortPair(&p[6], &p[7]);
    ixaSortPair(&p[1], &p[2]); ixaSortPair(&p[4], &p[5]); ixaSortPair(&p[7], &p[8]);
    ixaSortPair(&p[0], &p[3]); ixaSortPair(&p[5], &p[8]); ixaSortPair(&p[4], &p[7]);
    ixaSortPair(&p[3], &p[6]); ixaSortPair(&p[1], &p[4]); ixaSortPair(&p[2], &p[5]);
    ixaSortPair(&p[4], &p[7]); ixaSortPair(&p[4], &p[2]); ixaSortPair(&p[6], &p[4]);
    ixaSortPair(&p[4], &p[2]);
    return p[4];
}

inline float2 ixaFlowAt(__read_only image2d_t flow, int2 p)
{
    return read_imagef(flow, ixaNearest, p).xy;
}

inline float ixaValueAt(__read_only image2d_t image, int2 p)
{
    return read_imagef(image, ixaNearest, p).x;
}

/* The pixel nearest to position p + d (pixel centres at whole numbers plus one half). */
inline int2 ixaNearestPixel(int2 p, float2 d)
{
    return convert_int2(floor((float2)(p.x, p.y) + d + 0.5f));
}

/* Change-weighted blend: the change mask (0 where the scene stood still over the window, 1 where
 * it changed, blurred in between) is the weight of the current flow against the reference. */
__kernel void flowFilter(__read_only image2d_t reference, __read_only image2d_t changeMask,
                         __read_only image2d_t current, __write_only image2d_t destination)
{
    const int2 g = (int2)(get_global_id(0), get_global_id(1));
    if (!ixaInside(g, get_image_width(destination), get_image_height(destination))) {
        return;
    }
    const float c = clamp(ixaValueAt(changeMask, g), 0.0f, 1.0f);
    const float2 f = mix(ixaFlowAt(reference, g), ixaFlowAt(current, g), c);
    write_imagef(destination, g, (float4)(f, 0.0f, 1.0f));
}

/* Temporal median of the nine flows, each component on its own: one frame's outlier never
 * reaches the reference. */
__kernel void medianFlowFilter(__read_only image2d_t f0, __read_only image2d_t f1, __read_only image2d_t f2,
                               __read_only image2d_t f3, __read_only image2d_t f4, __read_only image2d_t f5,
                               __read_only image2d_t f6, __read_only image2d_t f7, __read_only image2d_t f8,
                               __write_only image2d_t destination)
{
    const int2 g = (int2)(get_global_id(0), get_global_id(1));
    if (!ixaInside(g, get_image_width(destination), get_image_height(destination))) {
        return;
    }
    const float2 v[9] = {ixaFlowAt(f0, g), ixaFlowAt(f1, g), ixaFlowAt(f2, g), ixaFlowAt(f3, g), ixaFlowAt(f4, g),
                         ixaFlowAt(f5, g), ixaFlowAt(f6, g), ixaFlowAt(f7, g), ixaFlowAt(f8, g)};
    float u[9];
    float w[9];
    for (int i = 0; i < 9; ++i) {
        u[i] = v[i].x;
        w[i] = v[i].y;
    }
    write_imagef(destination, g, (float4)(ixaMedianOfNine(u), ixaMedianOfNine(w), 0.0f, 1.0f));
}

/* Temporal box average (the arithmetic mean) of the nine flows. */
__kernel void averageFlowFilter(__read_only image2d_t f0, __read_only image2d_t f1, __read_only image2d_t f2,
                                __read_only image2d_t f3, __read_only image2d_t f4, __read_only image2d_t f5,
                                __read_only image2d_t f6, __read_only image2d_t f7, __read_only image2d_t f8,
                                __write_only image2d_t destination)
{
    const int2 g = (int2)(get_global_id(0), get_global_id(1));
    if (!ixaInside(g, get_image_width(destination), get_image_height(destination))) {
        return;
    }
    const float2 sum = ixaFlowAt(f0, g) + ixaFlowAt(f1, g) + ixaFlowAt(f2, g) + ixaFlowAt(f3, g) + ixaFlowAt(f4, g) +
                       ixaFlowAt(f5, g) + ixaFlowAt(f6, g) + ixaFlowAt(f7, g) + ixaFlowAt(f8, g);
    write_imagef(destination, g, (float4)(sum / 9.0f, 0.0f, 1.0f));
}

/* Motion-compensated recursive average of one pair flow (a first-order temporal filter whose
 * gain falls as 1 / (n + 1) with the number n of frames the pixel was tracked, n capped at 8).
 * The state holds, per pixel of the previous frame, its filtered flow (x, y) and n (z). The
 * backward flow takes a pixel to where it was in the previous image, the forward flow back; a
 * pixel is tracked when that round trip and the pair's left-right round trip (the current flow,
 * then the reverse flow of the pair) both close within one pixel, else it starts again from its
 * current flow. Output: the new state, whose x and y are the filtered flow. The filter works in
 * the flow's own pixels, so the pair's direction and field of view only belong to the call. */
__kernel void temporalFlowFilter(__read_only image2d_t state, __read_only image2d_t current,
                                 __read_only image2d_t reverse, __read_only image2d_t forward,
                                 __read_only image2d_t backward, float4 direction, float fov,
                                 __write_only image2d_t destination)
{
    const int2 g = (int2)(get_global_id(0), get_global_id(1));
    const int w = get_image_width(destination);
    const int h = get_image_height(destination);
    if (!ixaInside(g, w, h)) {
        return;
    }
    const float2 f = ixaFlowAt(current, g);
    const float2 back = ixaFlowAt(backward, g);
    const int2 before = ixaNearestPixel(g, back);
    const int2 partner = ixaNearestPixel(g, f);
    float n = 0.0f;
    float2 previous = (float2)(0.0f);
    if (ixaInside(before, w, h) && ixaInside(partner, w, h)) {
        const float temporalError = length(back + ixaFlowAt(forward, before));
        const float pairError = length(f + ixaFlowAt(reverse, partner));
        if (temporalError <= 1.0f && pairError <= 1.0f) {
            const float4 s = read_imagef(state, ixaNearest, before);
            n = clamp(s.z, 0.0f, 8.0f);
            previous = s.xy;
        }
    }
    const float2 filtered = (n * previous + f) / (n + 1.0f);
    write_imagef(destination, g, (float4)(filtered, n + 1.0f, 1.0f));
    (void)direction;
    (void)fov;
}

/* Thresholded temporal grey difference: 1 where any frame of the window departs from the
 * current (middle) frame by more than the threshold, 0 where the whole window stays within it. */
__kernel void changeFilter(__read_only image2d_t g0, __read_only image2d_t g1, __read_only image2d_t g2,
                           __read_only image2d_t g3, __read_only image2d_t g4, __read_only image2d_t g5,
                           __read_only image2d_t g6, __read_only image2d_t g7, __read_only image2d_t g8,
                           __write_only image2d_t destination, float threshold)
{
    const int2 p = (int2)(get_global_id(0), get_global_id(1));
    if (!ixaInside(p, get_image_width(destination), get_image_height(destination))) {
        return;
    }
    const float c = ixaValueAt(g4, p);
    float d = fabs(ixaValueAt(g0, p) - c);
    d = fmax(d, fabs(ixaValueAt(g1, p) - c));
    d = fmax(d, fabs(ixaValueAt(g2, p) - c));
    d = fmax(d, fabs(ixaValueAt(g3, p) - c));
    d = fmax(d, fabs(ixaValueAt(g5, p) - c));
    d = fmax(d, fabs(ixaValueAt(g6, p) - c));
    d = fmax(d, fabs(ixaValueAt(g7, p) - c));
    d = fmax(d, fabs(ixaValueAt(g8, p) - c));
    const float changed = d > threshold ? 1.0f : 0.0f;
    write_imagef(destination, p, (float4)(changed, changed, changed, 1.0f));
}

/* The seam area as the mask of a flow job, and a count of the changed pixels inside it.
 * Counter: the smallest column and row of a changed pixel (-1, taken as the largest unsigned
 * value, until one is found), one past the largest column and row (0 until then), and the
 * number of changed pixels. Any trace of change that survived the blur of the change mask
 * counts, so that a change near the seam area still wakes its flow. */
__kernel void changeAreaMask(__read_only image2d_t areaMask, __read_only image2d_t changeMask,
                             __write_only image2d_t destination, __global int* counter)
{
    const int2 p = (int2)(get_global_id(0), get_global_id(1));
    if (!ixaInside(p, get_image_width(destination), get_image_height(destination))) {
        return;
    }
    const int inside = ixaValueAt(areaMask, p) > 0.0f;
    const float area = inside ? 1.0f : 0.0f;
    write_imagef(destination, p, (float4)(area, area, area, 1.0f));
    if (inside && ixaValueAt(changeMask, p) > 0.0f) {
        atomic_min((__global uint*)&counter[0], (uint)p.x);
        atomic_min((__global uint*)&counter[1], (uint)p.y);
        atomic_max(&counter[2], p.x + 1);
        atomic_max(&counter[3], p.y + 1);
        atomic_inc(&counter[4]);
    }
}

/* Frame differencing of two colour images: 1 where any of the three colour channels differs by
 * more than threshold / 255, else 0, and the bounding box of the changed pixels gathered into the
 * window record (smallest column, largest column, smallest row, largest row; the host starts it
 * at width, 0, height, 0, so an empty box has its smallest above its largest). */
__kernel void imageChangeDetect(__read_only image2d_t a, __read_only image2d_t b, __write_only image2d_t destination,
                                __global int* window, int threshold)
{
    const int2 p = (int2)(get_global_id(0), get_global_id(1));
    if (!ixaInside(p, get_image_width(destination), get_image_height(destination))) {
        return;
    }
    const float4 d = fabs(read_imagef(a, ixaNearest, p) - read_imagef(b, ixaNearest, p));
    const int changed = fmax(d.x, fmax(d.y, d.z)) * 255.0f > (float)threshold;
    const float v = changed ? 1.0f : 0.0f;
    write_imagef(destination, p, (float4)(v, v, v, 1.0f));
    if (changed) {
        atomic_min(&window[0], p.x);
        atomic_max(&window[1], p.x);
        atomic_min(&window[2], p.y);
        atomic_max(&window[3], p.y);
    }
}

/* Background subtraction against the window's temporal median: 1 where the current (middle)
 * frame's grey value departs from the median of the nine by more than noiseLevel / 255, so a
 * moving object is found while a single flickering frame elsewhere is not. */
__kernel void motionFilter(__read_only image2d_t g0, __read_only image2d_t g1, __read_only image2d_t g2,
                           __read_only image2d_t g3, __read_only image2d_t g4, __read_only image2d_t g5,
                           __read_only image2d_t g6, __read_only image2d_t g7, __read_only image2d_t g8,
                           __write_only image2d_t destination, int noiseLevel)
{
    const int2 p = (int2)(get_global_id(0), get_global_id(1));
    if (!ixaInside(p, get_image_width(destination), get_image_height(destination))) {
        return;
    }
    float v[9] = {ixaValueAt(g0, p), ixaValueAt(g1, p), ixaValueAt(g2, p), ixaValueAt(g3, p), ixaValueAt(g4, p),
                  ixaValueAt(g5, p), ixaValueAt(g6, p), ixaValueAt(g7, p), ixaValueAt(g8, p)};
    const float c = v[4];
    const float moving = fabs(c - ixaMedianOfNine(v)) * 255.0f > (float)noiseLevel ? 1.0f : 0.0f;
    write_imagef(destination, p, (float4)(moving, moving, moving, 1.0f));
}
