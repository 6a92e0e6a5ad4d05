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
/* The base tap (the tap below and left of the read position) and its fractions for pixel g of a
 * size-pixel anti-aliased image read from a sourceSize image at offset: the enlargement's pixel
 * the nearest copy picks under g's centre, and where the enlargement's bicubic read of it lies. */
inline int2 ixaAntiAliasBase(int2 g, int2 size, int2 sourceSize, int2 offset, int factor, float2* t)
{
    const int2 large = size * factor;
    /* The nearest copy: the enlargement's pixel under the destination pixel's centre. */
    const float2 toLarge = (float2)((float)large.x / (float)size.x, (float)large.y / (float)size.y);
    const int2 picked =
        clamp(convert_int2(floor(((float2)(g.x, g.y) + 0.5f) * toLarge + (float2)(0.0f))), (int2)(0), large - 1);
    /* The enlargement's bicubic read for that pixel. */
    const float2 toSource = (float2)((float)sourceSize.x / (float)large.x, (float)sourceSize.y / (float)large.y);
    const float2 at = ((float2)(picked.x, picked.y) + 0.5f) * toSource + (float2)(offset.x, offset.y) - 0.5f;
    const float2 base = floor(at);
    *t = at - base;
    return convert_int2(base);
}

__kernel void antiAliasBicubic(__read_only image2d_t source, __write_only image2d_t destination, int sourceX,
                               int sourceY, int factor)
{
    const int2 g = (int2)(get_global_id(0), get_global_id(1));
    const int2 size = (int2)(get_image_width(destination), get_image_height(destination));
    if (!ixaInside(g, size.x, size.y)) {
        return;
    }
    const int2 sourceSize = (int2)(get_image_width(source), get_image_height(source));
    float2 t;
    const int2 b = ixaAntiAliasBase(g, size, sourceSize, (int2)(sourceX, sourceY), factor, &t);
    const int2 last = sourceSize - 1;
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
 * components. Each work item of the steps then takes eight neighbouring pixels of a row as one
 * float8 (the device's work-group vectoriser leaves these steps scalar): one load or store of
 * eight halves per plane where the eight pixels and their neighbours lie inside the level, one
 * half at a time, clamped and masked, along its edges. The steps do the arithmetic of the
 * stitcher's pair forms in the same order and round as they do, lane by lane, so the planes
 * hold the pairs' bits. */

/* The bits of each value as a half float, rounded to the nearest even as vstore_half rounds
 * (every NaN becomes 0x7fff with its sign). Subnormal halves are the value in units of 2^-24,
 * rounded to the nearest even by rint. */
inline uint8 ixaHalfBits8(float8 value)
{
    const uint8 f = as_uint8(value);
    const uint8 sign = (f >> 16) & 0x8000u;
    const uint8 a = f & 0x7fffffffu;
    /* The exponent rebiased, the 13 dropped bits rounded. */
    const uint8 normal = (a + 0xc8000fffu + ((a >> 13) & 1u)) >> 13;
    const uint8 small = convert_uint8(rint(fmin(as_float8(a), 0x1.0p-14f) * 0x1.0p24f));
    const uint8 large = select((uint8)(0x7c00u), (uint8)(0x7fffu), a > 0x7f800000u);
    return sign | select(select(large, normal, a < 0x477ff000u), small, a < 0x38800000u);
}

/* The lanes' indices: eight in a row from index, the lanes at or past count clamped to the row's
 * last pixel (their results are never stored). */
inline int8 ixaLaneIndices(int index, int lanes)
{
    return index + min((int8)(0, 1, 2, 3, 4, 5, 6, 7), (int8)(lanes - 1));
}

inline float8 ixaGatherHalves(__global const half* plane, int8 i)
{
    return (float8)(vload_half(i.s0, plane), vload_half(i.s1, plane), vload_half(i.s2, plane), vload_half(i.s3, plane),
                    vload_half(i.s4, plane), vload_half(i.s5, plane), vload_half(i.s6, plane), vload_half(i.s7, plane));
}

/* Eight halves of a plane from index: at once when all eight are the lanes' own (full), else
 * through the lanes' clamped indices. */
inline float8 ixaLoadLanes(__global const half* plane, int index, int lanes, bool full)
{
    return full ? vload_half8(0, plane + index) : ixaGatherHalves(plane, ixaLaneIndices(index, lanes));
}

/* The first lanes values rounded into a plane from index, bit by bit as the pair forms store
 * them. */
inline void ixaStoreRoundedLanes(float8 value, __global half* plane, int index, int lanes)
{
    const ushort8 bits = convert_ushort8(ixaHalfBits8(value));
    __global ushort* at = (__global ushort*)plane + index;
    if (lanes >= 8) {
        vstore8(bits, 0, at);
        return;
    }
    const ushort b[8] = {bits.s0, bits.s1, bits.s2, bits.s3, bits.s4, bits.s5, bits.s6, bits.s7};
    for (int l = 0; l < lanes; ++l) {
        at[l] = b[l];
    }
}

/* Each NaN as the one float NaN whose conversion keeps no payload: the half NaN 0x7fff with its
 * sign, which is what the pair forms' stores make of every NaN. */
inline float8 ixaCanonicalNaNs(float8 value)
{
    const uint8 bits = as_uint8(value);
    return select(value, as_float8((bits & 0x80000000u) | 0x7fffe000u), isnan(value));
}

/* A run of eight values into a plane from index. A whole run goes through vstore_half8, one
 * conversion instruction here whose rounding to the nearest even is the written-out one's; it
 * would keep a NaN's payload, so NaNs are made payload-free first, in the run's registers: a test
 * for a NaN among the lanes and a branch cost a fifth of the dual step. */
inline void ixaStoreLanes(float8 value, __global half* plane, int index, int lanes)
{
    if (lanes >= 8) {
        vstore_half8(ixaCanonicalNaNs(value), 0, plane + index);
        return;
    }
    ixaStoreRoundedLanes(value, plane, index, lanes);
}

/* Two runs, into planes at first and second. */
inline void ixaStoreLanePair(float8 x, __global half* xPlane, int first, float8 y, __global half* yPlane, int second,
                             int lanes)
{
    ixaStoreLanes(x, xPlane, first, lanes);
    ixaStoreLanes(y, yPlane, second, lanes);
}

/* Whether each lane's neighbour x + offset lies in [0, width). */
inline int8 ixaLanesInside(int x, int offset, int width)
{
    const int8 q = x + offset + (int8)(0, 1, 2, 3, 4, 5, 6, 7);
    return q >= 0 && q < width;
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

/* Where a mask image sees each pixel of a W x H level (alpha above 0, read as the nearest sampler
 * reads it, edges clamped): 1, else 0, as a plane of halves. The primal step reads it each
 * iteration where it read the image. */
__kernel void seenPlane(__read_only image2d_t mask, __global half* seen, int W, int H)
{
    const int2 g = (int2)(get_global_id(0), get_global_id(1));
    if (ixaInside(g, W, H)) {
        const int2 at = (int2)(min(g.x, get_image_width(mask) - 1), min(g.y, get_image_height(mask) - 1));
        vstore_half(read_imagef(mask, at).w > 0.0f ? 1.0f : 0.0f, g.y * W + g.x, seen);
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
        write_imagef(destination, g,
                     (float4)(vload_half(index, planes), vload_half(index + w * h, planes), 0.0f, 1.0f));
    }
}

inline float ixaOperatorScale(int tilesAcross, int tilesDown)
{
    return 0.5f / sqrt((float)(tilesAcross * tilesDown));
}

/* |(x, y)| of each lane as the device's length of a pair works it out: the squares rounded one
 * by one and summed, then the root. Its rescaled paths for sums below FLT_MIN or at infinity
 * give the same here: a sum of squares of these fields' values is 0 or above FLT_MIN, and an
 * infinite one stays infinite. */
inline float8 ixaLength8(float8 x, float8 y)
{
    const float8 xx = x * x;
    const float8 yy = y * y;
    const float8 sum = xx + yy;
    return sqrt(sum);
}

/* The dual step of iteration_applyLinearOperator2_S over planes, eight pixels a work item (the
 * global width is the level's in eighths): p_k += sigma s (ubar(p + k) - ubar(p)), projected onto
 * the disc of radius w_k; offsets leaving the image (and the centre) hold 0. The group steps
 * through the window offset by offset, so that each offset's tiles are read and written as runs
 * along the row. */
__kernel void dualStepPlanes(float sigma, __global const half* weights, int nww, int nwh, __global const half* relaxed,
                             __global half* dual, int W, int H, __read_only image2d_t mask)
{
    const int X = 8 * (int)get_global_id(0);
    const int Y = get_global_id(1);
    const int width = min(W, get_image_width(mask));
    const bool active = X < width && Y < H && Y < get_image_height(mask);
    const int lanes = active ? min(8, width - X) : 0;
    const bool full = lanes == 8;
    const int pixels = W * H;
    const int planeSize = pixels * nww * nwh;
    const int row = min(Y, H - 1) * W;
    const int x = min(X, W - 1);
    const float8 cx = ixaLoadLanes(relaxed, row + x, lanes, full);
    const float8 cy = ixaLoadLanes(relaxed, row + x + pixels, lanes, full);
    const float scale = sigma * ixaOperatorScale(nww, nwh);
    for (int j = 0; j < nwh; ++j) {
        const int qy = Y + j - nwh / 2;
        for (int i = 0; i < nww; ++i) {
            if (active) {
                const int index = (j * H + Y) * (nww * W) + i * W + X;
                const int dx = i - nww / 2;
                float8 px = (float8)(0.0f);
                float8 py = (float8)(0.0f);
                if (qy >= 0 && qy < H && (dx != 0 || qy != Y)) {
                    const int8 inside = ixaLanesInside(X, dx, W);
                    /* Whole when every lane's neighbour is inside the row. */
                    const bool whole = full && X + dx >= 0 && X + dx + 7 < W;
                    const int q = qy * W + clamp(X + dx, 0, W - 1);
                    const float8 radius = ixaLoadLanes(weights, index, lanes, full);
                    float8 nx;
                    float8 ny;
                    if (whole) {
                        nx = vload_half8(0, relaxed + q);
                        ny = vload_half8(0, relaxed + q + pixels);
                    } else {
                        const int8 at = qy * W + clamp(X + dx + (int8)(0, 1, 2, 3, 4, 5, 6, 7), 0, W - 1);
                        nx = ixaGatherHalves(relaxed, at);
                        ny = ixaGatherHalves(relaxed, at + pixels);
                    }
                    const float8 differenceX = nx - cx;
                    const float8 differenceY = ny - cy;
                    float8 sx = ixaLoadLanes(dual, index, lanes, full) + scale * differenceX;
                    float8 sy = ixaLoadLanes(dual, index + planeSize, lanes, full) + scale * differenceY;
                    const float8 n = ixaLength8(sx, sy);
                    const float8 shrink = radius / n;
                    const int8 beyond = n > radius;
                    sx = select(sx, sx * shrink, beyond);
                    sy = select(sy, sy * shrink, beyond);
                    px = select(px, sx, inside);
                    py = select(py, sy, inside);
                }
                ixaStoreLanePair(px, dual, index, py, dual, index + planeSize, lanes);
            }
            barrier(CLK_GLOBAL_MEM_FENCE);
        }
    }
}

/* The primal step of iteration_applyAdjointLinearOperator2 over planes, eight pixels a work item
 * (the global width is the level's in eighths): u = (I + tau M)^-1 (u - tau K* p - tau b),
 * bounded by the direction flags and the limit, then ubar = 2 u - u_old. The vector and matrix
 * planes keep their interleaved layout; the mask comes as its seenPlane. The group steps through
 * the window offset by offset, as the dual step does. */
__kernel void primalStepPlanes(float tau, __global const half* vector, __global const half* matrix, int forwardFlag,
                               int backwardFlag, int downwardFlag, int upwardFlag, float2 counterFlow, float limit,
                               int nx, int ny, __global const half* dual, __global half* flow, __global half* relaxed,
                               int W, int H, __global const half* seen)
{
    const int X = 8 * (int)get_global_id(0);
    const int y = get_global_id(1);
    const bool active = X < W && y < H;
    const int lanes = active ? min(8, W - X) : 0;
    const bool full = lanes == 8;
    const int tilesAcross = 2 * nx + 1;
    const int tilesDown = 2 * ny + 1;
    const int pixels = W * H;
    const int planeSize = pixels * tilesAcross * tilesDown;
    const float s = ixaOperatorScale(tilesAcross, tilesDown);
    float8 ax = (float8)(0.0f);
    float8 ay = (float8)(0.0f);
    for (int j = 0; j < tilesDown; ++j) {
        const int sy = y - (j - ny);
        for (int i = 0; i < tilesAcross; ++i) {
            const int own = (j * H + y) * (tilesAcross * W) + i * W + X;
            if (active) {
                ax -= ixaLoadLanes(dual, own, lanes, full);
                ay -= ixaLoadLanes(dual, own + planeSize, lanes, full);
            }
            if (active && sy >= 0 && sy < H) {
                const int dx = nx - i;
                const int base = (j * H + sy) * (tilesAcross * W) + i * W;
                if (full && X + dx >= 0 && X + dx + 7 < W) {
                    ax += vload_half8(0, dual + base + X + dx);
                    ay += vload_half8(0, dual + base + X + dx + planeSize);
                } else {
                    const int8 inside = ixaLanesInside(X, dx, W);
                    const int8 at = base + clamp(X + dx + (int8)(0, 1, 2, 3, 4, 5, 6, 7), 0, W - 1);
                    ax = select(ax, ax + ixaGatherHalves(dual, at), inside);
                    ay = select(ay, ay + ixaGatherHalves(dual, at + planeSize), inside);
                }
            }
            barrier(CLK_GLOBAL_MEM_FENCE);
        }
    }
    if (!active) {
        return;
    }
    const int index = y * W + X;
    const float8 oldX = ixaLoadLanes(flow, index, lanes, full);
    const float8 oldY = ixaLoadLanes(flow, index + pixels, lanes, full);
    const float8 vx = oldX - tau * s * ax;
    const float8 vy = oldY - tau * s * ay;
    const int8 lane = ixaLaneIndices(X, lanes);
    /* The data term worked out for every pixel and kept where the mask sees it. */
    float8 bx;
    float8 by;
    float8 a;
    float8 b;
    float8 c;
    if (full) {
        /* Eight pairs and eight triples, as runs of 16 and 24 halves. */
        const float16 pairs = vload_half16(0, vector + 2 * index);
        const float16 first = vload_half16(0, matrix + 3 * index);
        const float8 rest = vload_half8(0, matrix + 3 * index + 16);
        bx = pairs.even;
        by = pairs.odd;
        a = (float8)(first.s0, first.s3, first.s6, first.s9, first.sc, first.sf, rest.s2, rest.s5);
        b = (float8)(first.s1, first.s4, first.s7, first.sa, first.sd, rest.s0, rest.s3, rest.s6);
        c = (float8)(first.s2, first.s5, first.s8, first.sb, first.se, rest.s1, rest.s4, rest.s7);
    } else {
        const int8 pair = 2 * (y * W + lane);
        const int8 triple = 3 * (y * W + lane);
        bx = ixaGatherHalves(vector, pair);
        by = ixaGatherHalves(vector, pair + 1);
        a = ixaGatherHalves(matrix, triple);
        b = ixaGatherHalves(matrix, triple + 1);
        c = ixaGatherHalves(matrix, triple + 2);
    }
    float8 wx = vx;
    float8 wy = vy;
    wx -= tau * IXA_FLOW_PLANE_UNIT * bx;
    wy -= tau * IXA_FLOW_PLANE_UNIT * by;
    const float8 dataX = a * wx + b * wy;
    const float8 dataY = b * wx + c * wy;
    const int8 sees = ixaLoadLanes(seen, index, lanes, full) > 0.0f;
    float8 ux = select(vx, dataX, sees);
    float8 uy = select(vy, dataY, sees);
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
    ixaStoreLanePair(ux, flow, index, uy, flow, index + pixels, lanes);
    ixaStoreLanePair(2.0f * ux - oldX, relaxed, index, 2.0f * uy - oldY, relaxed, index + pixels, lanes);
}

#define IXA_CHARBONNIER_EPSILON 4.0f

/* solveEquation_initC0_S with the warp flow as planes, eight pixels a work item (the global width
 * is the level's in eighths): for every data-window sample of pixel p, its constant c = It -
 * grad I . u0(q) (the sample was warped by its own pixel's flow u0(q), q = p + o clamped into the
 * level), its residual at p's own warp flow and its Charbonnier weight omega = eps / sqrt(r^2 +
 * eps^2); the gradient samples are scaled in place by sqrt(omega), and sqrt(omega) c goes to
 * constants. The group steps through the window offset by offset, as the dual step does. */
__kernel void initSamplesPlanes(__global const half* difference, __global half* gradientX, __global half* gradientY,
                                __global const half* warpPlanes, __global half* constants, int dww, int dwh, int W,
                                int H)
{
    const int X = 8 * (int)get_global_id(0);
    const int Y = get_global_id(1);
    const bool active = X < W && Y < H;
    const int lanes = active ? min(8, W - X) : 0;
    const bool full = lanes == 8;
    const int pixels = W * H;
    const int own = min(Y, H - 1) * W + min(X, W - 1);
    const float8 upX = ixaLoadLanes(warpPlanes, own, lanes, full);
    const float8 upY = ixaLoadLanes(warpPlanes, own + pixels, lanes, full);
    for (int j = 0; j < dwh; ++j) {
        const int row = clamp(Y + j - dwh / 2, 0, H - 1) * W;
        for (int i = 0; i < dww; ++i) {
            if (active) {
                const int index = (j * H + Y) * (dww * W) + i * W + X;
                const int dx = i - dww / 2;
                float8 uqX;
                float8 uqY;
                if (full && X + dx >= 0 && X + dx + 7 < W) {
                    uqX = vload_half8(0, warpPlanes + row + X + dx);
                    uqY = vload_half8(0, warpPlanes + row + X + dx + pixels);
                } else {
                    const int8 at = row + clamp(X + dx + (int8)(0, 1, 2, 3, 4, 5, 6, 7), 0, W - 1);
                    uqX = ixaGatherHalves(warpPlanes, at);
                    uqY = ixaGatherHalves(warpPlanes, at + pixels);
                }
                const float8 ix = ixaLoadLanes(gradientX, index, lanes, full);
                const float8 iy = ixaLoadLanes(gradientY, index, lanes, full);
                const float8 c = ixaLoadLanes(difference, index, lanes, full) - ix * uqX - iy * uqY;
                const float8 r = c + ix * upX + iy * upY;
                const float8 root =
                    sqrt(IXA_CHARBONNIER_EPSILON / sqrt(r * r + IXA_CHARBONNIER_EPSILON * IXA_CHARBONNIER_EPSILON));
                ixaStoreLanePair(root * ix, gradientX, index, root * iy, gradientY, index, lanes);
                ixaStoreLanes(clamp(root * c, -65000.0f, 65000.0f), constants, index, lanes);
            }
            barrier(CLK_GLOBAL_MEM_FENCE);
        }
    }
}

/* computeTransform of the warped image followed by finalizeTransformedWarps, in one pass and eight
 * pixels a work item (the global width is the level's in eighths): for every pixel p and
 * data-window offset o, with q = p + o clamped into the level, the sample's mean gradient of A
 * (the reference samples) and warped B at q, and the grey difference B - A, where the warp kept q
 * inside B; 0 where it did not. remap's planes: warped values, gradients (Ix, Iy, 0, 0) and the
 * warp flow with its inside flag (u, v, inside, 0). */
__kernel void finalizeWarpSamples(__global const half* referenceValues, __global const half* referenceX,
                                  __global const half* referenceY, __global const half* warped,
                                  __global const half* gradients, __global const half* flowInside, int dx, int dy,
                                  __global half* gradientX, __global half* gradientY, __global half* difference, int W,
                                  int H)
{
    const int X = 8 * (int)get_global_id(0);
    const int Y = get_global_id(1);
    const bool active = X < W && Y < H;
    const int lanes = active ? min(8, W - X) : 0;
    const bool full = lanes == 8;
    const int tilesAcross = 2 * dx + 1;
    for (int j = 0; j < 2 * dy + 1; ++j) {
        const int row = clamp(Y + j - dy, 0, H - 1) * W;
        for (int i = 0; i < tilesAcross; ++i) {
            if (active) {
                const int index = (j * H + Y) * (tilesAcross * W) + i * W + X;
                const int first = X + i - dx;
                float8 value;
                float8 gx;
                float8 gy;
                float8 inside;
                if (full && first >= 0 && first + 7 < W) {
                    value = vload_half8(0, warped + row + first);
                    const float16 g0 = vload_half16(0, gradients + 4 * (row + first));
                    const float16 g1 = vload_half16(0, gradients + 4 * (row + first) + 16);
                    const float16 f0 = vload_half16(0, flowInside + 4 * (row + first));
                    const float16 f1 = vload_half16(0, flowInside + 4 * (row + first) + 16);
                    gx = (float8)(g0.s048c, g1.s048c);
                    gy = (float8)(g0.s159d, g1.s159d);
                    inside = (float8)(f0.s26ae, f1.s26ae);
                } else {
                    const int8 q = row + clamp(first + (int8)(0, 1, 2, 3, 4, 5, 6, 7), 0, W - 1);
                    value = ixaGatherHalves(warped, q);
                    gx = ixaGatherHalves(gradients, 4 * q);
                    gy = ixaGatherHalves(gradients, 4 * q + 1);
                    inside = ixaGatherHalves(flowInside, 4 * q + 2);
                }
                /* What computeTransform stored: the value where the warp stayed inside, else NaN. */
                const float8 c = select((float8)(NAN), value, inside > 0.0f);
                const int8 kept = !isnan(c);
                const float8 ix = 0.5f * (ixaLoadLanes(referenceX, index, lanes, full) + gx);
                const float8 iy = 0.5f * (ixaLoadLanes(referenceY, index, lanes, full) + gy);
                const float8 it = c - ixaLoadLanes(referenceValues, index, lanes, full);
                ixaStoreLanePair(select((float8)(0.0f), ix, kept), gradientX, index, select((float8)(0.0f), iy, kept),
                                 gradientY, index, lanes);
                ixaStoreLanes(select((float8)(0.0f), it, kept), difference, index, lanes);
            }
            barrier(CLK_GLOBAL_MEM_FENCE);
        }
    }
}

/* ---- the window's dual fields from one level to the next ----
 *
 * A level's dual fields are tiles of its size, tilesAcross x tilesDown of them, laid out as one
 * image of the tiles in an x plane and a y plane. The next level's tiles are each one enlarged
 * with the bicubic copy and then anti-aliased, the steps the tiles went through one image copy at
 * a time; here every tile of a step goes in one launch, straight between the planes. */

/* The anti-aliasing's base tap and fraction along one axis for eight positions g of a
 * size-pixel image read from a sourceSize one at offset: ixaAntiAliasBase's arithmetic, lane by
 * lane. */
inline int8 ixaAntiAliasBase8(float8 g, int size, int sourceSize, int offset, int factor, float8* t)
{
    const int large = size * factor;
    const float toLarge = (float)large / (float)size;
    const int8 picked = clamp(convert_int8(floor((g + 0.5f) * toLarge + 0.0f)), (int8)(0), (int8)(large - 1));
    const float toSource = (float)sourceSize / (float)large;
    const float8 at = (convert_float8(picked) + 0.5f) * toSource + (float)offset - 0.5f;
    const float8 base = floor(at);
    *t = at - base;
    return convert_int8(base);
}

/* The bicubic copy's base tap and fraction along one axis for eight positions p of a copy whose
 * source is scale times its size. */
inline int8 ixaEnlargeBase8(float8 p, float scale, float8* t)
{
    const float8 at = (p + 0.5f) * scale + 0.0f - 0.5f;
    const float8 base = floor(at);
    *t = at - base;
    return convert_int8(base);
}

inline float8 ixaCubic8(float8 p0, float8 p1, float8 p2, float8 p3, float8 t)
{
    return p1 + 0.5f * t * (p2 - p0 + t * (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3 + t * (3.0f * (p1 - p2) + p3 - p0)));
}

/* Eight pixels of a window row, each in its own tile: their tiles' columns (tile x and the
 * pixel's x within it) and the row's tile and y within it. The lanes past the window's width
 * take its last pixel. */
struct IxaTileRun
{
    int8 tileX;
    int8 x;
    int tileY;
    int y;
};

inline struct IxaTileRun ixaTileRun(int X, int Y, int w, int h, int windowWidth)
{
    struct IxaTileRun run;
    const int8 g = min(X + (int8)(0, 1, 2, 3, 4, 5, 6, 7), (int8)(windowWidth - 1));
    run.tileX = g / w;
    run.x = g - run.tileX * w;
    run.tileY = Y / h;
    run.y = Y - run.tileY * h;
    return run;
}

/* The 4 x 4 taps from base - 1 of each lane's tile (sourceSize, at origin in a plane of the given
 * row pitch), edges clamped into the tile, summed along rows and then down as the bicubic copy
 * sums them; the x plane into *x, the y plane into *y. */
inline void ixaTileCubic8(__global const half* planes, int planeSize, int pitch, int8 originX, int originY,
                          int2 sourceSize, int8 bx, int by, float8 tx, float8 ty, float8* x, float8* y)
{
    const int2 last = sourceSize - 1;
    const int8 x0 = originX + clamp(bx - 1, 0, last.x);
    const int8 x1 = originX + clamp(bx, 0, last.x);
    const int8 x2 = originX + clamp(bx + 1, 0, last.x);
    const int8 x3 = originX + clamp(bx + 2, 0, last.x);
    float8 rowsX[4];
    float8 rowsY[4];
    for (int j = 0; j < 4; ++j) {
        const int row = (originY + clamp(by + j - 1, 0, last.y)) * pitch;
        rowsX[j] = ixaCubic8(ixaGatherHalves(planes, row + x0), ixaGatherHalves(planes, row + x1),
                             ixaGatherHalves(planes, row + x2), ixaGatherHalves(planes, row + x3), tx);
        const int8 at = row + planeSize;
        rowsY[j] = ixaCubic8(ixaGatherHalves(planes, at + x0), ixaGatherHalves(planes, at + x1),
                             ixaGatherHalves(planes, at + x2), ixaGatherHalves(planes, at + x3), tx);
    }
    *x = ixaCubic8(rowsX[0], rowsX[1], rowsX[2], rowsX[3], ty);
    *y = ixaCubic8(rowsY[0], rowsY[1], rowsY[2], rowsY[3], ty);
}

/* Every tile of the source (tiles of W x H) enlarged by the bicubic copy into the tiles of
 * w x h of the destination, eight neighbouring pixels of a row of the window of w x h tiles a
 * work item (the global width is the window's in eighths): the taps and their sums of a work
 * item per pixel, in eight lanes. */
__kernel void enlargeTilesBicubic(__global const half* source, int W, int H, __global half* destination, int w, int h,
                                  int tilesAcross, int tilesDown)
{
    const int X = 8 * (int)get_global_id(0);
    const int Y = get_global_id(1);
    const int windowWidth = w * tilesAcross;
    if (X >= windowWidth || Y >= h * tilesDown) {
        return;
    }
    const struct IxaTileRun run = ixaTileRun(X, Y, w, h, windowWidth);
    /* The copy's read position: its scale is the source's size over the copy's work size. */
    float8 tx;
    float8 ty;
    const int8 bx = ixaEnlargeBase8(convert_float8(run.x), (float)W / (float)w, &tx);
    const int8 by = ixaEnlargeBase8((float8)((float)run.y), (float)H / (float)h, &ty);
    float8 vx;
    float8 vy;
    ixaTileCubic8(source, W * H * tilesAcross * tilesDown, W * tilesAcross, run.tileX * W, run.tileY * H, (int2)(W, H),
                  bx, by.s0, tx, ty, &vx, &vy);
    const int index = Y * windowWidth + X;
    const int lanes = min(8, windowWidth - X);
    ixaStoreRoundedLanes(vx, destination, index, lanes);
    ixaStoreRoundedLanes(vy, destination, index + w * h * tilesAcross * tilesDown, lanes);
}

/* Every w x h tile of the source anti-aliased into the same tile of the destination, as
 * antiAliasBicubic does one image, eight pixels of a window row a work item as above. */
__kernel void antiAliasTiles(__global const half* source, __global half* destination, int w, int h, int tilesAcross,
                             int tilesDown, int factor)
{
    const int X = 8 * (int)get_global_id(0);
    const int Y = get_global_id(1);
    const int windowWidth = w * tilesAcross;
    if (X >= windowWidth || Y >= h * tilesDown) {
        return;
    }
    const struct IxaTileRun run = ixaTileRun(X, Y, w, h, windowWidth);
    float8 tx;
    float8 ty;
    const int8 bx = ixaAntiAliasBase8(convert_float8(run.x), w, w, 0, factor, &tx);
    const int8 by = ixaAntiAliasBase8((float8)((float)run.y), h, h, 0, factor, &ty);
    float8 vx;
    float8 vy;
    ixaTileCubic8(source, w * h * tilesAcross * tilesDown, windowWidth, run.tileX * w, run.tileY * h, (int2)(w, h), bx,
                  by.s0, tx, ty, &vx, &vy);
    const int index = Y * windowWidth + X;
    const int lanes = min(8, windowWidth - X);
    ixaStoreRoundedLanes(vx, destination, index, lanes);
    ixaStoreRoundedLanes(vy, destination, index + w * h * tilesAcross * tilesDown, lanes);
}
