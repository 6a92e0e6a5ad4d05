/* The pair flow's own program: forms of the flow's steps that give the stitcher program's results
 * bit for bit at a fraction of their cost on a CPU device. Built on its own, so it carries the
 * few helpers it shares with the stitcher's kernels. */

/* The data and vector planes hold sums in units of 255, as the stitcher's solver keeps them. */
#define IXA_FLOW_PLANE_UNIT 255.0f

inline int ixaInside(int2 p, int width, int height)
{
    return p.x >= 0 && p.y >= 0 && p.x < width && p.y < height;
}

/* Catmull-Rom weights of four taps, as the stitcher's bicubic copy sums them. */
inline float4 ixaCubic(float4 p0, float4 p1, float4 p2, float4 p3, float t)
{
    return p1 + 0.5f * t * (p2 - p0 + t * (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3 + t * (3.0f * (p1 - p2) + p3 - p0)));
}

/* The anti-aliasing of an image: what a bicubic enlargement by factor into a (w factor) x
 * (h factor) image, read back at every factor-th pixel by the nearest copy, gives for the w x h
 * destination, without the enlargement. Each destination pixel works out which
 * pixel of the enlargement the nearest copy picks, and that pixel's bicubic read of the source
 * (at the source offset), with the copies' own position arithmetic: the enlargement's other
 * factor^2 - 1 pixels per destination pixel were computed only to be dropped. The value is
 * written once, where the enlargement stored it and the copy stored it again unchanged. */
__kernel void antiAliasBicubic(__read_only image2d_t source, __write_only image2d_t destination, int sourceX,
                               int sourceY, int factor)
{
    const int2 g = (int2)(get_global_id(0), get_global_id(1));
    const int2 size = (int2)(get_image_width(destination), get_image_height(destination));
    if (!ixaInside(g, size.x, size.y)) {
        return;
    }
    const int2 large = size * factor;
    /* The nearest copy: the enlargement's pixel under the destination pixel's centre. */
    const float2 toLarge = (float2)((float)large.x / (float)size.x, (float)large.y / (float)size.y);
    const int2 picked = clamp(convert_int2(floor(((float2)(g.x, g.y) + 0.5f) * toLarge + (float2)(0.0f))), (int2)(0),
                              large - 1);
    /* The enlargement's bicubic read for that pixel. */
    const float2 toSource = (float2)((float)get_image_width(source) / (float)large.x,
                                     (float)get_image_height(source) / (float)large.y);
    const float2 at = ((float2)(picked.x, picked.y) + 0.5f) * toSource + (float2)(sourceX, sourceY) - 0.5f;
    const float2 base = floor(at);
    const float2 t = at - base;
    const int2 b = convert_int2(base);
    const int2 last = (int2)(get_image_width(source) - 1, get_image_height(source) - 1);
    const int x0 = clamp(b.x - 1, 0, last.x);
    const int x1 = clamp(b.x, 0, last.x);
    const int x2 = clamp(b.x + 1, 0, last.x);
    const int x3 = clamp(b.x + 2, 0, last.x);
    float4 rows[4];
    for (int j = 0; j < 4; ++j) {
        const int y = clamp(b.y + j - 1, 0, last.y);
        rows[j] = ixaCubic(read_imagef(source, (int2)(x0, y)), read_imagef(source, (int2)(x1, y)),
                           read_imagef(source, (int2)(x2, y)), read_imagef(source, (int2)(x3, y)), t.x);
    }
    write_imagef(destination, g, ixaCubic(rows[0], rows[1], rows[2], rows[3], t.y));
}

/* ---- the solver over separate x and y planes ----
 *
 * On large levels the solver keeps each two-component field (the dual field of every window
 * offset, the flow and the relaxed flow) as two planes, all x components and then all y
 * components, so that neighbouring work items load and store neighbouring halves: the device's
 * work-group vectoriser then widens the steps across the group, which the pairs kept scalar. The
 * steps do the arithmetic of the stitcher's pair forms in the same order and round as they do,
 * so the planes hold the pairs' bits. */

/* The bits of value as a half float, rounded to the nearest even as vstore_half rounds (every
 * NaN becomes 0x7fff with its sign), written out so that it inlines and widens: on this device
 * vstore_half is an out-of-line call. */
inline uint ixaHalfBits(float value)
{
    const uint f = as_uint(value);
    const uint sign = (f >> 16) & 0x8000u;
    const uint a = f & 0x7fffffffu;
    if (a >= 0x38800000u && a < 0x477ff000u) {
        return sign | ((a + 0xc8000fffu + ((a >> 13) & 1u)) >> 13);
    }
    if (a < 0x38800000u) {
        if (a < 0x33000000u) {
            return sign;
        }
        const uint shift = 126u - (a >> 23);
        const uint m = (a & 0x7fffffu) | 0x800000u;
        const uint q = m >> shift;
        const uint r = m & ((1u << shift) - 1u);
        const uint halfway = 1u << (shift - 1u);
        return sign | (q + ((r > halfway || (r == halfway && (q & 1u) != 0u)) ? 1u : 0u));
    }
    return sign | (a > 0x7f800000u ? 0x7fffu : 0x7c00u);
}

inline void ixaStoreHalfBits(float value, __global half* plane, int index)
{
    ((__global ushort*)plane)[index] = (ushort)ixaHalfBits(value);
}

/* Two-channel image to x and y planes of its size. */
__kernel void imageToPlanes(__read_only image2d_t source, __global half* planes)
{
    const int2 g = (int2)(get_global_id(0), get_global_id(1));
    const int w = get_image_width(source);
    const int h = get_image_height(source);
    if (ixaInside(g, w, h)) {
        const float4 v = read_imagef(source, g);
        const int index = g.y * w + g.x;
        vstore_half(v.x, index, planes);
        vstore_half(v.y, index + w * h, planes);
    }
}

/* x and y planes to a two-channel image of their size. */
__kernel void planesToImage(__global const half* planes, __write_only image2d_t destination)
{
    const int2 g = (int2)(get_global_id(0), get_global_id(1));
    const int w = get_image_width(destination);
    const int h = get_image_height(destination);
    if (ixaInside(g, w, h)) {
        const int index = g.y * w + g.x;
        write_imagef(destination, g, (float4)(vload_half(index, planes), vload_half(index + w * h, planes), 0.0f, 1.0f));
    }
}

inline float ixaOperatorScale(int tilesAcross, int tilesDown)
{
    return 0.5f / sqrt((float)(tilesAcross * tilesDown));
}

/* |(x, y)| as the device's length of a pair works it out: the squares rounded one by one and
 * summed, then the root. Its rescaled paths for sums below FLT_MIN or at infinity give the same
 * here: a sum of squares of these fields' values is 0 or above FLT_MIN, and an infinite one
 * stays infinite. */
inline float ixaLength(float x, float y)
{
    const float xx = x * x;
    const float yy = y * y;
    const float sum = xx + yy;
    return sqrt(sum);
}

/* The dual step of iteration_applyLinearOperator2_S over planes: p_k += sigma s (ubar(p + k) -
 * ubar(p)), projected onto the disc of radius w_k; offsets leaving the image (and the centre)
 * hold 0. The group steps through the window offset by offset, so that each offset's tiles are
 * read and written as runs along the row. Offsets are worked out for every item (the reads
 * clamped into the level) and kept by a select, so the group's loop has no branch to keep it
 * scalar. */
__kernel void dualStepPlanes(float sigma, __global const half* weights, int nww, int nwh,
                             __global const half* relaxed, __global half* dual, int W, int H,
                             __read_only image2d_t mask)
{
    const int X = get_global_id(0);
    const int Y = get_global_id(1);
    const bool active = X < W && Y < H && X < get_image_width(mask) && Y < get_image_height(mask);
    const int pixels = W * H;
    const int planeSize = pixels * nww * nwh;
    const int centre = min(Y, H - 1) * W + min(X, W - 1);
    const float cx = vload_half(centre, relaxed);
    const float cy = vload_half(centre + pixels, relaxed);
    const float scale = sigma * ixaOperatorScale(nww, nwh);
    for (int j = 0; j < nwh; ++j) {
        const int qy = Y + j - nwh / 2;
        for (int i = 0; i < nww; ++i) {
            const int qx = X + i - nww / 2;
            const bool inside = qx >= 0 && qy >= 0 && qx < W && qy < H && (qx != X || qy != Y);
            const int q = clamp(qy, 0, H - 1) * W + clamp(qx, 0, W - 1);
            const int index = (j * H + min(Y, H - 1)) * (nww * W) + i * W + min(X, W - 1);
            const float radius = vload_half(index, weights);
            const float dx = vload_half(q, relaxed) - cx;
            const float dy = vload_half(q + pixels, relaxed) - cy;
            float px = vload_half(index, dual) + scale * dx;
            float py = vload_half(index + planeSize, dual) + scale * dy;
            const float n = ixaLength(px, py);
            const float shrink = radius / n;
            const bool outside = n > radius;
            px = outside ? px * shrink : px;
            py = outside ? py * shrink : py;
            px = inside ? px : 0.0f;
            py = inside ? py : 0.0f;
            if (active) {
                ixaStoreHalfBits(px, dual, index);
                ixaStoreHalfBits(py, dual, index + planeSize);
            }
            barrier(CLK_GLOBAL_MEM_FENCE);
        }
    }
}

/* The primal step of iteration_applyAdjointLinearOperator2 over planes: u = (I + tau M)^-1 (u -
 * tau K* p - tau b), bounded by the direction flags and the limit, then ubar = 2 u - u_old. The
 * vector and matrix planes keep their interleaved layout (read once per pixel). */
__kernel void primalStepPlanes(float tau, __global const half* vector, __global const half* matrix,
                               int forwardFlag, int backwardFlag, int downwardFlag, int upwardFlag,
                               float2 counterFlow, float limit, int nx, int ny, __global const half* dual,
                               __global half* flow, __global half* relaxed, int W, int H,
                               __read_only image2d_t mask)
{
    const int x = get_global_id(0);
    const int y = get_global_id(1);
    if (x >= W || y >= H) {
        return;
    }
    const int tilesAcross = 2 * nx + 1;
    const int tilesDown = 2 * ny + 1;
    const int pixels = W * H;
    const int planeSize = pixels * tilesAcross * tilesDown;
    const float s = ixaOperatorScale(tilesAcross, tilesDown);
    float ax = 0.0f;
    float ay = 0.0f;
    for (int j = 0; j < tilesDown; ++j) {
        for (int i = 0; i < tilesAcross; ++i) {
            const int own = (j * H + y) * (tilesAcross * W) + i * W + x;
            ax -= vload_half(own, dual);
            ay -= vload_half(own + planeSize, dual);
            const int sx = x - (i - nx);
            const int sy = y - (j - ny);
            const bool inside = sx >= 0 && sy >= 0 && sx < W && sy < H;
            const int other = (j * H + clamp(sy, 0, H - 1)) * (tilesAcross * W) + i * W + clamp(sx, 0, W - 1);
            const float ox = vload_half(other, dual);
            const float oy = vload_half(other + planeSize, dual);
            ax = inside ? ax + ox : ax;
            ay = inside ? ay + oy : ay;
        }
    }
    const int index = y * W + x;
    const float oldX = vload_half(index, flow);
    const float oldY = vload_half(index + pixels, flow);
    const float vx = oldX - tau * s * ax;
    const float vy = oldY - tau * s * ay;
    /* The nearest sampler's read, its edge clamp written out. */
    const int2 at = (int2)(min(x, get_image_width(mask) - 1), min(y, get_image_height(mask) - 1));
    const float seen = read_imagef(mask, at).w;
    /* The data term worked out for every pixel and kept where the mask sees it. */
    const float bx = vload_half(2 * index, vector);
    const float by = vload_half(2 * index + 1, vector);
    const float a = vload_half(3 * index, matrix);
    const float b = vload_half(3 * index + 1, matrix);
    const float c = vload_half(3 * index + 2, matrix);
    float wx = vx;
    float wy = vy;
    wx -= tau * IXA_FLOW_PLANE_UNIT * bx;
    wy -= tau * IXA_FLOW_PLANE_UNIT * by;
    const float dataX = a * wx + b * wy;
    const float dataY = b * wx + c * wy;
    float ux = seen > 0.0f ? dataX : vx;
    float uy = seen > 0.0f ? dataY : vy;
    if (forwardFlag != 0) {
        ux = fmin(ux, counterFlow.x);
    }
    if (backwardFlag != 0) {
        ux = fmax(ux, -counterFlow.x);
    }
    if (downwardFlag != 0) {
        uy = fmin(uy, counterFlow.y);
    }
    if (upwardFlag != 0) {
        uy = fmax(uy, -counterFlow.y);
    }
    ux = clamp(ux, -limit, limit);
    uy = clamp(uy, -limit, limit);
    ixaStoreHalfBits(ux, flow, index);
    ixaStoreHalfBits(uy, flow, index + pixels);
    ixaStoreHalfBits(2.0f * ux - oldX, relaxed, index);
    ixaStoreHalfBits(2.0f * uy - oldY, relaxed, index + pixels);
}
