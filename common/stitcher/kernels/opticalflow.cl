/* Optical flow from image A to image B, coarse to fine. Per level and warp:
 *
 *   E(u) = sum_p  lambda / dws * (1 - V(p)) * sum_{q in W(p)} omega_q (grad I(q) . u(p) + c_q)^2 / 2
 *        + sum_p  sum_{k in N}  w_k(p) | s (u(p + k) - u(p)) |
 *
 * a data term linearised about the warp flow over a dww x dwh window W(p) (a windowed
 * Lucas-Kanade term, re-weighted per sample by the Charbonnier weight omega of its residual, so
 * that it acts as a robust L1-like term), and a non-local total variation over the nww x nwh
 * neighbourhood N with bilateral weights w_k from A's colours (Werlberger, Pock, Bischof,
 * "Motion estimation with non-local total variation regularization", CVPR 2010). V marks pixels
 * where the flow brought from the coarser level does not explain B.
 *
 * It is minimised by the first-order primal-dual algorithm of Chambolle and Pock (2011): a dual
 * field p_k per neighbourhood offset, projected onto the disc of radius w_k (the linear operator
 * step, sigma = 1 / eta), and a primal step that is the proximal map of the quadratic data term,
 * (I + tau M)^-1 (u - tau K* p - tau b), followed by the over-relaxation 2 u_new - u_old. The
 * operator K is scaled by s = 1 / (2 sqrt(nws)), which keeps sigma tau |K|^2 below 1 for the
 * default steps tau = eta = 2 / nws, so the iteration converges.
 *
 * Buffers hold half floats (vload_half / vstore_half; the device needs no half arithmetic). A
 * window buffer of a w x h level holds one tile of w x h per window offset, tile (i, j) at
 * x = i w, y = j h, offset (i - half width, j - half height); element (x, y) of tile (i, j) is
 * at (j h + y) * (nw w) + i w + x. Planes are w x h, row by row. The data and vector planes hold
 * sums in units of 255 (grey values are 0 to 255), so that they keep inside the half range. */

#define IXA_FLOW_PLANE_UNIT 255.0f
#define IXA_CHARBONNIER_EPSILON 4.0f

inline int ixaTileIndex(int x, int y, int i, int j, int w, int h, int tilesAcross)
{
    return (j * h + y) * (tilesAcross * w) + i * w + x;
}

inline float2 ixaLoadHalf2(__global const half* buffer, int index)
{
    return vload_half2(index, buffer);
}

inline void ixaStoreHalf2(float2 value, __global half* buffer, int index)
{
    vstore_half2(value, index, buffer);
}

/* The bits of value as a half float, rounded to the nearest even as vstore_half rounds (every
 * NaN becomes 0x7fff with its sign), written out so that it inlines: on this device vstore_half2
 * is an out-of-line call, and the call's register spills cost more than the rounding. The
 * normal range takes the first, short path. */
inline uint ixaHalfBits(float value)
{
    const uint f = as_uint(value);
    const uint sign = (f >> 16) & 0x8000u;
    const uint a = f & 0x7fffffffu;
    if (a >= 0x38800000u && a < 0x477ff000u) {
        /* The exponent rebiased, the 13 dropped bits rounded. */
        return sign | ((a + 0xc8000fffu + ((a >> 13) & 1u)) >> 13);
    }
    if (a < 0x38800000u) {
        if (a < 0x33000000u) {
            return sign;
        }
        /* Subnormal halves: the mantissa with its hidden bit shifted into place, rounded. */
        const uint shift = 126u - (a >> 23);
        const uint m = (a & 0x7fffffu) | 0x800000u;
        const uint q = m >> shift;
        const uint r = m & ((1u << shift) - 1u);
        const uint halfway = 1u << (shift - 1u);
        return sign | (q + ((r > halfway || (r == halfway && (q & 1u) != 0u)) ? 1u : 0u));
    }
    return sign | (a > 0x7f800000u ? 0x7fffu : 0x7c00u);
}

/* A pair stored as vstore_half2 stores it, as one word. */
inline void ixaStoreHalfPair(float2 value, __global half* buffer, int index)
{
    ((__global uint*)buffer)[index] = ixaHalfBits(value.x) | (ixaHalfBits(value.y) << 16);
}

/* Half floats saturate at 65504: keep stored sums finite. */
inline float ixaHalfRange(float value)
{
    return clamp(value, -65000.0f, 65000.0f);
}

/* Luma (Rec. 601 weights) of the B, G, R channels, scaled by factor. A destination smaller than
 * the source takes the mean over each pixel's footprint (a box filter), so that a grey view of
 * a whole image does not alias. */
__kernel void rgb2gray(__read_only image2d_t source, __write_only image2d_t destination, float factor)
{
    const int2 g = (int2)(get_global_id(0), get_global_id(1));
    const int dw = get_image_width(destination);
    const int dh = get_image_height(destination);
    if (!ixaInside(g, dw, dh)) {
        return;
    }
    const int sw = get_image_width(source);
    const int sh = get_image_height(source);
    float4 c = (float4)(0.0f);
    if (sw == dw && sh == dh) {
        c = read_imagef(source, ixaNearest, g);
    } else {
        const int x0 = g.x * sw / dw;
        const int y0 = g.y * sh / dh;
        const int x1 = max(x0 + 1, (g.x + 1) * sw / dw);
        const int y1 = max(y0 + 1, (g.y + 1) * sh / dh);
        for (int y = y0; y < y1; ++y) {
            for (int x = x0; x < x1; ++x) {
                c += read_imagef(source, ixaNearest, (int2)(x, y));
            }
        }
        c /= (float)((x1 - x0) * (y1 - y0));
    }
    const float grey = factor * (0.114f * c.x + 0.587f * c.y + 0.299f * c.z);
    write_imagef(destination, g, (float4)(grey, grey, grey, 1.0f));
}

inline float ixaLabF(float t)
{
    return t > 0.008856452f ? cbrt(t) : t * 7.787037f + 0.137931034f;
}

/* CIE L*a*b* (D65 white) of each pixel taken as linear RGB (channels B, G, R), four halves per
 * pixel (L, a, b, 0). */
__kernel void rgb2lab(__read_only image2d_t source, __global half* lab)
{
    const int2 g = (int2)(get_global_id(0), get_global_id(1));
    const int width = get_image_width(source);
    if (!ixaInside(g, width, get_image_height(source))) {
        return;
    }
    const float4 c = clamp(read_imagef(source, ixaNearest, g), 0.0f, 1.0f);
    const float r = c.z;
    const float gr = c.y;
    const float b = c.x;
    const float x = (0.4124564f * r + 0.3575761f * gr + 0.1804375f * b) / 0.95047f;
    const float y = 0.2126729f * r + 0.7151522f * gr + 0.0721750f * b;
    const float z = (0.0193339f * r + 0.1191920f * gr + 0.9503041f * b) / 1.08883f;
    const float fx = ixaLabF(x);
    const float fy = ixaLabF(y);
    const float fz = ixaLabF(z);
    vstore_half4((float4)(116.0f * fy - 16.0f, 500.0f * (fx - fy), 200.0f * (fy - fz), 0.0f), g.y * width + g.x, lab);
}

/* Bilateral weight of every neighbourhood offset (one work item per pixel and offset):
 * exp(-|Lab(p) - Lab(p + k)| / sigmaColor - |k| / sigmaDistance), the colour sigma multiplied
 * by darkMultiplier where L* is below darkThreshold (noise dominates dark areas), and raised by
 * V(p) so that unreliable pixels lean on their neighbours. The centre and offsets outside the
 * image weigh 0. */
__kernel void computeBilateralFilter(__global const half* lab, __read_only image2d_t verification,
                                     __global half* weights, float sigmaColor, float sigmaDistance,
                                     float darkThreshold, float darkMultiplier, int nx, int ny)
{
    const int w = get_image_width(verification);
    const int h = get_image_height(verification);
    const int tilesAcross = 2 * nx + 1;
    const int X = get_global_id(0);
    const int Y = get_global_id(1);
    const int i = X / w;
    const int j = Y / h;
    if (i >= tilesAcross || j >= 2 * ny + 1) {
        return;
    }
    const int2 p = (int2)(X - i * w, Y - j * h);
    const int2 k = (int2)(i - nx, j - ny);
    const int2 q = p + k;
    float weight = 0.0f;
    if ((k.x != 0 || k.y != 0) && ixaInside(q, w, h)) {
        const float4 a = vload_half4(p.y * w + p.x, lab);
        const float4 b = vload_half4(q.y * w + q.x, lab);
        const float3 d = (float3)(a.x - b.x, a.y - b.y, a.z - b.z);
        const float sc = a.x < darkThreshold ? sigmaColor * darkMultiplier : sigmaColor;
        const float v = read_imagef(verification, ixaNearest, p).x;
        weight = exp(-length(d) / fmax(sc, 1e-3f) - length(convert_float2(k)) / fmax(sigmaDistance, 1e-3f)) *
                 (1.0f + v);
    }
    vstore_half(weight, ixaTileIndex(p.x, p.y, i, j, w, h, tilesAcross), weights);
}

/* Warps a grey image by the warp flow (bilinear, edges clamped): its value at p + u0(p) into
 * warped, the central-difference gradient there into gradients (Ix, Iy, 0, 0), and the warp
 * flow with whether p + u0(p) lies inside the image into flowInside (u0x, u0y, inside, 0). */
__kernel void remap(__read_only image2d_t grey, __read_only image2d_t warpFlow, __global half* warped,
                    __global half* gradients, __global half* flowInside)
{
    const int2 g = (int2)(get_global_id(0), get_global_id(1));
    const int w = get_image_width(grey);
    const int h = get_image_height(grey);
    if (!ixaInside(g, w, h)) {
        return;
    }
    const float2 u0 = read_imagef(warpFlow, ixaNearest, g).xy;
    const float2 at = (float2)(g.x, g.y) + 0.5f + u0;
    const float value = read_imagef(grey, ixaLinear, at).x;
    const float ix = 0.5f * (read_imagef(grey, ixaLinear, at + (float2)(1.0f, 0.0f)).x -
                             read_imagef(grey, ixaLinear, at - (float2)(1.0f, 0.0f)).x);
    const float iy = 0.5f * (read_imagef(grey, ixaLinear, at + (float2)(0.0f, 1.0f)).x -
                             read_imagef(grey, ixaLinear, at - (float2)(0.0f, 1.0f)).x);
    const float inside = (at.x >= 0.0f && at.y >= 0.0f && at.x <= (float)w && at.y <= (float)h) ? 1.0f : 0.0f;
    const int index = g.y * w + g.x;
    vstore_half(value, index, warped);
    vstore_half4((float4)(ix, iy, 0.0f, 0.0f), index, gradients);
    vstore_half4((float4)(u0.x, u0.y, inside, 0.0f), index, flowInside);
}

/* B resampled at p + flow(p) with Catmull-Rom bicubic taps; alpha 0 where p + flow(p) leaves B. */
__kernel void remapAccurate(__read_only image2d_t source, __read_only image2d_t flow, __write_only image2d_t destination)
{
    const int2 g = (int2)(get_global_id(0), get_global_id(1));
    const int w = get_image_width(destination);
    const int h = get_image_height(destination);
    if (!ixaInside(g, w, h)) {
        return;
    }
    const float2 at = (float2)(g.x, g.y) + read_imagef(flow, ixaNearest, g).xy;
    const float2 base = floor(at);
    const float2 t = at - base;
    const int2 b = convert_int2(base);
    float4 rows[4];
    for (int j = 0; j < 4; ++j) {
        const int y = b.y + j - 1;
        rows[j] = ixaCubic(read_imagef(source, ixaNearest, (int2)(b.x - 1, y)),
                           read_imagef(source, ixaNearest, (int2)(b.x, y)),
                           read_imagef(source, ixaNearest, (int2)(b.x + 1, y)),
                           read_imagef(source, ixaNearest, (int2)(b.x + 2, y)), t.x);
    }
    float4 value = ixaCubic(rows[0], rows[1], rows[2], rows[3], t.y);
    if (!(at.x >= -0.5f && at.y >= -0.5f && at.x <= (float)w - 0.5f && at.y <= (float)h - 0.5f)) {
        value.w = 0.0f;
    }
    write_imagef(destination, g, value);
}

/* Where the flow brought from the coarser level fails: 1 where B remapped by it (R) lies more
 * than 0.15 from A (mean absolute colour difference) and matches A worse than B left in place
 * does, or where R leaves B while A is seen; a ramp from 0.05. 0 elsewhere. */
__kernel void verifyRemap(__read_only image2d_t remapped, __read_only image2d_t a, __read_only image2d_t b,
                          __write_only image2d_t verification)
{
    const int2 g = (int2)(get_global_id(0), get_global_id(1));
    if (!ixaInside(g, get_image_width(verification), get_image_height(verification))) {
        return;
    }
    const float4 r = read_imagef(remapped, ixaNearest, g);
    const float4 pa = read_imagef(a, ixaNearest, g);
    const float4 pb = read_imagef(b, ixaNearest, g);
    float v = 0.0f;
    if (pa.w > 0.0f) {
        if (r.w <= 0.0f) {
            v = 1.0f;
        } else {
            const float dr = (fabs(r.x - pa.x) + fabs(r.y - pa.y) + fabs(r.z - pa.z)) / 3.0f;
            const float db = (fabs(pb.x - pa.x) + fabs(pb.y - pa.y) + fabs(pb.z - pa.z)) / 3.0f;
            v = dr > db ? clamp((dr - 0.05f) * 10.0f, 0.0f, 1.0f) : 0.0f;
        }
    }
    write_imagef(verification, g, (float4)(v, v, v, 1.0f));
}

/* For every pixel p and data-window offset o (one work item each), what remap found at
 * q = p + o (edges clamped): value (NaN where the warp left the image), Ix and Iy. */
__kernel void computeTransform(__global const half* warped, __global const half* gradients,
                               __global const half* flowInside, int dx, int dy, __global half* values,
                               __global half* gradientX, __global half* gradientY)
{
    const int tilesAcross = 2 * dx + 1;
    const int tilesDown = 2 * dy + 1;
    const int w = get_global_size(0) / tilesAcross;
    const int h = get_global_size(1) / tilesDown;
    const int X = get_global_id(0);
    const int Y = get_global_id(1);
    const int i = X / w;
    const int j = Y / h;
    if (i >= tilesAcross || j >= tilesDown) {
        return;
    }
    const int px = X - i * w;
    const int py = Y - j * h;
    const int qx = clamp(px + i - dx, 0, w - 1);
    const int qy = clamp(py + j - dy, 0, h - 1);
    const int source = qy * w + qx;
    const float4 gq = vload_half4(source, gradients);
    const float4 fq = vload_half4(source, flowInside);
    const int target = ixaTileIndex(px, py, i, j, w, h, tilesAcross);
    vstore_half(fq.z > 0.0f ? vload_half(source, warped) : NAN, target, values);
    vstore_half(gq.x, target, gradientX);
    vstore_half(gq.y, target, gradientY);
}

/* The data window's samples of the linearised constancy term: mean gradient of A and warped B
 * (symmetric gradients halve the linearisation error), and the grey difference B - A at the
 * warp flow. Samples whose warp left B carry nothing (0). */
__kernel void finalizeTransformedWarps(__global const half* referenceValues, __global const half* referenceX,
                                       __global const half* referenceY, __global const half* warpedValues,
                                       __global const half* warpedX, __global const half* warpedY,
                                       __global half* gradientX, __global half* gradientY, __global half* difference)
{
    const int index = get_global_id(1) * get_global_size(0) + get_global_id(0);
    const float c = vload_half(index, warpedValues);
    float ix = 0.0f;
    float iy = 0.0f;
    float it = 0.0f;
    if (!isnan(c)) {
        ix = 0.5f * (vload_half(index, referenceX) + vload_half(index, warpedX));
        iy = 0.5f * (vload_half(index, referenceY) + vload_half(index, warpedY));
        it = c - vload_half(index, referenceValues);
    }
    vstore_half(ix, index, gradientX);
    vstore_half(iy, index, gradientY);
    vstore_half(it, index, difference);
}

/* One data-window sample of pixel p: its constant c = It - grad I . u0(q) (the sample was
 * warped by its own pixel's flow u0(q)), its residual at p's own warp flow, and its Charbonnier
 * weight omega = eps / sqrt(r^2 + eps^2) (iteratively re-weighted least squares for a robust
 * data term). The gradient samples are scaled in place by sqrt(omega), and sqrt(omega) c goes
 * to constants. */
inline void ixaInitSample(__global const half* difference, __global half* gradientX, __global half* gradientY,
                          __read_only image2d_t warpFlow, __global half* constants, int px, int py, int i, int j,
                          int w, int h, int tilesAcross, int halfX, int halfY)
{
    const int index = ixaTileIndex(px, py, i, j, w, h, tilesAcross);
    const int2 q = (int2)(clamp(px + i - halfX, 0, w - 1), clamp(py + j - halfY, 0, h - 1));
    const float2 uq = read_imagef(warpFlow, ixaNearest, q).xy;
    const float2 up = read_imagef(warpFlow, ixaNearest, (int2)(px, py)).xy;
    const float ix = vload_half(index, gradientX);
    const float iy = vload_half(index, gradientY);
    const float c = vload_half(index, difference) - ix * uq.x - iy * uq.y;
    const float r = c + ix * up.x + iy * up.y;
    const float root = sqrt(IXA_CHARBONNIER_EPSILON / sqrt(r * r + IXA_CHARBONNIER_EPSILON * IXA_CHARBONNIER_EPSILON));
    vstore_half(root * ix, index, gradientX);
    vstore_half(root * iy, index, gradientY);
    vstore_half(ixaHalfRange(root * c), index, constants);
}

/* One work item per pixel and data-window offset (small levels). Work items past the data
 * window, when the launch is sized by a larger neighbourhood window, do nothing. */
__kernel void solveEquation_initC0(__global const half* difference, __global half* gradientX,
                                   __global half* gradientY, __read_only image2d_t warpFlow, __global half* constants,
                                   int dww, int dwh)
{
    const int w = get_image_width(warpFlow);
    const int h = get_image_height(warpFlow);
    const int X = get_global_id(0);
    const int Y = get_global_id(1);
    const int i = X / w;
    const int j = Y / h;
    if (i >= dww || j >= dwh) {
        return;
    }
    ixaInitSample(difference, gradientX, gradientY, warpFlow, constants, X - i * w, Y - j * h, i, j, w, h, dww,
                  dww / 2, dwh / 2);
}

/* The same, one work item per pixel covering its whole data window (large levels). */
__kernel void solveEquation_initC0_S(__global const half* difference, __global half* gradientX,
                                     __global half* gradientY, __read_only image2d_t warpFlow,
                                     __global half* constants, int dww, int dwh)
{
    const int w = get_image_width(warpFlow);
    const int h = get_image_height(warpFlow);
    const int2 g = (int2)(get_global_id(0), get_global_id(1));
    if (!ixaInside(g, w, h)) {
        return;
    }
    for (int j = 0; j < dwh; ++j) {
        for (int i = 0; i < dww; ++i) {
            ixaInitSample(difference, gradientX, gradientY, warpFlow, constants, g.x, g.y, i, j, w, h, dww, dww / 2,
                          dwh / 2);
        }
    }
}

/* The window sums of the data term per pixel: M = l sum (Ix^2, Ix Iy, Iy^2) into three scalar
 * planes and b = l sum c (Ix, Iy) into the vector plane, l = lambda / dws (1 - V(p)), all in
 * units of 255. */
__kernel void solveEquation_initSCC(__global const half* gradientX, __global const half* gradientY,
                                    __global const half* constants, __read_only image2d_t verification, float dws,
                                    float lambda, int dww, int dwh, __global half* xx, __global half* xy,
                                    __global half* yy, __global half* vector)
{
    const int w = get_image_width(verification);
    const int h = get_image_height(verification);
    const int2 g = (int2)(get_global_id(0), get_global_id(1));
    if (!ixaInside(g, w, h)) {
        return;
    }
    const float weight =
        lambda / fmax(dws, 1.0f) * (1.0f - read_imagef(verification, ixaNearest, g).x) / IXA_FLOW_PLANE_UNIT;
    float sxx = 0.0f;
    float sxy = 0.0f;
    float syy = 0.0f;
    float2 sb = (float2)(0.0f);
    for (int j = 0; j < dwh; ++j) {
        for (int i = 0; i < dww; ++i) {
            const int index = ixaTileIndex(g.x, g.y, i, j, w, h, dww);
            const float ix = vload_half(index, gradientX);
            const float iy = vload_half(index, gradientY);
            const float c = vload_half(index, constants);
            sxx += ix * ix;
            sxy += ix * iy;
            syy += iy * iy;
            sb += c * (float2)(ix, iy);
        }
    }
    const int index = g.y * w + g.x;
    vstore_half(ixaHalfRange(weight * sxx), index, xx);
    vstore_half(ixaHalfRange(weight * sxy), index, xy);
    vstore_half(ixaHalfRange(weight * syy), index, yy);
    ixaStoreHalf2((float2)(ixaHalfRange(weight * sb.x), ixaHalfRange(weight * sb.y)), vector, index);
}

/* (I + tau M)^-1 per pixel, the symmetric 2 x 2 inverse as three halves (a, b, c) for
 * [[a, b], [b, c]]: the matrix of the primal step's proximal map. */
__kernel void solveEquation_initMatrices1(__global const half* xx, __global const half* xy, __global const half* yy,
                                          float tau, __global half* matrix)
{
    const int index = get_global_id(1) * get_global_size(0) + get_global_id(0);
    const float t = tau * IXA_FLOW_PLANE_UNIT;
    const float a = 1.0f + t * vload_half(index, xx);
    const float b = t * vload_half(index, xy);
    const float c = 1.0f + t * vload_half(index, yy);
    const float determinant = fmax(a * c - b * b, 1e-6f);
    vstore_half(c / determinant, 3 * index, matrix);
    vstore_half(-b / determinant, 3 * index + 1, matrix);
    vstore_half(a / determinant, 3 * index + 2, matrix);
}

inline float ixaOperatorScale(int tilesAcross, int tilesDown)
{
    return 0.5f / sqrt((float)(tilesAcross * tilesDown));
}

/* The dual step of one pixel and offset: p_k += sigma s (ubar(p + k) - ubar(p)), projected onto
 * the disc of radius w_k; offsets leaving the image (and the centre) hold 0. */
inline void ixaDualStep(float sigma, __global const half* weights, __global const half* relaxed,
                        __global half* dual, int px, int py, int i, int j, int w, int h, int nww, int nwh)
{
    const int index = ixaTileIndex(px, py, i, j, w, h, nww);
    const int qx = px + i - nww / 2;
    const int qy = py + j - nwh / 2;
    float2 p = (float2)(0.0f);
    if (qx >= 0 && qy >= 0 && qx < w && qy < h && (qx != px || qy != py)) {
        const float radius = vload_half(index, weights);
        const float2 difference = ixaLoadHalf2(relaxed, qy * w + qx) - ixaLoadHalf2(relaxed, py * w + px);
        p = ixaLoadHalf2(dual, index) + sigma * ixaOperatorScale(nww, nwh) * difference;
        const float n = length(p);
        if (n > radius) {
            p *= radius / n;
        }
    }
    ixaStoreHalf2(p, dual, index);
}

/* Dual step, one work item per pixel and offset (small levels); W x H is the window size. */
__kernel void iteration_applyLinearOperator2(float sigma, __global const half* weights, int nww, int nwh,
                                             __global const half* relaxed, __global half* dual, int W, int H)
{
    const int X = get_global_id(0);
    const int Y = get_global_id(1);
    if (X >= W || Y >= H) {
        return;
    }
    const int w = W / nww;
    const int h = H / nwh;
    const int i = X / w;
    const int j = Y / h;
    if (i >= nww || j >= nwh) {
        return;
    }
    ixaDualStep(sigma, weights, relaxed, dual, X - i * w, Y - j * h, i, j, w, h, nww, nwh);
}

/* Dual step, one work item per pixel over its whole neighbourhood (large levels); W x H is the
 * level size. The mask keeps the argument list of the small form's callers; the step is the
 * same for every pixel. The pixel's own relaxed flow and the step's scale are the same for all
 * its offsets, so they are read and worked out once, and the pairs are stored through the
 * inlined rounding. On the CPU device the step stays scalar (its float2 values keep the
 * work-group vectoriser out); what it gains there is the order of its memory accesses. */
__kernel void iteration_applyLinearOperator2_S(float sigma, __global const half* weights, int nww, int nwh,
                                               __global const half* relaxed, __global half* dual, int W, int H,
                                               __read_only image2d_t mask)
{
    const int X = get_global_id(0);
    const int Y = get_global_id(1);
    const bool active = X < W && Y < H && X < get_image_width(mask) && Y < get_image_height(mask);
    const float2 centre = active ? ixaLoadHalf2(relaxed, Y * W + X) : (float2)(0.0f);
    const float scale = sigma * ixaOperatorScale(nww, nwh);
    for (int j = 0; j < nwh; ++j) {
        const int qy = Y + j - nwh / 2;
        for (int i = 0; i < nww; ++i) {
            if (active) {
                const int index = ixaTileIndex(X, Y, i, j, W, H, nww);
                const int qx = X + i - nww / 2;
                float2 p = (float2)(0.0f);
                if (qx >= 0 && qy >= 0 && qx < W && qy < H && (qx != X || qy != Y)) {
                    const float radius = vload_half(index, weights);
                    const float2 difference = ixaLoadHalf2(relaxed, qy * W + qx) - centre;
                    p = ixaLoadHalf2(dual, index) + scale * difference;
                    const float n = length(p);
                    if (n > radius) {
                        p *= radius / n;
                    }
                }
                ixaStoreHalfPair(p, dual, index);
            }
            /* The group steps through the window offset by offset: each offset's tiles are then
             * read and written as runs along the row, where a pixel at a time walking all its
             * offsets kept a hundred streams open. */
            barrier(CLK_GLOBAL_MEM_FENCE);
        }
    }
}

/* The primal step: u = (I + tau M)^-1 (u - tau K* p - tau b), then the bounds (a forward slice
 * moves right, a backward one left, the extra pairs up or down, each allowing a small counter
 * flow; no component beyond the limit), then ubar = 2 u - u_old. Pixels the mask does not see
 * (alpha 0) drop the data term and follow their neighbours. */
__kernel void iteration_applyAdjointLinearOperator2(float tau, __global const half* vector,
                                                    __global const half* matrix, int forwardFlag, int backwardFlag,
                                                    int downwardFlag, int upwardFlag, float2 counterFlow, float limit,
                                                    int nx, int ny, __global const half* dual, __global half* flow,
                                                    __global half* relaxed, int W, int H, __read_only image2d_t mask)
{
    const int x = get_global_id(0);
    const int y = get_global_id(1);
    if (x >= W || y >= H) {
        return;
    }
    const int tilesAcross = 2 * nx + 1;
    const int tilesDown = 2 * ny + 1;
    const float s = ixaOperatorScale(tilesAcross, tilesDown);
    float2 adjoint = (float2)(0.0f);
    for (int j = 0; j < tilesDown; ++j) {
        for (int i = 0; i < tilesAcross; ++i) {
            adjoint -= ixaLoadHalf2(dual, ixaTileIndex(x, y, i, j, W, H, tilesAcross));
            const int sx = x - (i - nx);
            const int sy = y - (j - ny);
            if (sx >= 0 && sy >= 0 && sx < W && sy < H) {
                adjoint += ixaLoadHalf2(dual, ixaTileIndex(sx, sy, i, j, W, H, tilesAcross));
            }
        }
    }
    const int index = y * W + x;
    const float2 old = ixaLoadHalf2(flow, index);
    float2 v = old - tau * s * adjoint;
    const float4 seen = read_imagef(mask, ixaNearest, (int2)(x, y));
    float2 u = v;
    if (seen.w > 0.0f) {
        v -= tau * IXA_FLOW_PLANE_UNIT * ixaLoadHalf2(vector, index);
        const float a = vload_half(3 * index, matrix);
        const float b = vload_half(3 * index + 1, matrix);
        const float c = vload_half(3 * index + 2, matrix);
        u = (float2)(a * v.x + b * v.y, b * v.x + c * v.y);
    }
    if (forwardFlag != 0) {
        u.x = fmin(u.x, counterFlow.x);
    }
    if (backwardFlag != 0) {
        u.x = fmax(u.x, -counterFlow.x);
    }
    if (downwardFlag != 0) {
        u.y = fmin(u.y, counterFlow.y);
    }
    if (upwardFlag != 0) {
        u.y = fmax(u.y, -counterFlow.y);
    }
    u = clamp(u, -limit, limit);
    ixaStoreHalfPair(u, flow, index);
    ixaStoreHalfPair(2.0f * u - old, relaxed, index);
}

/* Two-channel image to a buffer of half pairs, row by row. */
__kernel void imageconvert2float(__read_only image2d_t source, __global half* destination)
{
    const int2 g = (int2)(get_global_id(0), get_global_id(1));
    const int w = get_image_width(source);
    if (ixaInside(g, w, get_image_height(source))) {
        ixaStoreHalf2(read_imagef(source, ixaNearest, g).xy, destination, g.y * w + g.x);
    }
}

/* A buffer of half pairs to a two-channel image. */
__kernel void floatconvert2image(__global const half* source, __write_only image2d_t destination)
{
    const int2 g = (int2)(get_global_id(0), get_global_id(1));
    const int w = get_image_width(destination);
    if (ixaInside(g, w, get_image_height(destination))) {
        const float2 v = ixaLoadHalf2(source, g.y * w + g.x);
        write_imagef(destination, g, (float4)(v.x, v.y, 0.0f, 1.0f));
    }
}

/* The source where the mask image is seen (alpha above 0), 0 elsewhere. */
__kernel void maskImage(__read_only image2d_t source, __read_only image2d_t mask, __write_only image2d_t destination)
{
    const int2 g = (int2)(get_global_id(0), get_global_id(1));
    if (ixaInside(g, get_image_width(destination), get_image_height(destination))) {
        const float seen = read_imagef(mask, ixaNearest, g).w;
        write_imagef(destination, g, seen > 0.0f ? read_imagef(source, ixaNearest, g) : (float4)(0.0f));
    }
}

/* The source where a one-channel mask is above 0, 0 elsewhere. */
__kernel void maskImageCL_Rmask(__read_only image2d_t source, __read_only image2d_t mask,
                                __write_only image2d_t destination)
{
    const int2 g = (int2)(get_global_id(0), get_global_id(1));
    if (ixaInside(g, get_image_width(destination), get_image_height(destination))) {
        const float seen = read_imagef(mask, ixaNearest, g).x;
        write_imagef(destination, g, seen > 0.0f ? read_imagef(source, ixaNearest, g) : (float4)(0.0f));
    }
}

/* Turns the warp flow toward the epipolar direction of the pair: a scene point seen at p in A
 * moves, in B, along the image of the great circle through its direction and the baseline, away
 * from where the baseline points. The flow's component across that direction is limited to
 * |along| tan(accuracy limit) plus the counter flow, and the component along it may go backwards
 * by the counter flow only. The level image is the crop of a square of the view (offsets left,
 * right, bottom, top in level pixels) whose lens is camera A's, centred in the S x S square. The
 * baseline is the slice layout's, as it is. */
__kernel void refineFisheyeFlowDirection(__read_only image2d_t warpFlow, float left, float right, float bottom,
                                         float top, float2 counterFlow, float accuracyLimit, float4 baseline,
                                         __write_only image2d_t destination, LensDescriptor lens)
{
    const int2 g = (int2)(get_global_id(0), get_global_id(1));
    const int w = get_image_width(destination);
    const int h = get_image_height(destination);
    if (!ixaInside(g, w, h)) {
        return;
    }
    float2 f = read_imagef(warpFlow, ixaNearest, g).xy;
    const float side = lens.circleScaleX * lens.imageWidth;
    const float2 square = (float2)(left + (float)w + right, bottom + (float)h + top);
    const float2 toView = (float2)(side / square.x, side / square.y);
    const float2 at = ((float2)(g.x, g.y) + 0.5f + (float2)(left, bottom)) * toView;
    float d[3];
    const float centre = 0.5f * side;
    /* The layout's baseline is B's centre minus A's in the rig coordinates of the cameras'
     * centres (the inverse poses' origins with y and z negated), turned into the view: in the
     * view frame the lens projects, B lies at (x, -y, -z) of it from A (as flowToDepth reads it). */
    const float3 t = (float3)(baseline.x, -baseline.y, -baseline.z);
    if (length(t) > 0.0f && lensUnprojectAbout(&lens, centre, centre, at.x, at.y, d) != 0) {
        LensDescriptor view = lens;
        view.circleOffsetX = 0.0f;
        view.circleOffsetY = 0.0f;
        view.circleScaleX = 1.0f;
        view.circleScaleY = 1.0f;
        view.imageWidth = side;
        /* A point at finite distance along d from A, seen from B, lies along d - e t. */
        const float e = 1e-3f / length(t);
        float qx = 0.0f;
        float qy = 0.0f;
        if (lensProject(&view, d[0] - e * t.x, d[1] - e * t.y, d[2] - e * t.z, &qx, &qy) != 0) {
            float2 direction = ((float2)(qx, qy) - at) / toView;
            const float n = length(direction);
            if (n > 0.0f) {
                direction /= n;
                const float2 across = (float2)(-direction.y, direction.x);
                const float counter = fabs(direction.x) * counterFlow.x + fabs(direction.y) * counterFlow.y;
                float along = fmax(dot(f, direction), -counter);
                const float allowed = fabs(along) * tan(accuracyLimit * (IXA_PI_F / 180.0f)) + counter;
                const float sideways = clamp(dot(f, across), -allowed, allowed);
                f = along * direction + sideways * across;
            }
        }
    }
    write_imagef(destination, g, (float4)(f.x, f.y, 0.0f, 1.0f));
}

/* Forward-backward consistency check of a flow: u(p) is consistent where the backward flow b,
 * read bilinearly at q = p + u(p), brings it back within tolerance hundredths of a pixel,
 * |u(p) + b(q)| <= tolerance / 100, and q lies inside the backward flow (pixel centres). 1 in
 * every channel where consistent, 0 elsewhere and where a value is not a number. */
__kernel void verifyFlow(__read_only image2d_t forward, __read_only image2d_t backward,
                         __write_only image2d_t validity, int tolerance)
{
    const int2 g = (int2)(get_global_id(0), get_global_id(1));
    if (!ixaInside(g, get_image_width(validity), get_image_height(validity))) {
        return;
    }
    const float2 u = read_imagef(forward, ixaNearest, g).xy;
    const float2 q = (float2)(g.x, g.y) + u;
    float valid = 0.0f;
    if (q.x >= 0.0f && q.y >= 0.0f && q.x <= (float)(get_image_width(backward) - 1) &&
        q.y <= (float)(get_image_height(backward) - 1)) {
        const float2 b = read_imagef(backward, ixaLinear, q + 0.5f).xy;
        const float e = length(u + b);
        valid = e <= (float)tolerance / 100.0f ? 1.0f : 0.0f;
    }
    write_imagef(validity, g, (float4)(valid));
}

/* Scanline hole filling: the inverse-distance-weighted mean of the nearest pixel that mask
 * marks (x above 0) along each of the eight directions (rows, columns, diagonals), the colour
 * of a marked pixel staying as it is; 0 where no direction meets a marked pixel. When guided,
 * each of those neighbours also weighs exp(-d / 0.1) by the mean absolute colour difference d
 * of the guide between it and the pixel (a cross-bilateral weight), so that a hole is filled
 * from the side it belongs to. */
__constant int ixaHoleSteps[16] = {-1, -1, 0, -1, 1, -1, -1, 0, 1, 0, -1, 1, 0, 1, 1, 1};

inline float4 ixaFillHole(__read_only image2d_t source, __read_only image2d_t mask, __read_only image2d_t guide,
                          int guided, int2 g, int w, int h)
{
    if (read_imagef(mask, ixaNearest, g).x > 0.0f) {
        return read_imagef(source, ixaNearest, g);
    }
    const float4 centre = guided ? read_imagef(guide, ixaNearest, g) : (float4)(0.0f);
    float4 sum = (float4)(0.0f);
    float weights = 0.0f;
    for (int direction = 0; direction < 8; ++direction) {
        const int2 step = (int2)(ixaHoleSteps[2 * direction], ixaHoleSteps[2 * direction + 1]);
        int2 q = g + step;
        int steps = 1;
        while (ixaInside(q, w, h) && read_imagef(mask, ixaNearest, q).x <= 0.0f) {
            q += step;
            ++steps;
        }
        if (!ixaInside(q, w, h)) {
            continue;
        }
        float weight = 1.0f / (length(convert_float2(step)) * (float)steps);
        if (guided) {
            const float4 other = read_imagef(guide, ixaNearest, q);
            const float d = (fabs(other.x - centre.x) + fabs(other.y - centre.y) + fabs(other.z - centre.z)) / 3.0f;
            weight *= exp(-d / 0.1f);
        }
        sum += weight * read_imagef(source, ixaNearest, q);
        weights += weight;
    }
    return weights > 0.0f ? sum / weights : (float4)(0.0f);
}

__kernel void inpaint(__read_only image2d_t source, __read_only image2d_t mask, __write_only image2d_t destination)
{
    const int2 g = (int2)(get_global_id(0), get_global_id(1));
    const int w = get_image_width(destination);
    const int h = get_image_height(destination);
    if (ixaInside(g, w, h)) {
        write_imagef(destination, g, ixaFillHole(source, mask, source, 0, g, w, h));
    }
}

/* The holes of a flow (where mask is 0) filled from their neighbours' flows, guided by the
 * colours of the flow's source view. */
__kernel void refineFlowInpaint(__read_only image2d_t flow, __read_only image2d_t mask, __read_only image2d_t guide,
                                __write_only image2d_t destination)
{
    const int2 g = (int2)(get_global_id(0), get_global_id(1));
    const int w = get_image_width(destination);
    const int h = get_image_height(destination);
    if (ixaInside(g, w, h)) {
        const float4 f = ixaFillHole(flow, mask, guide, 1, g, w, h);
        write_imagef(destination, g, (float4)(f.x, f.y, 0.0f, 1.0f));
    }
}

/* Joint bilateral refinement of a flow (Kopf et al., "Joint bilateral upsampling", 2007): the
 * mean of the flow over the (2 radius + 1)^2 window, each sample weighted by its confidence
 * (x), by the closeness of its guide colour exp(-|dI|^2 / (2 s^2)) with s = sigmaColour / 255
 * and by its distance exp(-|k|^2 / (2 sigmaSpace^2)): flow edges follow the depth edges that
 * the guide's colours show. Where no sample weighs anything the flow is kept. */
__kernel void refineFlowDepth(__read_only image2d_t flow, __read_only image2d_t guide,
                              __read_only image2d_t confidence, int radius, int sigmaColour, int sigmaSpace,
                              __write_only image2d_t destination)
{
    const int2 g = (int2)(get_global_id(0), get_global_id(1));
    const int w = get_image_width(destination);
    const int h = get_image_height(destination);
    if (!ixaInside(g, w, h)) {
        return;
    }
    const float sc = fmax((float)sigmaColour, 1.0f) / 255.0f;
    const float ss = fmax((float)sigmaSpace, 1.0f);
    const float4 centre = read_imagef(guide, ixaNearest, g);
    float2 sum = (float2)(0.0f);
    float weights = 0.0f;
    for (int j = -radius; j <= radius; ++j) {
        for (int i = -radius; i <= radius; ++i) {
            const int2 q = g + (int2)(i, j);
            if (!ixaInside(q, w, h)) {
                continue;
            }
            const float4 c = read_imagef(guide, ixaNearest, q) - centre;
            const float colour = c.x * c.x + c.y * c.y + c.z * c.z;
            const float weight = read_imagef(confidence, ixaNearest, q).x *
                                 exp(-colour / (2.0f * sc * sc) - (float)(i * i + j * j) / (2.0f * ss * ss));
            sum += weight * read_imagef(flow, ixaNearest, q).xy;
            weights += weight;
        }
    }
    const float2 f = weights > 0.0f ? sum / weights : read_imagef(flow, ixaNearest, g).xy;
    write_imagef(destination, g, (float4)(f.x, f.y, 0.0f, 1.0f));
}

/* The source resampled bilinearly at p + (dx, dy) + shift(p): an image warped by a flow of
 * shifts and moved by a whole offset, as a window of a larger image. 0 with alpha 0 where the
 * position leaves the source (pixel centres). */
__kernel void remapShifts(__read_only image2d_t source, __read_only image2d_t shifts, int dx, int dy,
                          __write_only image2d_t destination)
{
    const int2 g = (int2)(get_global_id(0), get_global_id(1));
    if (!ixaInside(g, get_image_width(destination), get_image_height(destination))) {
        return;
    }
    const float2 q = (float2)(g.x + dx, g.y + dy) + read_imagef(shifts, ixaNearest, g).xy;
    float4 value = (float4)(0.0f);
    if (q.x >= 0.0f && q.y >= 0.0f && q.x <= (float)(get_image_width(source) - 1) &&
        q.y <= (float)(get_image_height(source) - 1)) {
        value = read_imagef(source, ixaLinear, q + 0.5f);
    }
    write_imagef(destination, g, value);
}

/* A flow turned into absolute sampling positions in pixels of a width x height image (pixel
 * centres at whole numbers): T(p) = (p + u(p)) * (width, height) / flow size, so that a flow of
 * a reduced level addresses the full-size image. 1 in z. */
__kernel void computeTransforms(__read_only image2d_t flow, int width, int height, __write_only image2d_t transform)
{
    const int2 g = (int2)(get_global_id(0), get_global_id(1));
    const int w = get_image_width(flow);
    const int h = get_image_height(flow);
    if (!ixaInside(g, w, h) || !ixaInside(g, get_image_width(transform), get_image_height(transform))) {
        return;
    }
    const float2 scale = (float2)((float)width / (float)w, (float)height / (float)h);
    const float2 t = ((float2)(g.x, g.y) + read_imagef(flow, ixaNearest, g).xy) * scale;
    write_imagef(transform, g, (float4)(t.x, t.y, 1.0f, 1.0f));
}

/* The inverse of computeTransforms: sampling positions in pixels of a width x height image back
 * to a flow of the destination's size, u(p) = T(p) * destination size / (width, height) - p,
 * where mask sees p (x above 0; 1 in z); 0 elsewhere. */
__kernel void computeMapping(__read_only image2d_t transform, __read_only image2d_t mask, int width, int height,
                             __write_only image2d_t flow)
{
    const int2 g = (int2)(get_global_id(0), get_global_id(1));
    const int w = get_image_width(flow);
    const int h = get_image_height(flow);
    if (!ixaInside(g, w, h)) {
        return;
    }
    float4 value = (float4)(0.0f, 0.0f, 0.0f, 1.0f);
    if (read_imagef(mask, ixaNearest, g).x > 0.0f && width > 0 && height > 0) {
        const float2 scale = (float2)((float)w / (float)width, (float)h / (float)height);
        const float2 u = read_imagef(transform, ixaNearest, g).xy * scale - (float2)(g.x, g.y);
        value = (float4)(u.x, u.y, 1.0f, 1.0f);
    }
    write_imagef(flow, g, value);
}

/* The composition of two flows, A to B then B to C: u(p) = a(p) + b(p + a(p)) with b read
 * bilinearly, where firstMask sees p, p + a(p) lies inside b (pixel centres) and secondMask sees
 * it there (x above 0, nearest); 1 in z. Elsewhere 0 with 0 in z. */
__kernel void combineTransforms(__read_only image2d_t first, __read_only image2d_t second,
                                __read_only image2d_t firstMask, __read_only image2d_t secondMask,
                                __write_only image2d_t destination)
{
    const int2 g = (int2)(get_global_id(0), get_global_id(1));
    if (!ixaInside(g, get_image_width(destination), get_image_height(destination))) {
        return;
    }
    const float2 a = read_imagef(first, ixaNearest, g).xy;
    const float2 q = (float2)(g.x, g.y) + a;
    float4 value = (float4)(0.0f, 0.0f, 0.0f, 1.0f);
    if (read_imagef(firstMask, ixaNearest, g).x > 0.0f && q.x >= 0.0f && q.y >= 0.0f &&
        q.x <= (float)(get_image_width(second) - 1) && q.y <= (float)(get_image_height(second) - 1) &&
        read_imagef(secondMask, ixaNearest, convert_int2(floor(q + 0.5f))).x > 0.0f) {
        const float2 u = a + read_imagef(second, ixaLinear, q + 0.5f).xy;
        value = (float4)(u.x, u.y, 1.0f, 1.0f);
    }
    write_imagef(destination, g, value);
}
