// Kernels that read their source pixels without a sampler, clamping and weighting them
// themselves, must give bit for bit what their reads through the sampler gave: between pixels,
// on the source's edges and beyond them. The panorama projections, which also share each work
// group's column and row trigonometry, must give what the per-pixel form gave at any work group,
// on sizes no group divides.
#include "FlowCreator.h"
#include "FlowUpscaler.h"
#include "GaussianBlur.h"
#include "HalfTestSupport.h"
#include "KernelArguments.h"
#include "KernelTestSupport.h"
#include "SphericalStereoPanorama.h"

#include <QtCore/qfloat16.h>
#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <string>

namespace {

// The kernels as first written, with the samplers, after the head of the stitcher's program (the
// lens model, the samplers and the shared helpers), whose lens model calls the device's own acos,
// asin and atan2 here, as it first did.
const char* const samplerKernels = R"(
__kernel void samplerRotatedFisheyeImage(__read_only image2d_t source, __write_only image2d_t destination,
                                         LensDescriptor lens, RotationQuaternion rotation)
{
    const int2 g = (int2)(get_global_id(0), get_global_id(1));
    const int size = get_image_width(destination);
    if (!ixaInside(g, size, get_image_height(destination))) {
        return;
    }
    const float centre = 0.5f * (float)size;
    float d[3];
    float v[3];
    float4 colour = (float4)(0.0f);
    if (lensUnprojectAbout(&lens, centre, centre, (float)g.x, (float)g.y, d) != 0) {
        rotateByInverse(rotation, d[0], d[1], d[2], v);
        float px = 0.0f;
        float py = 0.0f;
        if (lensProject(&lens, v[0], v[1], v[2], &px, &py) != 0) {
            colour = read_imagef(source, ixaLinear, (float2)(px + 0.5f, py + 0.5f));
            colour.w = 1.0f;
        }
    }
    write_imagef(destination, g, colour);
}

inline float4 samplerCubic(float4 p0, float4 p1, float4 p2, float4 p3, float t)
{
    return p1 + 0.5f * t * (p2 - p0 + t * (2.0f * p0 - 5.0f * p1 + 4.0f * p2 - p3 + t * (3.0f * (p1 - p2) + p3 - p0)));
}

__kernel void samplerCopyImageBicubic(__read_only image2d_t source, __write_only image2d_t destination, float factor,
                                      int sourceX, int sourceY, int destinationX, int destinationY)
{
    const int2 g = (int2)(get_global_id(0), get_global_id(1));
    const int2 d = g + (int2)(destinationX, destinationY);
    if (!ixaInside(d, get_image_width(destination), get_image_height(destination))) {
        return;
    }
    const float2 at = ixaResamplePosition(source, g, sourceX, sourceY) - 0.5f;
    const float2 base = floor(at);
    const float2 t = at - base;
    const int2 b = convert_int2(base);
    float4 rows[4];
    for (int j = 0; j < 4; ++j) {
        const int y = b.y + j - 1;
        rows[j] = samplerCubic(read_imagef(source, ixaNearest, (int2)(b.x - 1, y)),
                               read_imagef(source, ixaNearest, (int2)(b.x, y)),
                               read_imagef(source, ixaNearest, (int2)(b.x + 1, y)),
                               read_imagef(source, ixaNearest, (int2)(b.x + 2, y)), t.x);
    }
    write_imagef(destination, d, factor * samplerCubic(rows[0], rows[1], rows[2], rows[3], t.y));
}

/* The panorama projections as first written: every work item works out its own direction and
 * reads through the sampler. */
inline void untiledDirection(float column, float row, float width, float height, int lambert, float* d)
{
    const float yaw = (column * 360.0f / width - 180.0f) * (IXA_PI_F / 180.0f);
    float sinPitch = 0.0f;
    float cosPitch = 0.0f;
    if (lambert != 0) {
        sinPitch = 1.0f - 2.0f * row / height;
        sinPitch = sinPitch > 1.0f ? 1.0f : (sinPitch < -1.0f ? -1.0f : sinPitch);
        cosPitch = sqrt(1.0f - sinPitch * sinPitch);
    } else {
        const float pitch = (90.0f - row * 180.0f / height) * (IXA_PI_F / 180.0f);
        sinPitch = sin(pitch);
        cosPitch = cos(pitch);
    }
    d[0] = cosPitch * sin(yaw);
    d[1] = -sinPitch;
    d[2] = cosPitch * cos(yaw);
}

inline void untiledProjectCamera(__read_only image2d_t source, __write_only image2d_t destination, LensDescriptor lens,
                                 float2 position, float2 panorama, int lambert, RotationQuaternion rotation,
                                 PixelRange range, int2 target)
{
    if (!ixaInside(target, get_image_width(destination), get_image_height(destination))) {
        return;
    }
    float d[3];
    float v[3];
    untiledDirection(position.x, position.y, panorama.x, panorama.y, lambert, d);
    rotateByInverse(rotation, d[0], d[1], d[2], v);
    float px = 0.0f;
    float py = 0.0f;
    float4 colour = (float4)(0.0f);
    if (lensProject(&lens, v[0], v[1], v[2], &px, &py) != 0) {
        colour = ixaClampToRange(read_imagef(source, ixaLinear, (float2)(px + 0.5f, py + 0.5f)), range);
    }
    write_imagef(destination, target, colour);
}

__kernel void untiledRotatedSphericalImage(__read_only image2d_t source, __write_only image2d_t destination,
                                           LensDescriptor lens, float2 projectionOffset, float2 destinationOffset,
                                           RotationQuaternion rotation, PixelRange range, int W, int H, int lambert)
{
    const int x = get_global_id(0);
    const int y = get_global_id(1);
    if (x >= W || y >= H) {
        return;
    }
    const float2 panorama = (float2)(get_image_width(destination), get_image_height(destination));
    const int2 target = (int2)(x + (int)destinationOffset.x, y + (int)destinationOffset.y);
    untiledProjectCamera(source, destination, lens, (float2)(x, y) + projectionOffset, panorama, lambert, rotation,
                         range, target);
}

__kernel void untiledRotatedSphericalImageCrop(__read_only image2d_t source, __write_only image2d_t destination,
                                               LensDescriptor lens, float2 panoramaSize, float2 bandOrigin,
                                               PixelRange range, RotationQuaternion rotation, int lambert)
{
    const int2 g = (int2)(get_global_id(0), get_global_id(1));
    untiledProjectCamera(source, destination, lens, (float2)(g.x, g.y) + bandOrigin, panoramaSize, lambert, rotation,
                         range, g);
}

__kernel void untiledNoDistortion(__read_only image2d_t source, __write_only image2d_t destination,
                                  float2 destinationOffset, RotationQuaternion rotation, float fov, float zoom,
                                  PixelRange range, int W, int H, int lambert)
{
    const int x = get_global_id(0);
    const int y = get_global_id(1);
    if (x >= W || y >= H || !(fov > 0.0f)) {
        return;
    }
    const float width = get_image_width(source);
    LensDescriptor lens;
    lens.circleOffsetX = 0.0f;
    lens.circleOffsetY = ((float)get_image_height(source) - width) / (2.0f * width);
    lens.circleScaleX = 1.0f;
    lens.circleScaleY = 1.0f;
    lens.k0 = 0.0f;
    lens.k1 = 0.0f;
    lens.k2 = 0.0f;
    lens.k3 = 0.0f;
    lens.halfFov = fov;
    lens.meanFocal = zoom * 0.5f * width / fov;
    lens.imageWidth = width;
    lens.flowFov = fov;
    lens.maxLensFov = fov;
    const float2 panorama = (float2)(get_image_width(destination), get_image_height(destination));
    const int2 target = (int2)(x + (int)destinationOffset.x, y + (int)destinationOffset.y);
    untiledProjectCamera(source, destination, lens, (float2)(x, y), panorama, lambert, rotation, range, target);
}

inline float4 untiledReadPanorama(__read_only image2d_t image, float column, float row)
{
    const int width = get_image_width(image);
    const int height = get_image_height(image);
    const float x = floor(column);
    const float y = floor(row);
    const float a = column - x;
    const float b = row - y;
    int x0 = (int)x % width;
    x0 = x0 < 0 ? x0 + width : x0;
    const int x1 = x0 + 1 < width ? x0 + 1 : 0;
    const int y0 = clamp((int)y, 0, height - 1);
    const int y1 = clamp((int)y + 1, 0, height - 1);
    const float4 top = (1.0f - a) * read_imagef(image, (int2)(x0, y0)) + a * read_imagef(image, (int2)(x1, y0));
    const float4 bottom = (1.0f - a) * read_imagef(image, (int2)(x0, y1)) + a * read_imagef(image, (int2)(x1, y1));
    return (1.0f - b) * top + b * bottom;
}

__kernel void untiledSphericalToSphericalImage(__read_only image2d_t source, __write_only image2d_t destination,
                                               RotationQuaternion rotation, PixelRange range)
{
    const int2 g = (int2)(get_global_id(0), get_global_id(1));
    const int width = get_image_width(destination);
    const int height = get_image_height(destination);
    if (!ixaInside(g, width, height)) {
        return;
    }
    float d[3];
    float v[3];
    untiledDirection((float)g.x, (float)g.y, (float)width, (float)height, 0, d);
    rotateByQuaternion(rotation, d[0], d[1], d[2], v);
    float column = 0.0f;
    float row = 0.0f;
    panoramaPosition(v, (float)get_image_width(source), (float)get_image_height(source), 0, &column, &row);
    write_imagef(destination, g, ixaClampToRange(untiledReadPanorama(source, column, row), range));
}

__kernel void samplerJointBilateralFilter(__read_only image2d_t flow, __read_only image2d_t guide,
                                          __write_only image2d_t destination, __global const float* bilateralWeights,
                                          __global const float* distanceWeights, int stepX, int stepY,
                                          int tableResolution, float tableRange)
{
    const int2 g = (int2)(get_global_id(0), get_global_id(1));
    if (!ixaInside(g, get_image_width(destination), get_image_height(destination))) {
        return;
    }
    const float4 centre = read_imagef(guide, ixaNearest, g);
    const int last = (int)(tableRange * (float)tableResolution);
    const int side = 11;
    float4 sum = (float4)(0.0f);
    float total = 0.0f;
    for (int k = -5; k <= 5; ++k) {
        for (int l = -5; l <= 5; ++l) {
            const float spatial = distanceWeights[(k + 5) * side + l + 5];
            if (spatial == 0.0f) {
                continue;
            }
            const int2 q = g + (int2)(l * stepX, k * stepY);
            const float4 d = fabs(read_imagef(guide, ixaNearest, q) - centre) * 255.0f;
            const float difference = fmin(fmax(fmax(d.x, d.y), d.z), tableRange);
            const int index = min((int)(difference * (float)tableResolution), last);
            const float w = spatial * bilateralWeights[index];
            sum += w * read_imagef(flow, ixaNearest, q);
            total += w;
        }
    }
    write_imagef(destination, g, sum / fmax(total, 1e-20f));
}

/* The flow's dual step as first written: a call per pixel and offset. */
inline int untiledTileIndex(int x, int y, int i, int j, int w, int h, int tilesAcross)
{
    return (j * h + y) * (tilesAcross * w) + i * w + x;
}

inline void untiledDualStep(float sigma, __global const half* weights, __global const half* relaxed,
                            __global half* dual, int px, int py, int i, int j, int w, int h, int nww, int nwh)
{
    const int index = untiledTileIndex(px, py, i, j, w, h, nww);
    const int qx = px + i - nww / 2;
    const int qy = py + j - nwh / 2;
    float2 p = (float2)(0.0f);
    if (qx >= 0 && qy >= 0 && qx < w && qy < h && (qx != px || qy != py)) {
        const float radius = vload_half(index, weights);
        const float2 difference = vload_half2(qy * w + qx, relaxed) - vload_half2(py * w + px, relaxed);
        p = vload_half2(index, dual) + sigma * (0.5f / sqrt((float)(nww * nwh))) * difference;
        const float n = length(p);
        if (n > radius) {
            p *= radius / n;
        }
    }
    vstore_half2(p, index, dual);
}

__kernel void untiledApplyLinearOperator2_S(float sigma, __global const half* weights, int nww, int nwh,
                                            __global const half* relaxed, __global half* dual, int W, int H,
                                            __read_only image2d_t mask)
{
    const int X = get_global_id(0);
    const int Y = get_global_id(1);
    if (X >= W || Y >= H || X >= get_image_width(mask) || Y >= get_image_height(mask)) {
        return;
    }
    for (int j = 0; j < nwh; ++j) {
        for (int i = 0; i < nww; ++i) {
            untiledDualStep(sigma, weights, relaxed, dual, X, Y, i, j, W, H, nww, nwh);
        }
    }
}

/* The flow's primal step as first written, storing its pairs with vstore_half2. */
__kernel void untiledApplyAdjointLinearOperator2(float tau, __global const half* vector,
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
    const float s = 0.5f / sqrt((float)(tilesAcross * tilesDown));
    float2 adjoint = (float2)(0.0f);
    for (int j = 0; j < tilesDown; ++j) {
        for (int i = 0; i < tilesAcross; ++i) {
            adjoint -= vload_half2(untiledTileIndex(x, y, i, j, W, H, tilesAcross), dual);
            const int sx = x - (i - nx);
            const int sy = y - (j - ny);
            if (sx >= 0 && sy >= 0 && sx < W && sy < H) {
                adjoint += vload_half2(untiledTileIndex(sx, sy, i, j, W, H, tilesAcross), dual);
            }
        }
    }
    const int index = y * W + x;
    const float2 old = vload_half2(index, flow);
    float2 v = old - tau * s * adjoint;
    const float4 seen = read_imagef(mask, ixaNearest, (int2)(x, y));
    float2 u = v;
    if (seen.w > 0.0f) {
        v -= tau * 255.0f * vload_half2(index, vector);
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
    vstore_half2(u, index, flow);
    vstore_half2(2.0f * u - old, index, relaxed);
}

/* The masked blur's whole-pixel steps as first written: every work item reads its nine mask and
 * source taps itself. */
__kernel void untiledMaskedBlur(__read_only image2d_t source, __read_only image2d_t mask, int stepX, int stepY,
                                __write_only image2d_t destination)
{
    const int2 p = (int2)(get_global_id(0), get_global_id(1));
    const int width = get_image_width(destination);
    const int height = get_image_height(destination);
    if (!ixaInside(p, width, height)) {
        return;
    }
    const float taps[5] = {1.0f, 0.882496903f, 0.606530660f, 0.324652467f, 0.135335283f};
    float4 sum = (float4)(0.0f);
    float total = 0.0f;
    const int2 step = (int2)(stepX, stepY);
    const int2 last = (int2)(width - 1, height - 1);
    float weights[9];
    for (int k = 0; k < 9; ++k) {
        weights[k] = taps[abs(k - 4)] * read_imagef(mask, clamp(p + (k - 4) * step, (int2)(0), last)).x;
        total += weights[k];
    }
    if (!(total > 0.0f)) {
        write_imagef(destination, p, read_imagef(source, p));
        return;
    }
    for (int k = 0; k < 9; ++k) {
        sum += weights[k] * read_imagef(source, clamp(p + (k - 4) * step, (int2)(0), last));
    }
    write_imagef(destination, p, sum / total);
}
/* The seam view's forward warp as first written: every work item reads its own flow and works
 * out its own first step. */
#define UNTILED_KEY_STEPS 8.0f



/* The view position of a view-frame direction. */
inline int untiledViewPosition(const float* d, float size, float fov, float2* p)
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

/* The linear sampler's read at (unnormalised) position at, edges clamped, from sampler-less
 * reads of its four pixels: the same weights, without the sampler's address and filter handling.
 * Positions far outside settle on the edge pixels whatever their fraction. */
inline float4 untiledLinearRead(__read_only image2d_t image, float2 at)
{
    const int2 last = (int2)(get_image_width(image) - 1, get_image_height(image) - 1);
    const float2 u = at - 0.5f;
    const float2 below = floor(u);
    const float2 a = u - below;
    const int2 first = convert_int2(clamp(below, (float2)(-1.0f), convert_float2(last)));
    const int2 lo = clamp(first, (int2)(0), last);
    const int2 hi = clamp(first + 1, (int2)(0), last);
    const float4 t00 = read_imagef(image, (int2)(lo.x, lo.y));
    const float4 t10 = read_imagef(image, (int2)(hi.x, lo.y));
    const float4 t01 = read_imagef(image, (int2)(lo.x, hi.y));
    const float4 t11 = read_imagef(image, (int2)(hi.x, hi.y));
    return (1.0f - a.x) * (1.0f - a.y) * t00 + a.x * (1.0f - a.y) * t10 + (1.0f - a.x) * a.y * t01 + a.x * a.y * t11;
}

inline void untiledAtomicAddFloat(volatile __global float* at, float value)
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
inline void untiledSplat(__global float* buffer, float2 p, int width, int height, float4 colour, int key, int pass)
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
                untiledAtomicAddFloat(pixel, w * colour.x);
                untiledAtomicAddFloat(pixel + 1, w * colour.y);
                untiledAtomicAddFloat(pixel + 2, w * colour.z);
                untiledAtomicAddFloat(pixel + 3, w);
            }
        }
    }
}

/* Where the pixel at prepared position pp lands in the view at its share of the flow; the share
 * is the mask's blend position there (0 at A's side of the band, 1 at B's), eased to the camera
 * itself over the warp margins (m.x, m.y) so that the view meets the neighbouring insertion pieces
 * without a shift. Two fixed-point steps settle the position the share is read at.
 * A step that reads at the position of the step before would repeat its target, mask and share,
 * so the steps stop there; where a step reads at pp itself (no share of the flow), its direction
 * is handed back in here (*hereKnown 1) for the caller, which needs the direction at pp too. */
inline int untiledWarpTarget(__read_only image2d_t mask, const LensDescriptor* lens, float2 pp, float2 shift,
                         float direction, float2 margins, float viewSize, float centre, float* here, int* hereKnown,
                         float2* target)
{
    const int2 last = (int2)(get_image_width(mask) - 1, get_image_height(mask) - 1);
    const float span = margins.y - margins.x;
    float share = 0.5f;
    int inside = 0;
    float2 previous = (float2)(0.0f);
    for (int step = 0; step < 3; ++step) {
        const float fraction = direction != 0.0f ? 1.0f - share : share;
        const float2 at = (float2)(pp.x + fraction * shift.x, pp.y + fraction * shift.y);
        if (step > 0 && at.x == previous.x && at.y == previous.y) {
            break;
        }
        previous = at;
        float d[3];
        if (lensUnprojectAbout(lens, centre, centre, at.x, at.y, d) == 0 ||
            untiledViewPosition(d, viewSize, lens->flowFov, target) == 0) {
            return 0;
        }
        if (at.x == pp.x && at.y == pp.y) {
            here[0] = d[0];
            here[1] = d[1];
            here[2] = d[2];
            *hereKnown = 1;
        }
        /* The nearest mask pixel, clamped to the mask as the nearest sampler would. */
        const float4 m = read_imagef(mask, clamp(convert_int2(floor(*target + 0.5f)), (int2)(0), last));
        inside = m.y > 0.0f;
        /* Most of the view lies outside the band: a pixel landing outside its margin at half
         * its flow is let go at once (only a flow of twice the margin could carry it in). */
        if (!inside && step == 0) {
            return 0;
        }
        share = span > 0.0f ? clamp((m.x - margins.x) / span, 0.0f, 1.0f) : (m.x < 0.5f ? 0.0f : 1.0f);
    }
    return inside;
}

__kernel void untiledWarpedFisheyeImage(__read_only image2d_t image, __read_only image2d_t flow, __read_only image2d_t mask,
                                 __global float* buffer, LensDescriptor lens, PixelRange range, float scale,
                                 float direction, float2 offset, float2 viewSize, float2 margins,
                                 RotationQuaternion rotation, int pass)
{
    const int2 g = (int2)(get_global_id(0), get_global_id(1));
    const int width = (int)viewSize.x;
    const int height = (int)viewSize.y;
    if (!ixaInside(g, width, height)) {
        return;
    }
    const float S = lens.circleScaleX * lens.imageWidth;
    if (!(S > 0.0f)) {
        return;
    }
    /* This work item's position in the prepared view (pixel centres at whole numbers). */
    const float toPrepared = S / viewSize.x;
    const float2 pp = ((float2)(g.x, g.y) + 0.5f) * toPrepared - 0.5f;
    const float2 flowSize = (float2)(get_image_width(flow), get_image_height(flow));
    const float2 f = untiledLinearRead(flow, ((float2)(g.x, g.y) + 0.5f) * flowSize / viewSize).xy;
    /* In view pixels, and in prepared pixels. */
    const float2 shiftView = f * scale;
    const float2 shift = shiftView * toPrepared;
    const float centre = 0.5f * S;
    float2 target;
    float d[3];
    int known = 0;
    if (untiledWarpTarget(mask, &lens, pp, shift, direction, margins, viewSize.x, centre, d, &known, &target) == 0) {
        return;
    }
    /* Where the camera itself sees this pixel's direction. Both passes decide alike whether the
     * pixel splats; only the colour pass reads the colour. */
    float v[3];
    float px = 0.0f;
    float py = 0.0f;
    if (known == 0 && lensUnprojectAbout(&lens, centre, centre, pp.x, pp.y, d) == 0) {
        return;
    }
    rotateByInverse(rotation, d[0], d[1], d[2], v);
    if (lensProject(&lens, v[0], v[1], v[2], &px, &py) == 0) {
        return;
    }
    float4 colour = (float4)(0.0f);
    if (pass == 0) {
        colour = ixaClampToRange(untiledLinearRead(image, (float2)(px + 0.5f, py + 0.5f)), range);
    }
    const int key = 1 + (int)(length(shiftView) * UNTILED_KEY_STEPS);
    untiledSplat(buffer, target + offset, width, height, colour, key, pass);
}
)";

// The head with the built-in acos, asin and atan2 in place of the program's own forms, so that the
// reference kernels are the earlier forms in full.
void withBuiltInInverseTrig(std::string& head)
{
    // Each macro name is looked up in turn and its definition swapped for the lower-case built-in,
    // so ACOS leads to acos and ATAN2 to atan2. The search text ends in a space, which keeps a
    // longer name with the same beginning from matching.
    for (const char* function : {"ACOS", "ASIN", "ATAN2"}) {
        const std::string name = function;
        const size_t at = head.find("#define IXA_" + name + " ");
        if (at == std::string::npos) {
            // Without the macros the earlier forms cannot be had: nothing is left to build.
            head.clear();
            return;
        }
        // The definition is taken to end at the first newline after it, so each of these macros
        // has to fit on one line. A continued definition would leave its remaining lines behind in
        // the head.
        const size_t end = head.find('\n', at);
        std::string builtIn;
        for (char c : name) {
            // The cast to unsigned char keeps tolower within the values it is defined for, since a
            // plain char may be negative.
            builtIn += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
        // The newline itself stays, so the text after the definition keeps its place. A line such
        // as "#define IXA_ASIN x" becomes "#define IXA_ASIN asin", and code that goes through the
        // macro then calls the device's own function.
        head.replace(at, end - at, "#define IXA_" + name + " " + builtIn);
    }
}

// The program of the reference kernels, built once per process.
class SamplerReference
{
public:
    // Hands out one shared instance, built at the first call and kept until the process ends. The
    // shared kernels are dereferenced to build it, so callers require them first. A failed build
    // is kept as well: later calls return the same instance with built still false.
    static SamplerReference& instance()
    {
        static SamplerReference reference(*SharedKernels::get());
        return reference;
    }
    // Makes a fresh kernel object at each call, so arguments bound in one test cannot leak into
    // another. The instance owns it and callers must not release it. A name the program lacks
    // gives nullptr, which is not stored, so the destructor has no null kernel to release.
    cl_kernel kernel(const char* name)
    {
        cl_int status = CL_SUCCESS;
        cl_kernel made = clCreateKernel(program, name, &status);
        if (status == CL_SUCCESS) {
            kernels.push_back(made);
        }
        return status == CL_SUCCESS ? made : nullptr;
    }

    // Has to stay declared before built: members are initialised in the order of their
    // declaration, and built is worked out from program.
    cl_program program = nullptr;
    // False when the build gave no program. Tests assert it before they ask for a kernel, because
    // kernel() passes program straight to OpenCL.
    bool built = false;

private:
    explicit SamplerReference(Kernels& k)
        : program(buildAfterStitcherHead(k, samplerKernels, withBuiltInInverseTrig))
        , built(program != nullptr)
    {
    }
    ~SamplerReference()
    {
        for (cl_kernel made : kernels) {
            clReleaseKernel(made);
        }
        if (program != nullptr) {
            clReleaseProgram(program);
        }
    }

    // Holds each kernel that kernel() made successfully, for release in the destructor. It grows
    // with every call, also when the same name is asked for twice.
    std::vector<cl_kernel> kernels;
};

// Random half values in [0, 1): neighbours differ, so every weight shows in a result.
std::vector<uint16_t> randomHalfPixels(size_t width, size_t height, unsigned seed)
{
    // A fixed seed makes two calls with the same size and seed return the same pixels within a
    // run. The distributions are left to the standard library, so the values themselves may differ
    // between platforms.
    std::mt19937 random(seed);
    // The draw is uniform over the half float codes, not over the values. 0x3c00 is 1.0, so 0x3bff
    // is the largest half below it. Of the 15360 codes 1024 lie in [0.5, 1) and another 1024 are
    // zero or subnormal, so small values are far more frequent than large ones.
    std::uniform_int_distribution<int> value(0, 0x3bff);
    std::vector<uint16_t> pixels(width * height * 4);
    for (uint16_t& p : pixels) {
        p = static_cast<uint16_t>(value(random));
    }
    return pixels;
}

// Compares the raw 16-bit words, so equality is bit for bit: +0 and -0 count as different, and
// NaNs with the same bits as equal. The count is of channel values, not of pixels, so one wrong
// pixel can add up to four.
size_t differingValues(const TestImage& got, const TestImage& expected)
{
    const std::vector<uint16_t> a = got.read<uint16_t>();
    const std::vector<uint16_t> b = expected.read<uint16_t>();
    // Images of different sizes start from the sum of both sizes, so a mismatch cannot come out as
    // 0 even if the common part agrees.
    size_t differing = a.size() == b.size() ? 0 : a.size() + b.size();
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        differing += a[i] != b[i] ? 1 : 0;
    }
    return differing;
}

// Four halves make 8 bytes a pixel, the layout that randomHalfPixels fills and differingValues
// reads back.
constexpr cl_image_format rgbaHalf{CL_RGBA, CL_HALF_FLOAT};

// The explicit work groups the tiled kernels run at beside the device's own choice: the
// projections on sizes neither divides, the kernels bounded by their destination on sizes both
// divide.
struct Group
{
    size_t x;
    size_t y;
};
// 32 is a multiple of 8 and 8 is a multiple of 4, so a size that takes the second group takes the
// first one too. They hold 32 and 256 work items.
const Group explicitGroups[] = {{8, 4}, {32, 8}};

struct RotationCase
{
    const char* name;
    float yaw;
    float pitch;
    float roll;
    // Image-circle offset: off centre, the lens lands beyond the source's edges.
    float offset;
};

class FisheyeRotation : public testing::TestWithParam<RotationCase>
{
};

// The sampler kernel draws the expected view once. The wrapper's launch and then each explicit
// group draw the same view with the direct kernel, and every result must match it in all bits.
// Source, lens and rotation are the same throughout, so a difference can only come from the kernel
// or its group.
TEST_P(FisheyeRotation, DirectReadsGiveTheSamplersView)
{
    IXA_REQUIRE_KERNELS();
    Kernels& k = *SharedKernels::get();
    SamplerReference& reference = SamplerReference::instance();
    // A fatal check, since going on would ask for kernels from a null program.
    ASSERT_TRUE(reference.built);
    cl_kernel sampler = reference.kernel("samplerRotatedFisheyeImage");
    ASSERT_NE(sampler, nullptr);
    const RotationCase& c = GetParam();

    // Source and view differ in size and are both odd, so view pixels do not line up with source
    // pixels. 47 is also not a multiple of 8, 16 or 32, which makes the group loop below round its
    // global sizes up.
    constexpr size_t sourceSide = 61;
    constexpr size_t side = 47;
    const std::vector<uint16_t> pixels = randomHalfPixels(sourceSide, sourceSide, 7);
    TestImage source(k, sourceSide, sourceSide, rgbaHalf, pixels.data());
    TestImage direct(k, side, side, rgbaHalf);
    TestImage sampled(k, side, side, rgbaHalf);

    // The empty braces zero the whole descriptor, so the coefficients not set here, k2 and k3, are
    // 0.
    LensDescriptor lens{};
    lens.circleOffsetX = c.offset;
    lens.circleOffsetY = -0.5f * c.offset;
    lens.circleScaleX = 1.0f;
    lens.circleScaleY = 1.0f;
    lens.k0 = 0.02f;
    lens.k1 = -0.003f;
    lens.imageWidth = static_cast<float>(sourceSide);
    // Half of a 195-degree lens in radians: 97.5 degrees is about 1.7017.
    lens.maxLensFov = 97.5f * IXA_PI_F / 180.0f;
    lens.halfFov = lens.maxLensFov;
    // Half the source's side over the half angle, in pixels per radian: 30.5 / 1.7017 is about
    // 17.9.
    lens.meanFocal = 0.5f * sourceSide / lens.maxLensFov;
    lens.flowFov = 2.0f * lens.maxLensFov;

    const size_t global[2] = {side, side};
    // The wrapper takes the angles in degrees, while the kernel itself takes a quaternion. That is
    // why the launches bound by hand below call rotationQuaternion with the same three angles.
    FlowCreator::rotatedFisheyeImage(k, global, source.mem, direct.mem, lens, c.yaw, c.pitch, c.roll, 0);
    // The same arguments as the wrapper binds, the quaternion made as it makes it.
    KernelArguments a(k, sampler, "samplerRotatedFisheyeImage");
    a << source.mem << sampled.mem << lens << Kernels::rotationQuaternion(c.yaw, c.pitch, c.roll);
    a.enqueue(0, 2, global);
    ASSERT_EQ(a.status, CL_SUCCESS);
    // Waits for both launches on queue 0, so that the images are complete before they are read
    // back.
    clFinish(k.queues[0]);

    // The case must show the lens at work, not only empty pixels.
    const std::vector<uint16_t> expected = sampled.read<uint16_t>();
    size_t seen = 0;
    // Starts at 3 and steps by 4 to look at alpha alone. The reference writes alpha 1 where the
    // lens sees the direction and leaves it 0 elsewhere, so this counts the pixels the lens
    // reached, whatever their colour.
    for (size_t i = 3; i < expected.size(); i += 4) {
        seen += expected[i] != 0 ? 1 : 0;
    }
    // More than a quarter of the view, 552 of its 2209 pixels, must show the lens. Without this
    // bound two black images would agree and the comparison would prove nothing.
    EXPECT_GT(seen, side * side / 4);
    EXPECT_EQ(differingValues(direct, sampled), 0u);

    // Bounded by its destination, the rotation runs at groups that do not divide the view (the
    // global size rounded up): groups whose rays fit the group's tables, in rows and in a
    // column, and one too large for them, which takes each item alone.
    const Group groups[] = {{8, 4}, {32, 8}, {1, 16}, {32, 16}};
    for (const Group& group : groups) {
        TestImage grouped(k, side, side, rgbaHalf);
        KernelArguments b(k, k.rotatedFisheyeImageKernel, "rotatedFisheyeImage");
        b << source.mem << grouped.mem << lens << Kernels::rotationQuaternion(c.yaw, c.pitch, c.roll);
        // Rounds each side up to whole groups, since OpenCL 1.x refuses a global size that its
        // local size does not divide. For 8 x 4 the 47 x 47 view becomes 48 x 48, and for 32 x 8
        // it becomes 64 x 48. The work items past 47 rely on the kernel's own bound to do nothing.
        const size_t rounded[2] = {(side + group.x - 1) / group.x * group.x, (side + group.y - 1) / group.y * group.y};
        const size_t local[2] = {group.x, group.y};
        b.enqueue(0, 2, rounded, local);
        ASSERT_EQ(b.status, CL_SUCCESS);
        clFinish(k.queues[0]);
        EXPECT_EQ(differingValues(grouped, sampled), 0u) << "group " << group.x << "x" << group.y;
    }
}

// The three cases go from no turn at all, through a turn about all three axes that puts the reads
// between pixels, to a lens moved by 0.13 one way and half as much the other. The names become
// part of the test names, so they must be unique and hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(Cases, FisheyeRotation,
                         testing::Values(RotationCase{"Unturned", 0.0f, 0.0f, 0.0f, 0.0f},
                                         RotationCase{"TurnedBetweenPixels", 23.7f, -11.3f, 5.9f, 0.0f},
                                         RotationCase{"OffCentreBeyondTheEdges", -41.0f, 17.0f, -8.0f, 0.13f}),
                         [](const testing::TestParamInfo<RotationCase>& info) { return std::string(info.param.name); });

// A bicubic copy: source and destination sizes, the source offset and the destination offset.
struct BicubicCase
{
    const char* name;
    size_t sourceWidth;
    size_t sourceHeight;
    size_t width;
    size_t height;
    // The source offset may be negative: -6 makes the copy begin left of the source, where the
    // reads settle on the edge pixels.
    int sourceX;
    int sourceY;
    // The destination offset is cast to size_t and taken off the image size to get the work size,
    // so it must be at least 0 and smaller than the width. The same holds for the height's offset.
    int destinationX;
    int destinationY;
};

class BicubicCopy : public testing::TestWithParam<BicubicCase>
{
};

// Copies one random source with the sampler kernel, with the wrapper and, where the work size
// allows, at both explicit groups, and compares whole images. Pixels the copy does not reach take
// part in the comparison as well.
TEST_P(BicubicCopy, DirectReadsGiveTheSamplersCopy)
{
    IXA_REQUIRE_KERNELS();
    Kernels& k = *SharedKernels::get();
    SamplerReference& reference = SamplerReference::instance();
    ASSERT_TRUE(reference.built);
    cl_kernel sampler = reference.kernel("samplerCopyImageBicubic");
    ASSERT_NE(sampler, nullptr);
    const BicubicCase& c = GetParam();

    const std::vector<uint16_t> pixels = randomHalfPixels(c.sourceWidth, c.sourceHeight, 11);
    TestImage source(k, c.sourceWidth, c.sourceHeight, rgbaHalf, pixels.data());
    TestImage direct(k, c.width, c.height, rgbaHalf);
    TestImage sampled(k, c.width, c.height, rgbaHalf);
    // A shifted copy leaves the columns and rows before its destination offset unwritten, and a
    // new image has undefined content there. Clearing every image to 0 first makes those pixels
    // comparable.
    k.clearImage(std::array<size_t, 2>{c.width, c.height}.data(), direct.mem, 0.0f, 0, 0, 0);
    k.clearImage(std::array<size_t, 2>{c.width, c.height}.data(), sampled.mem, 0.0f, 0, 0, 0);

    // Leaves out the part in front of the offset, so that each work item has a destination pixel.
    // A 23 x 19 image with the offset (3, 2) is filled by 20 x 17 work items.
    const size_t global[2] = {c.width - static_cast<size_t>(c.destinationX),
                              c.height - static_cast<size_t>(c.destinationY)};
    // Neither 0 nor 1, so a kernel that dropped the factor would show.
    const float factor = 0.75f;
    k.copyImage(k.copyImageBicubicKernel, global, source.mem, direct.mem, factor, c.sourceX, c.sourceY, c.destinationX,
                c.destinationY, 0);
    KernelArguments a(k, sampler, "samplerCopyImageBicubic");
    a << source.mem << sampled.mem << factor << c.sourceX << c.sourceY << c.destinationX << c.destinationY;
    a.enqueue(0, 2, global);
    ASSERT_EQ(a.status, CL_SUCCESS);
    clFinish(k.queues[0]);
    EXPECT_EQ(differingValues(direct, sampled), 0u) << "the device's group";
    // The copy's work size is its scale, so only groups that divide it run.
    for (const Group& group : explicitGroups) {
        // Rounding up is no choice here because it would change the scale of the copy. A work size
        // of 40 x 31 is skipped for both groups, as 31 is not a multiple of 4, while 64 x 32 runs
        // at both.
        if (global[0] % group.x != 0 || global[1] % group.y != 0) {
            continue;
        }
        TestImage tiled(k, c.width, c.height, rgbaHalf);
        k.clearImage(std::array<size_t, 2>{c.width, c.height}.data(), tiled.mem, 0.0f, 0, 0, 0);
        KernelArguments b(k, k.copyImageBicubicKernel, "copyImageBicubic");
        b << source.mem << tiled.mem << factor << c.sourceX << c.sourceY << c.destinationX << c.destinationY;
        const size_t local[2] = {group.x, group.y};
        b.enqueue(0, 2, global, local);
        ASSERT_EQ(b.status, CL_SUCCESS);
        clFinish(k.queues[0]);
        EXPECT_EQ(differingValues(tiled, sampled), 0u) << "group " << group.x << "x" << group.y;
    }
}

// The first three cases have work sizes that neither group divides, so they run only at the
// device's choice. In the strongly reduced one a destination pixel covers 251 / 64, about 3.9,
// source columns, so a 32-wide group spreads over some 125 of them. The last one has 67 - 3 = 64
// columns and 35 - 3 = 32 rows, which both groups divide.
INSTANTIATE_TEST_SUITE_P(Cases, BicubicCopy,
                         testing::Values(BicubicCase{"Enlarged", 13, 9, 40, 31, 0, 0, 0, 0},
                                         BicubicCase{"Reduced", 37, 29, 12, 10, 0, 0, 0, 0},
                                         BicubicCase{"ShiftedBeyondTheEdges", 17, 15, 23, 19, -6, 5, 3, 2},
                                         // Both groups divide these; the second one's taps spread
                                         // beyond the local tile at 32 x 8.
                                         BicubicCase{"EnlargedInGroups", 23, 13, 64, 32, 0, 0, 0, 0},
                                         BicubicCase{"StronglyReducedInGroups", 251, 131, 64, 32, 0, 0, 0, 0},
                                         BicubicCase{"ShiftedInGroups", 29, 17, 67, 35, -5, 4, 3, 3}),
                         [](const testing::TestParamInfo<BicubicCase>& info) { return std::string(info.param.name); });

// ---- the panorama projections ----

std::vector<float> randomFloatPixels(size_t width, size_t height, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> value(0.0f, 1.0f);
    // Four floats a pixel, 16 bytes, to match rgbaFloat. Unlike the half pixels these are uniform
    // in value, so about a quarter of them fall outside the clamp of projectionRange.
    std::vector<float> pixels(width * height * 4);
    for (float& p : pixels) {
        p = value(random);
    }
    return pixels;
}

constexpr cl_image_format rgbaFloat{CL_RGBA, CL_FLOAT};

// A lens whose circle fills a side x side source, off centre so that it reaches beyond the edges.
LensDescriptor projectionLens(size_t side)
{
    // The fields not set below stay 0. The two offsets differ in size and sign, so that swapped
    // axes would change the picture.
    LensDescriptor lens{};
    lens.circleOffsetX = 0.07f;
    lens.circleOffsetY = -0.05f;
    lens.circleScaleX = 1.0f;
    lens.circleScaleY = 1.0f;
    lens.k0 = 0.02f;
    lens.k1 = -0.003f;
    lens.imageWidth = static_cast<float>(side);
    lens.maxLensFov = 97.5f * IXA_PI_F / 180.0f;
    lens.halfFov = lens.maxLensFov;
    // Follows the side given, so the lens fills its source at any size: 26.5 / 1.7017 is about
    // 15.6 pixels per radian for a side of 53, and 23.5 / 1.7017 about 13.8 for 47.
    lens.meanFocal = 0.5f * side / lens.maxLensFov;
    lens.flowFov = 2.0f * lens.maxLensFov;
    return lens;
}

// A clamp that cuts into the random values, so that it shows.
PixelRange projectionRange()
{
    // Both bounds act on both kinds of source. Of the raw half draws about three in four lie below
    // 0.1 and one in fifty above 0.85; of the raw float draws it is one in ten and three in
    // twenty.
    PixelRange range{};
    for (int c = 0; c < 4; ++c) {
        range.minimum[c] = 0.1f;
        range.maximum[c] = 0.85f;
    }
    range.channels = 4;
    return range;
}

// Counts channel values that are not zero, so one pixel can add up to four. A bound of width *
// height values is therefore passed only when more than a quarter of the pixels have content.
size_t seenPixels(const TestImage& image)
{
    const std::vector<uint16_t> values = image.read<uint16_t>();
    size_t seen = 0;
    for (uint16_t v : values) {
        seen += v != 0 ? 1 : 0;
    }
    return seen;
}

struct ProjectionCase
{
    const char* name;
    // Chooses the random source in source() below, floats or halves. The destinations are half
    // images in each case.
    cl_image_format source;
    // Nonzero spaces the rows evenly in the sine of the pitch instead of the pitch itself. A
    // quarter of the way down, the sine is 1 - 2 / 4 = 0.5 and the pitch 30 degrees, where the
    // plain form gives 90 - 45 = 45 degrees.
    int lambert;
};

// Gives the three projection tests their source image and the loop over the groups. Each test
// draws its expected image with the per-pixel kernel, then hands expectAtEveryGroup a launch that
// draws the same with the tiled one.
class PanoramaProjection : public testing::TestWithParam<ProjectionCase>
{
protected:
    void SetUp() override
    {
        IXA_REQUIRE_KERNELS();
        reference = &SamplerReference::instance();
        // A fatal failure in SetUp keeps the test body from running, so the bodies use reference
        // without checking it again.
        ASSERT_TRUE(reference->built);
    }

    // The source image of the case's format, made of random values.
    std::unique_ptr<TestImage> source(Kernels& k, size_t width, size_t height)
    {
        // Any type but CL_FLOAT falls through to the half source. The seed is fixed, so two
        // sources of the same size and format hold the same pixels.
        if (GetParam().source.image_channel_data_type == CL_FLOAT) {
            const std::vector<float> pixels = randomFloatPixels(width, height, 5);
            return std::make_unique<TestImage>(k, width, height, rgbaFloat, pixels.data());
        }
        const std::vector<uint16_t> pixels = randomHalfPixels(width, height, 5);
        return std::make_unique<TestImage>(k, width, height, rgbaHalf, pixels.data());
    }

    // Runs launch into a cleared image at each group (none: through the wrapper) and compares
    // with expected. Kernels that bound themselves (rounded) also run at a group wider than the
    // trigonometry tables, which works its directions out per pixel.
    template <typename Launch>
    void expectAtEveryGroup(Kernels& k, const TestImage& expected, bool rounded, const Launch& launch)
    {
        const size_t whole[2] = {expected.width, expected.height};
        // A null entry stands for the wrapper's own launch, so the launch function has to test the
        // pointer before it reads the group.
        std::vector<const Group*> groups = {nullptr, &explicitGroups[0], &explicitGroups[1]};
        static const Group oversized = {320, 1};
        if (rounded) {
            // Only for kernels that bound themselves, because 320 columns divide none of the sizes
            // used. Rounded up, a 45 x 19 piece becomes 320 x 19 work items, 275 of them idle in
            // each row.
            groups.push_back(&oversized);
        }
        for (const Group* group : groups) {
            // A new image for each group, so that a pixel one launch misses cannot be hidden by an
            // earlier launch that wrote it. Clearing it gives the area around the piece the same
            // zeros as in the expected image.
            TestImage got(k, expected.width, expected.height, expected.format);
            k.clearImage(whole, got.mem, 0.0f, 0, 0, 0);
            // A failed ASSERT inside launch leaves only the lambda, not this loop: the comparison
            // below still runs on the cleared image and the remaining groups are still tried.
            launch(got.mem, group);
            clFinish(k.queues[0]);
            EXPECT_EQ(differingValues(got, expected), 0u)
                << "group "
                << (group == nullptr ? std::string("of the device")
                                     : std::to_string(group->x) + "x" + std::to_string(group->y));
        }
    }

    // Set by SetUp and not owned: it points at the instance shared by the whole process.
    SamplerReference* reference = nullptr;
};

// Rounds global up to whole groups, as a wrapper does when the kernel bounds itself.
void enqueueRounded(KernelArguments& a, const size_t* size, const Group& group)
{
    // With a group of 32 x 8 a size of 45 x 19 becomes 64 x 24. The kernel must be given the true
    // size, through its arguments or its destination, since the extra work items would otherwise
    // write beyond the piece.
    const size_t global[2] = {(size[0] + group.x - 1) / group.x * group.x, (size[1] + group.y - 1) / group.y * group.y};
    const size_t local[2] = {group.x, group.y};
    a.enqueue(0, 2, global, local);
}

// Compares a piece of the panorama drawn from one camera. The piece has its own position in the
// panorama and a separate one in the destination, so an implementation that mixed up the two
// offsets would fail.
TEST_P(PanoramaProjection, TiledCameraProjectionGivesThePerPixelOne)
{
    Kernels& k = *SharedKernels::get();
    const ProjectionCase& c = GetParam();
    cl_kernel untiled = reference->kernel("untiledRotatedSphericalImage");
    ASSERT_NE(untiled, nullptr);
    constexpr size_t side = 53;
    const std::unique_ptr<TestImage> camera = source(k, side, side);
    // A 45 x 19 piece of a 96 x 48 panorama, from a fractional panorama position, written at an
    // offset that runs it off the destination's right edge.
    const size_t size[2] = {45, 19};
    // Work item 0 looks at panorama column 30.5, which is a yaw of 30.5 * 360 / 96 - 180, about
    // -65.6 degrees. Each further column adds 3.75 degrees. The fractions put the rays between the
    // whole columns and rows.
    const cl_float2 projectionOffset = {{30.5f, 11.25f}};
    // Columns 60 to 95 take the first 36 of the piece's 45 columns. The other nine land at 96 and
    // beyond, where the per-pixel kernel returns without writing.
    const cl_float2 destinationOffset = {{60.0f, 3.0f}};
    const LensDescriptor lens = projectionLens(side);
    const PixelRange range = projectionRange();
    const float yaw = -63.7f;
    const float pitch = -11.3f;
    const float roll = 5.9f;

    TestImage expected(k, 96, 48, rgbaHalf);
    const size_t whole[2] = {96, 48};
    k.clearImage(whole, expected.mem, 0.0f, 0, 0, 0);
    KernelArguments a(k, untiled, "untiledRotatedSphericalImage");
    // The sizes are cast because the kernel's W and H are 32-bit ints, and OpenCL refuses an
    // argument whose size differs from the parameter's. A size_t is usually 8 bytes.
    a << camera->mem << expected.mem << lens << projectionOffset << destinationOffset
      << Kernels::rotationQuaternion(yaw, pitch, roll) << range << cl_int(size[0]) << cl_int(size[1]) << c.lambert;
    a.enqueue(0, 2, size);
    ASSERT_EQ(a.status, CL_SUCCESS);
    clFinish(k.queues[0]);
    // 855 nonzero values take at least 214 pixels out of the 36 x 19 = 684 the piece can write, so
    // the lens has to cover a good part of it.
    EXPECT_GT(seenPixels(expected), size[0] * size[1]);

    // The reference has one kernel with a lambert argument, while the tiled form has a kernel for
    // each spacing. The launch below therefore binds everything but the flag.
    cl_kernel tiled = c.lambert != 0 ? k.rotatedSphericalLambertImageKernel : k.rotatedSphericalImageKernel;
    expectAtEveryGroup(k, expected, true, [&](cl_mem destination, const Group* group) {
        if (group == nullptr) {
            k.rotatedSphericalImage(size, camera->mem, destination, lens, projectionOffset, destinationOffset, yaw,
                                    pitch, roll, range, c.lambert, 0);
            return;
        }
        KernelArguments b(k, tiled, "rotatedSphericalImage");
        b << camera->mem << destination << lens << projectionOffset << destinationOffset
          << Kernels::rotationQuaternion(yaw, pitch, roll) << range << cl_int(size[0]) << cl_int(size[1]);
        enqueueRounded(b, size, *group);
        ASSERT_EQ(b.status, CL_SUCCESS);
    });
}

// Compares a band cut out of a larger panorama. The destination is just the band, so the
// panorama's size comes in as an argument, and the directions follow from that size and the band's
// origin.
TEST_P(PanoramaProjection, TiledBandCropGivesThePerPixelOne)
{
    Kernels& k = *SharedKernels::get();
    const ProjectionCase& c = GetParam();
    cl_kernel untiled = reference->kernel("untiledRotatedSphericalImageCrop");
    ASSERT_NE(untiled, nullptr);
    constexpr size_t side = 47;
    const std::unique_ptr<TestImage> camera = source(k, side, side);
    // The crop has no bound but the destination's, so its groups divide the band: 64 x 24 takes
    // both groups.
    const size_t size[2] = {64, 24};
    // At 120 columns each one is 3 degrees wide, and at 60 rows each one is 3 degrees high in the
    // plain spacing. The band's own 64 x 24 must not enter the angles.
    const cl_float2 panoramaSize = {{120.0f, 60.0f}};
    // Starts left of the panorama's column 0: -7.5 * 3 - 180 = -202.5 degrees, the same direction
    // as 157.5. The band so crosses the seam at the back, which sine and cosine carry without a
    // special case.
    const cl_float2 bandOrigin = {{-7.5f, 13.0f}};
    const LensDescriptor lens = projectionLens(side);
    const PixelRange range = projectionRange();

    // Needs no clearing, unlike the pieces: the work size is the image's own, and the reference
    // writes every pixel, with zeros where the lens sees nothing.
    TestImage expected(k, size[0], size[1], rgbaHalf);
    KernelArguments a(k, untiled, "untiledRotatedSphericalImageCrop");
    a << camera->mem << expected.mem << lens << panoramaSize << bandOrigin << range
      << Kernels::rotationQuaternion(-40.0f, 8.0f, -3.0f) << c.lambert;
    a.enqueue(0, 2, size);
    ASSERT_EQ(a.status, CL_SUCCESS);
    clFinish(k.queues[0]);
    EXPECT_GT(seenPixels(expected), size[0] * size[1]);

    cl_kernel tiled = c.lambert != 0 ? k.rotatedSphericalLambertImageCropKernel : k.rotatedSphericalImageCropKernel;
    // False keeps the oversized group out, since this launch uses the band's exact size as its
    // global size.
    expectAtEveryGroup(k, expected, false, [&](cl_mem destination, const Group* group) {
        if (group == nullptr) {
            k.rotatedSphericalImageCrop(size, camera->mem, destination, lens, panoramaSize, bandOrigin, -40.0f, 8.0f,
                                        -3.0f, range, c.lambert, 0);
            return;
        }
        KernelArguments b(k, tiled, "rotatedSphericalImageCrop");
        b << camera->mem << destination << lens << panoramaSize << bandOrigin << range
          << Kernels::rotationQuaternion(-40.0f, 8.0f, -3.0f);
        const size_t local[2] = {group->x, group->y};
        b.enqueue(0, 2, size, local);
        ASSERT_EQ(b.status, CL_SUCCESS);
    });
}

// Compares the projection that gets no lens from its caller. The per-pixel kernel makes an
// undistorted one from the source's size, fov and zoom, so those have to lead the tiled kernel to
// the same rays.
TEST_P(PanoramaProjection, TiledSynthesisedViewGivesThePerPixelOne)
{
    Kernels& k = *SharedKernels::get();
    const ProjectionCase& c = GetParam();
    cl_kernel untiled = reference->kernel("untiledNoDistortion");
    ASSERT_NE(untiled, nullptr);
    // A view taller than wide, as the seam views' sources are not square.
    const std::unique_ptr<TestImage> view = source(k, 41, 49);
    const size_t size[2] = {37, 23};
    // Moves only where the pixels are written. The directions still start at column 0 of the
    // panorama, a yaw of -180 degrees, and the 37 x 23 piece fits whole into 48 x 30 at this
    // offset.
    const cl_float2 destinationOffset = {{5.0f, 2.0f}};
    // In radians, about 109 degrees from the axis. It has to be above 0, because the kernel
    // returns without writing otherwise.
    const float fov = 1.9f;
    // The lens gets 1.1 * 20.5 / 1.9, about 11.9, pixels per radian. A ray at the full fov so
    // lands about 22.6 pixels from the centre, two past the 20.5 at the view's left and right
    // edges, which brings in the clamped reads.
    const float zoom = 1.1f;
    const PixelRange range = projectionRange();

    TestImage expected(k, 48, 30, rgbaHalf);
    const size_t whole[2] = {48, 30};
    k.clearImage(whole, expected.mem, 0.0f, 0, 0, 0);
    KernelArguments a(k, untiled, "untiledNoDistortion");
    a << view->mem << expected.mem << destinationOffset << Kernels::rotationQuaternion(170.0f, 4.0f, -2.0f) << fov
      << zoom << range << cl_int(size[0]) << cl_int(size[1]) << c.lambert;
    a.enqueue(0, 2, size);
    ASSERT_EQ(a.status, CL_SUCCESS);
    clFinish(k.queues[0]);
    EXPECT_GT(seenPixels(expected), size[0] * size[1]);

    cl_kernel tiled =
        c.lambert != 0 ? k.rotatedSphericalLambertImageNoDistortionKernel : k.rotatedSphericalImageNoDistortionKernel;
    expectAtEveryGroup(k, expected, true, [&](cl_mem destination, const Group* group) {
        if (group == nullptr) {
            k.rotatedSphericalImageNoDistortion(size, view->mem, destination, destinationOffset, 170.0f, 4.0f, -2.0f,
                                                fov, zoom, range, c.lambert, 0);
            return;
        }
        KernelArguments b(k, tiled, "rotatedSphericalImageNoDistortion");
        b << view->mem << destination << destinationOffset << Kernels::rotationQuaternion(170.0f, 4.0f, -2.0f) << fov
          << zoom << range << cl_int(size[0]) << cl_int(size[1]);
        enqueueRounded(b, size, *group);
        ASSERT_EQ(b.status, CL_SUCCESS);
    });
}

// Float and half sources run with the plain row spacing, and the half source once more with the
// rows spaced by sine, which picks the other kernel in each test.
INSTANTIATE_TEST_SUITE_P(Cases, PanoramaProjection,
                         testing::Values(ProjectionCase{"FloatCamera", rgbaFloat, 0},
                                         ProjectionCase{"HalfCamera", rgbaHalf, 0},
                                         ProjectionCase{"HalfCameraLambert", rgbaHalf, 1}),
                         [](const testing::TestParamInfo<ProjectionCase>& info) {
                             return std::string(info.param.name);
                         });

// The per-pixel rotation of eye by (yaw, pitch, roll) into expected.
void rotatePerPixel(Kernels& k, const TestImage& eye, const TestImage& expected, float yaw, float pitch, float roll)
{
    // Fetches the reference itself, because its callers are plain tests without the fixture. A
    // failed ASSERT here returns from this helper alone and the caller goes on, with the failure
    // recorded.
    SamplerReference& reference = SamplerReference::instance();
    ASSERT_TRUE(reference.built);
    cl_kernel untiled = reference.kernel("untiledSphericalToSphericalImage");
    ASSERT_NE(untiled, nullptr);
    const size_t size[2] = {expected.width, expected.height};
    KernelArguments a(k, untiled, "untiledSphericalToSphericalImage");
    // The clamp range is fixed to projectionRange(), so a caller must give the same range to the
    // kernel it compares. The eye's size may differ from that of expected: the kernel takes the
    // directions from the destination and the read positions from the source.
    a << eye.mem << expected.mem << Kernels::rotationQuaternion(yaw, pitch, roll) << projectionRange();
    a.enqueue(0, 2, size);
    ASSERT_EQ(a.status, CL_SUCCESS);
    clFinish(k.queues[0]);
}

// The rotation's positions at one explicit group, the global size rounded up to whole groups,
// then its second half both ways at the same group: from the image into fromImage, and from a
// copy of the image in a buffer into fromBuffer.
void rotateAtGroup(Kernels& k, const TestImage& eye, const TestImage& fromImage, const TestImage& fromBuffer,
                   RotationQuaternion q, const Group& group)
{
    const size_t size[2] = {fromImage.width, fromImage.height};
    const size_t global[2] = {(size[0] + group.x - 1) / group.x * group.x, (size[1] + group.y - 1) / group.y * group.y};
    // The box buffer has one entry per work group, idle work items or not. A size of 37 x 23 at 8
    // x 4 rounds up to 40 x 24, which makes 5 * 6 = 30 boxes.
    const size_t groups = global[0] / group.x * (global[1] / group.y);
    // Columns and rows have one float per destination pixel of the true size, not the rounded one.
    // The positions kernel gets that size too, as its idle work items have no place to write to.
    TestBuffer columns(k, size[0] * size[1] * sizeof(float));
    TestBuffer rows(k, size[0] * size[1] * sizeof(float));
    TestBuffer boxes(k, groups * sizeof(cl_int4));
    KernelArguments positions(k, k.rotatedSphericalPositionsKernel, "rotatedSphericalPositions");
    positions << columns.mem << rows.mem << boxes.mem << cl_int(size[0]) << cl_int(size[1]) << cl_int(eye.width)
              << cl_int(eye.height) << q;
    enqueueRounded(positions, size, group);
    ASSERT_EQ(positions.status, CL_SUCCESS);
    KernelArguments b(k, k.rotatedSphericalToSphericalImageKernel, "rotatedSphericalToSphericalImage");
    // Reads the boxes of the launch before, which belong to that launch's groups. The second half
    // must therefore run at the same group and global size; another group would pair its work
    // items with the wrong boxes.
    b << eye.mem << fromImage.mem << columns.mem << rows.mem << boxes.mem << projectionRange();
    enqueueRounded(b, size, group);
    ASSERT_EQ(b.status, CL_SUCCESS);

    // Sized for four halves a pixel, so the eye must be a half image. A float image holds twice as
    // many bytes and would not fit.
    TestBuffer copy(k, eye.width * eye.height * 4 * sizeof(cl_half));
    const size_t origin[3] = {0, 0, 0};
    const size_t region[3] = {eye.width, eye.height, 1};
    // The copy packs the rows without padding, so pixel (x, y) begins at half 4 * (y * width + x).
    // The buffer carries no size of its own, which is why the buffer kernel below is given the
    // eye's width and height.
    ASSERT_EQ(clEnqueueCopyImageToBuffer(k.queues[0], eye.mem, copy.mem, origin, region, 0, 0, nullptr, nullptr),
              CL_SUCCESS);
    KernelArguments c(k, k.rotatedSphericalToSphericalBufferKernel, "rotatedSphericalToSphericalBuffer");
    // Takes the same columns and rows as the image form but no boxes.
    c << copy.mem << cl_int(eye.width) << cl_int(eye.height) << fromBuffer.mem << columns.mem << rows.mem
      << projectionRange();
    enqueueRounded(c, size, group);
    ASSERT_EQ(c.status, CL_SUCCESS);
    clFinish(k.queues[0]);
}

// The rotation of a width x height panorama through the wrapper and at explicit groups, against
// the per-pixel form: groups that divide the size and groups that leave idle work items.
void expectRotationAtGroups(size_t width, size_t height, const std::vector<Group>& groups)
{
    // Draws the expected panorama once per pixel, then checks the wrapper and, for each group,
    // both ways of reading the source. All of them use the same pixels, angles and clamp, so a
    // message naming the group and the way tells where a difference comes from.
    Kernels& k = *SharedKernels::get();
    const std::vector<uint16_t> pixels = randomHalfPixels(width, height, 13);
    TestImage eye(k, width, height, rgbaHalf, pixels.data());
    TestImage expected(k, width, height, rgbaHalf);
    // A turn about all three axes, so that a destination row does not stay on one source row and
    // the positions in a group spread over both directions.
    rotatePerPixel(k, eye, expected, 20.0f, 10.0f, 5.0f);
    const RotationQuaternion q = Kernels::rotationQuaternion(20.0f, 10.0f, 5.0f);
    const size_t size[2] = {width, height};

    TestImage got(k, width, height, rgbaHalf);
    k.rotatedSphericalToSphericalImage(size, eye.mem, got.mem, 20.0f, 10.0f, 5.0f, projectionRange(), 0);
    clFinish(k.queues[0]);
    EXPECT_EQ(differingValues(got, expected), 0u) << "the wrapper";
    for (const Group& group : groups) {
        TestImage fromImage(k, width, height, rgbaHalf);
        TestImage fromBuffer(k, width, height, rgbaHalf);
        rotateAtGroup(k, eye, fromImage, fromBuffer, q, group);
        EXPECT_EQ(differingValues(fromImage, expected), 0u) << "from the image, group " << group.x << "x" << group.y;
        EXPECT_EQ(differingValues(fromBuffer, expected), 0u) << "from a buffer, group " << group.x << "x" << group.y;
    }
}

TEST(PanoramaRotation, TiledRotationGivesThePerPixelOne)
{
    IXA_REQUIRE_KERNELS();
    // 64 x 24 is whole groups of 8 x 4 and 32 x 8, and half groups of 16 x 16.
    expectRotationAtGroups(64, 24, {{8, 4}, {32, 8}, {16, 16}});
}

// The last group holds 37 * 23 = 851 work items, so the device has to allow groups that large for
// the launch's status check to pass.
TEST(PanoramaRotation, TiledRotationGivesThePerPixelOneOnAnOddSize)
{
    IXA_REQUIRE_KERNELS();
    // 37 x 23 leaves idle work items in every group but the single row and column; 37 x 23 itself
    // is more work items than a group's position table takes, so it works its positions out per
    // work item, while the others stage theirs.
    expectRotationAtGroups(37, 23, {{37, 1}, {1, 23}, {8, 4}, {32, 8}, {37, 23}});
}

// Calls the wrapper seven times in a row on the same kernels, with the expected image worked out
// anew each time. The order matters: a call tests what the one before it left behind.
TEST(PanoramaRotation, KeptPositionsFollowAChangedRotationOrSize)
{
    IXA_REQUIRE_KERNELS();
    // The wrapper keeps the last rotation's positions: each call below changes what they depend
    // on (or repeats it), and must still give the per-pixel rotation of that call.
    Kernels& k = *SharedKernels::get();
    struct Call
    {
        size_t width;
        size_t height;
        size_t sourceWidth;
        size_t sourceHeight;
        float yaw;
        float pitch;
        float roll;
        bool floatSource; // read from the image itself, where a half source is read from a copy
    };
    // The second call repeats the first. The third changes only the rotation, the fourth both
    // sizes and the fifth only the source's size. The sixth changes only the source's format, and
    // the last returns to the first call's values, which by then are no longer the latest.
    const Call calls[] = {{48, 24, 48, 24, 20, 10, 5, false}, {48, 24, 48, 24, 20, 10, 5, false},
                          {48, 24, 48, 24, -35, 4, 0, false}, {40, 20, 40, 20, -35, 4, 0, false},
                          {40, 20, 64, 32, -35, 4, 0, false}, {40, 20, 64, 32, -35, 4, 0, true},
                          {48, 24, 48, 24, 20, 10, 5, false}};
    for (const Call& c : calls) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " from " << c.sourceWidth << "x"
                                        << c.sourceHeight << (c.floatSource ? " floats" : " halves") << " by " << c.yaw
                                        << " " << c.pitch << " " << c.roll);
        const std::vector<uint16_t> halves = randomHalfPixels(c.sourceWidth, c.sourceHeight, 29);
        std::vector<float> floats(halves.size());
        for (size_t p = 0; p < halves.size(); ++p) {
            // Scales the code, not the value it stands for: 0x3bff gives 1, and 0x3800, which is
            // 0.5 as a half, gives about 0.93. The two formats need not hold the same picture,
            // since each call compares its own eye.
            floats[p] = static_cast<float>(halves[p]) / 0x3bff;
        }
        // The cast gives both arms of the choice a common type, const void*. Without it a pointer
        // to float and a pointer to uint16_t would not combine.
        TestImage eye(k, c.sourceWidth, c.sourceHeight, c.floatSource ? rgbaFloat : rgbaHalf,
                      c.floatSource ? static_cast<const void*>(floats.data()) : halves.data());
        TestImage expected(k, c.width, c.height, rgbaHalf);
        rotatePerPixel(k, eye, expected, c.yaw, c.pitch, c.roll);
        TestImage got(k, c.width, c.height, rgbaHalf);
        const size_t size[2] = {c.width, c.height};
        k.rotatedSphericalToSphericalImage(size, eye.mem, got.mem, c.yaw, c.pitch, c.roll, projectionRange(), 0);
        clFinish(k.queues[0]);
        EXPECT_EQ(differingValues(got, expected), 0u);
    }
}

// ---- the joint bilateral filter ----

// The filter's window step and image size: an odd one, which the device's own group takes, and
// one that both explicit groups divide (the filter is bounded only by its destination).
struct BilateralCase
{
    const char* name;
    // The distance in pixels between neighbouring taps, used for both directions. Eleven taps span
    // 10 * step + 1 pixels: 11 at a step of 1, 31 at 3 and 61 at 6.
    int step;
    size_t width;
    size_t height;
};

class JointBilateral : public testing::TestWithParam<BilateralCase>
{
};

// Filters a random flow guided by an unrelated random image: the guide decides the weights and the
// flow gives the values. The sampler kernel's result is the measure for the wrapper and for each
// group in the list below.
TEST_P(JointBilateral, DirectReadsGiveTheSamplersFilter)
{
    IXA_REQUIRE_KERNELS();
    Kernels& k = *SharedKernels::get();
    SamplerReference& reference = SamplerReference::instance();
    ASSERT_TRUE(reference.built);
    cl_kernel sampler = reference.kernel("samplerJointBilateralFilter");
    ASSERT_NE(sampler, nullptr);
    const BilateralCase& c = GetParam();

    const size_t width = c.width;
    const size_t height = c.height;
    // Flow and guide have different seeds. With equal images a kernel that read the wrong one of
    // the two would still pass.
    const std::vector<uint16_t> flowPixels = randomHalfPixels(width, height, 17);
    const std::vector<uint16_t> guidePixels = randomHalfPixels(width, height, 19);
    TestImage flow(k, width, height, rgbaHalf, flowPixels.data());
    TestImage guide(k, width, height, rgbaHalf, guidePixels.data());
    TestImage direct(k, width, height, rgbaHalf);
    TestImage sampled(k, width, height, rgbaHalf);

    // A Gaussian window with its corners cut (zero weights are skipped) and a falling bilateral
    // table of 4 entries per code up to 60 codes.
    constexpr int resolution = 4;
    constexpr float range = 60.0f;
    // 60 * 4 + 1 = 241 entries. The kernel caps a difference at 60 and its index at 240, so the
    // extra entry is the one that all larger differences use.
    std::vector<float> bilateral(static_cast<size_t>(range * resolution) + 1);
    for (size_t i = 0; i < bilateral.size(); ++i) {
        // Entry i stands for a difference of i / 4 codes, so the weight is exp(-difference / 12):
        // 1 for equal pixels and about 0.007 at the table's end.
        bilateral[i] = std::exp(-static_cast<float>(i) / (resolution * 12.0f));
    }
    // The 11 x 11 window, row by row, in the order the kernel reads it: offset (i - 5, j - 5) is
    // entry j * 11 + i.
    std::vector<float> distance(121);
    for (int j = 0; j < 11; ++j) {
        for (int i = 0; i < 11; ++i) {
            const int r2 = (i - 5) * (i - 5) + (j - 5) * (j - 5);
            // Keeps the offsets within a radius of 5 pixels before the step is applied, 81 of the
            // 121. (3, 4) with 25 stays and (4, 4) with 32 goes. The zeros also exercise the
            // kernel's early continue.
            distance[static_cast<size_t>(j * 11 + i)] = r2 > 25 ? 0.0f : std::exp(-r2 / 18.0f);
        }
    }
    cl_int status = CL_SUCCESS;
    cl_mem bilateralWeights = clCreateBuffer(k.context, CL_MEM_READ_ONLY | CL_MEM_COPY_HOST_PTR,
                                             bilateral.size() * sizeof(float), bilateral.data(), &status);
    cl_mem distanceWeights = clCreateBuffer(k.context, CL_MEM_READ_ONLY | CL_MEM_COPY_HOST_PTR,
                                            distance.size() * sizeof(float), distance.data(), &status);
    ASSERT_EQ(status, CL_SUCCESS);

    const size_t size[2] = {width, height};
    KernelArguments a(k, sampler, "samplerJointBilateralFilter");
    // The step is bound twice, as the kernel takes one for each direction. The table's resolution
    // and range have to describe the table made above, or the index would point at the wrong
    // weights.
    a << flow.mem << guide.mem << sampled.mem << bilateralWeights << distanceWeights << c.step << c.step << resolution
      << range;
    a.enqueue(0, 2, size);
    ASSERT_EQ(a.status, CL_SUCCESS);
    clFinish(k.queues[0]);
    FlowUpscaler::jointBilateralFilter(k, size, flow.mem, guide.mem, direct.mem, bilateralWeights, distanceWeights,
                                       c.step, c.step, resolution, range, 0);
    clFinish(k.queues[0]);
    EXPECT_EQ(differingValues(direct, sampled), 0u) << "the wrapper's group";
    // Groups of runs x rows work items (each item filters a run of pixels of a row): ones whose
    // windows fit the local tiles, partly outside the image at these sizes, and (at a step of 6)
    // ones whose windows do not.
    const Group groups[] = {{1, 1}, {2, 4}, {4, 8}, {4, 32}, {3, 5}};
    for (const Group& group : groups) {
        // The group counts runs of pixels, not pixels, so the global size is taken from
        // bilateralGroup instead of from the image. The check below makes sure that the launch has
        // a local size of its own; without one the loop would repeat the device's choice.
        const TileGroup launch = k.bilateralGroup(size, group.x, group.y);
        ASSERT_TRUE(launch.explicitLocal);
        TestImage tiled(k, width, height, rgbaHalf);
        KernelArguments b(k, k.jointBilateralFilterKernel, "jointBilateralFilter");
        b << flow.mem << guide.mem << tiled.mem << bilateralWeights << distanceWeights << c.step << c.step << resolution
          << range;
        b.enqueue(0, 2, launch.global, launch.localSize());
        ASSERT_EQ(b.status, CL_SUCCESS);
        clFinish(k.queues[0]);
        EXPECT_EQ(differingValues(tiled, sampled), 0u) << "group " << group.x << "x" << group.y;
    }
    clReleaseMemObject(bilateralWeights);
    clReleaseMemObject(distanceWeights);
}

// The first three sizes are odd in at least one direction, while the 96 x 48 ones divide evenly by
// 32 and 8. At a step of 6 the 61-pixel window is taller than the image, so every pixel has taps
// above or below it.
INSTANTIATE_TEST_SUITE_P(Cases, JointBilateral,
                         testing::Values(BilateralCase{"NeighbouringSamplesOddSize", 1, 37, 23},
                                         BilateralCase{"AlternateSamplesOddSize", 2, 64, 17},
                                         BilateralCase{"SpreadSamplesOddSize", 3, 37, 23},
                                         BilateralCase{"SpreadSamplesInGroups", 3, 96, 48},
                                         BilateralCase{"WindowsBeyondTheTiles", 6, 96, 48}),
                         [](const testing::TestParamInfo<BilateralCase>& info) {
                             return std::string(info.param.name);
                         });

// ---- the flow's dual step ----

// A dual step: the level and window, and the range of the flows and dual fields. The radii are
// drawn from [0, maxRadius]; special adds half floats the rounding must carry (subnormals, the
// largest finite values, infinities and NaNs).
struct DualStepCase
{
    const char* name;
    int W;
    int H;
    // Window width and height in offsets. The kernel centres them by nww / 2, so 5 covers -2 to 2,
    // and the odd sizes keep the window symmetric.
    int nww;
    int nwh;
    float range;
    float maxRadius;
    bool special;
};

class FlowDualStep : public testing::TestWithParam<DualStepCase>
{
};

// The written-out step with its pairs stored as words must give what the step called per offset
// with vstore_half2 gave, bit for bit: through the wrapper's launch and at explicit groups on a
// level no group divides.
TEST_P(FlowDualStep, WrittenOutStepGivesTheCalledOne)
{
    IXA_REQUIRE_KERNELS();
    const DualStepCase& c = GetParam();
    Kernels& k = *SharedKernels::get();
    SamplerReference& reference = SamplerReference::instance();
    ASSERT_TRUE(reference.built);
    cl_kernel called = reference.kernel("untiledApplyLinearOperator2_S");
    ASSERT_NE(called, nullptr);

    // One plane of the whole level for each offset in the window: 37 * 23 * 7 * 7 = 41699 entries.
    // The cast comes first so that the product is formed in size_t.
    const size_t planes = static_cast<size_t>(c.W) * c.H * c.nww * c.nwh;
    // One generator feeds all three draws, so their order is part of the test data: moving one
    // changes the values of those after it.
    std::mt19937 random(23);
    std::uniform_real_distribution<float> value(-c.range, c.range);
    std::uniform_real_distribution<float> radius(0.0f, c.maxRadius);
    // One radius per pixel and offset. It starts at 0 because it bounds the length of a dual pair,
    // which cannot be negative.
    const std::vector<uint16_t> weights = drawHalves(planes, random, radius, c.special);
    const std::vector<uint16_t> relaxed = drawHalves(static_cast<size_t>(c.W) * c.H * 2, random, value, c.special);
    // Two halves per entry, the x and y of the dual vector at that pixel and offset.
    const std::vector<uint16_t> dual = drawHalves(planes * 2, random, value, c.special);
    HalfBuffers buffers(k);
    cl_mem weightBuffer = buffers.make(weights);
    cl_mem relaxedBuffer = buffers.make(relaxed);
    // The step updates the dual field in place, so each launch gets its own copy of the starting
    // values. A second launch on this buffer would take the step twice.
    cl_mem dualCalled = buffers.make(dual);
    // Made without pixel values: the reference takes only the mask's size, as a further bound on
    // the level.
    TestImage mask(k, c.W, c.H, rgbaHalf);
    const size_t level[2] = {static_cast<size_t>(c.W), static_cast<size_t>(c.H)};
    // For the 7 x 7 window a step adds 0.7 * 0.5 / 7 = 0.05 of the difference between two relaxed
    // flows. The pair is then shortened to its radius if it has grown longer.
    const float sigma = 0.7f;
    KernelArguments a(k, called, "untiledApplyLinearOperator2_S");
    a << sigma << weightBuffer << c.nww << c.nwh << relaxedBuffer << dualCalled << cl_int(c.W) << cl_int(c.H)
      << mask.mem;
    a.enqueue(0, 2, level);
    ASSERT_EQ(a.status, CL_SUCCESS);
    const std::vector<uint16_t> expected = buffers.read(dualCalled, dual.size());
    // More than half the values must have changed, otherwise a kernel that wrote nothing would
    // pass as well. Offsets that leave the level and the centre offset count here too, since the
    // step stores 0 for them.
    EXPECT_GT(differing(expected, dual), expected.size() / 2);

    cl_mem dualWritten = buffers.make(dual);
    k.applyLinearOperator_S(level, sigma, weightBuffer, c.nww, c.nwh, relaxedBuffer, dualWritten, mask.mem, 0);
    EXPECT_EQ(differing(buffers.read(dualWritten, dual.size()), expected), 0u) << "the wrapper's launch";
    const Group groups[] = {explicitGroups[0], explicitGroups[1], {16, 1}};
    for (const Group& group : groups) {
        // Guards the test's purpose: at least one side must leave a remainder, so that each launch
        // has idle work items. 37 leaves 5 over at 8, 16 and 32.
        ASSERT_TRUE(c.W % group.x != 0 || c.H % group.y != 0) << "a size no group divides";
        cl_mem grouped = buffers.make(dual);
        KernelArguments b(k, k.iteration_applyLinearOperator2_SKernel, "iteration_applyLinearOperator2_S");
        b << sigma << weightBuffer << c.nww << c.nwh << relaxedBuffer << grouped << cl_int(c.W) << cl_int(c.H)
          << mask.mem;
        // The 37 x 23 level becomes 40 x 24, 64 x 24 and 48 x 23 for the three groups. W and H are
        // still bound as the true size, and the kernel stops at them.
        const size_t global[2] = {(level[0] + group.x - 1) / group.x * group.x,
                                  (level[1] + group.y - 1) / group.y * group.y};
        const size_t local[2] = {group.x, group.y};
        b.enqueue(0, 2, global, local);
        ASSERT_EQ(b.status, CL_SUCCESS);
        EXPECT_EQ(differing(buffers.read(grouped, dual.size()), expected), 0u) << "group " << group.x << "x" << group.y;
    }
}

// All levels are 37 x 23, 851 pixels. The tiny case draws its flows below 4e-5, under the smallest
// normal half of about 6.1e-5, so the results depend on how subnormals are rounded.
INSTANTIATE_TEST_SUITE_P(Cases, FlowDualStep,
                         testing::Values(DualStepCase{"NarrowWindowCutsSomeSteps", 37, 23, 5, 3, 2.0f, 1.5f, false},
                                         DualStepCase{"DefaultWindow", 37, 23, 7, 7, 2.0f, 1.5f, false},
                                         // Sums down in the half subnormals and up beyond the half range.
                                         DualStepCase{"TinyValues", 37, 23, 7, 7, 4e-5f, 1e-4f, false},
                                         DualStepCase{"HugeValues", 37, 23, 7, 7, 60000.0f, 65000.0f, false},
                                         DualStepCase{"SpecialHalves", 37, 23, 5, 3, 2.0f, 1.5f, true}),
                         [](const testing::TestParamInfo<DualStepCase>& info) { return std::string(info.param.name); });

// ---- the flow's primal step ----

// A primal step: the level and neighbourhood half-widths, the four direction flags and the range
// of the dual fields.
struct PrimalStepCase
{
    const char* name;
    int W;
    int H;
    // Half-widths: the window has 2 * nx + 1 by 2 * ny + 1 offsets, so 3 and 3 give the 7 x 7
    // window and 2 and 1 give 5 x 3.
    int nx;
    int ny;
    // In the order forward, backward, downward, upward. With the counter flow of (0.25, 0.5) they
    // hold x to at most 0.25, x to at least -0.25, y to at most 0.5 and y to at least -0.5.
    int flags[4];
    float range;
};

class FlowPrimalStep : public testing::TestWithParam<PrimalStepCase>
{
};

// The step storing its flows as rounded words must give what its vstore_half2 stores gave, bit
// for bit, through the wrapper's launch and at explicit groups on a level no group divides;
// masked pixels drop the data term, and the flags bound the flow.
TEST_P(FlowPrimalStep, StoredWordsGiveThePairStores)
{
    IXA_REQUIRE_KERNELS();
    const PrimalStepCase& c = GetParam();
    Kernels& k = *SharedKernels::get();
    SamplerReference& reference = SamplerReference::instance();
    ASSERT_TRUE(reference.built);
    cl_kernel stored = reference.kernel("untiledApplyAdjointLinearOperator2");
    ASSERT_NE(stored, nullptr);

    const size_t pixels = static_cast<size_t>(c.W) * c.H;
    // One dual pair per pixel and offset. The kernel gathers over all the offsets, taking away the
    // pair stored at the pixel and adding the one stored at the neighbour that points to it, if
    // that lies within the level.
    const size_t planes = pixels * (2 * c.nx + 1) * (2 * c.ny + 1);
    std::mt19937 random(31);
    std::uniform_real_distribution<float> value(-c.range, c.range);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const std::vector<uint16_t> vector = drawHalves(pixels * 2, random, value, false);
    // Three values per pixel for a symmetric 2 x 2 matrix: the two on its diagonal are the first
    // and third, and the second serves both places off it.
    const std::vector<uint16_t> matrix = drawHalves(pixels * 3, random, unit, false);
    const std::vector<uint16_t> dual = drawHalves(planes * 2, random, value, false);
    const std::vector<uint16_t> flow = drawHalves(pixels * 2, random, value, false);
    // A third of the pixels unseen (alpha 0).
    std::vector<uint16_t> maskPixels = randomHalfPixels(c.W, c.H, 5);
    for (size_t i = 0; i < pixels; ++i) {
        // 0x3c00 is 1.0 as a half. 37 is not a multiple of 3, so the unseen pixels move along from
        // row to row instead of forming whole columns, and seen and unseen ones meet in both
        // directions.
        maskPixels[4 * i + 3] = i % 3 == 0 ? 0 : 0x3c00;
    }
    TestImage mask(k, c.W, c.H, rgbaHalf, maskPixels.data());
    HalfBuffers buffers(k);
    cl_mem vectorBuffer = buffers.make(vector);
    cl_mem matrixBuffer = buffers.make(matrix);
    cl_mem dualBuffer = buffers.make(dual);
    // About 0.041. On seen pixels the data term is scaled by a further 255, so it moves the flow
    // by about 10.4 times the vector.
    const float tau = 2.0f / 49.0f;
    // Above the range of the starting flows, so that a value reaches the limit through the step
    // and not from the start: 3 for flows up to 2, and 90 for flows up to 60.
    const float limit = 1.5f * c.range;
    const cl_float2 counter{{0.25f, 0.5f}};
    // The flow and relaxed flow one launch leaves; bind adds the launch's own arguments.
    const auto run = [&](const std::function<void(cl_mem, cl_mem)>& launch) {
        // Gives each launch a fresh pair of buffers, the starting flow and a relaxed flow of
        // zeros, because the step overwrites the flow it reads. The result holds the flow's values
        // first and the relaxed ones after them.
        return buffers.outputs({flow, std::vector<uint16_t>(pixels * 2, 0)}, [&](const std::vector<cl_mem>& out) {
            launch(out[0], out[1]);
            clFinish(k.queues[0]);
        });
    };
    // Both kernels take the same arguments in the same order, so one function binds them for the
    // reference and for the tiled form. A parameter added to one of them would have to be added to
    // the other.
    const auto bind = [&](KernelArguments& a, cl_mem flowBuffer, cl_mem relaxedBuffer) {
        a << tau << vectorBuffer << matrixBuffer << c.flags[0] << c.flags[1] << c.flags[2] << c.flags[3] << counter
          << limit << c.nx << c.ny << dualBuffer << flowBuffer << relaxedBuffer << cl_int(c.W) << cl_int(c.H)
          << mask.mem;
    };
    const size_t level[2] = {static_cast<size_t>(c.W), static_cast<size_t>(c.H)};
    const std::vector<uint16_t> expected = run([&](cl_mem f, cl_mem r) {
        KernelArguments a(k, stored, "untiledApplyAdjointLinearOperator2");
        bind(a, f, r);
        a.enqueue(0, 2, level);
        ASSERT_EQ(a.status, CL_SUCCESS);
    });
    // Looks at the flow alone, the first half of the outputs. More than half of its values must
    // have moved from the start; the relaxed flow begins at 0 and would say little.
    EXPECT_GT(differing(std::vector<uint16_t>(expected.begin(), expected.begin() + flow.size()), flow),
              flow.size() / 2);

    EXPECT_EQ(differing(run([&](cl_mem f, cl_mem r) {
                            // The wrapper takes the counter flow as two floats and the kernel as
                            // one float2, so the pair is split here.
                            k.applyAdjointLinearOperator(level, tau, vectorBuffer, matrixBuffer, c.flags[0], c.flags[1],
                                                         c.flags[2], c.flags[3], counter.s[0], counter.s[1], limit,
                                                         c.nx, c.ny, dualBuffer, f, r, mask.mem, 0);
                        }),
                        expected),
              0u)
        << "the wrapper's launch";
    const Group groups[] = {explicitGroups[0], explicitGroups[1], {16, 1}};
    for (const Group& group : groups) {
        ASSERT_TRUE(c.W % group.x != 0 || c.H % group.y != 0) << "a size no group divides";
        EXPECT_EQ(differing(run([&](cl_mem f, cl_mem r) {
                                KernelArguments b(k, k.iteration_applyAdjointLinearOperator2Kernel,
                                                  "iteration_applyAdjointLinearOperator2");
                                bind(b, f, r);
                                const size_t global[2] = {(level[0] + group.x - 1) / group.x * group.x,
                                                          (level[1] + group.y - 1) / group.y * group.y};
                                const size_t local[2] = {group.x, group.y};
                                b.enqueue(0, 2, global, local);
                                ASSERT_EQ(b.status, CL_SUCCESS);
                            }),
                            expected),
                  0u)
            << "group " << group.x << "x" << group.y;
    }
}

// The first two cases set the flags in different directions, so each of the four has a case that
// turns it on except downward. In the last one the data term reaches about 10.4 * 60 = 624 before
// the matrix, far beyond the limit of 90.
INSTANTIATE_TEST_SUITE_P(Cases, FlowPrimalStep,
                         testing::Values(PrimalStepCase{"DefaultWindowForward", 37, 23, 3, 3, {1, 0, 0, 0}, 2.0f},
                                         PrimalStepCase{"NarrowWindowUpAndBackward", 37, 23, 2, 1, {0, 1, 0, 1}, 2.0f},
                                         PrimalStepCase{"FreeFlowsBeyondTheLimit", 37, 23, 3, 3, {0, 0, 0, 0}, 60.0f}),
                         [](const testing::TestParamInfo<PrimalStepCase>& info) {
                             return std::string(info.param.name);
                         });

// ---- the masked blur ----

// The blur's direction and image size: odd ones, which the device's own group takes, and one
// that both explicit groups divide (the blur is bounded only by its destination).
struct MaskedBlurCase
{
    const char* name;
    // In whole pixels. The kernel has nine taps, four to each side, so a step of 1 reaches 4
    // pixels away and a step of 3 reaches 12.
    int stepX;
    int stepY;
    size_t width;
    size_t height;
};

class MaskedBlur : public testing::TestWithParam<MaskedBlurCase>
{
};

// Blurs a random image under a mask with the per-pixel kernel, the wrapper and, where the size
// allows, the explicit groups. Each tap is weighted by the mask and the sum divided by the total
// weight, so the mask's zeros matter as much as its values.
TEST_P(MaskedBlur, TiledTapsGiveTheDirectOnes)
{
    IXA_REQUIRE_KERNELS();
    Kernels& k = *SharedKernels::get();
    SamplerReference& reference = SamplerReference::instance();
    ASSERT_TRUE(reference.built);
    cl_kernel direct = reference.kernel("untiledMaskedBlur");
    ASSERT_NE(direct, nullptr);
    const MaskedBlurCase& c = GetParam();

    // A mask that is empty on the left third, random in the middle and full on the right, so
    // that some pixels keep their value, some blend and some take the whole window.
    const std::vector<uint16_t> pixels = randomHalfPixels(c.width, c.height, 29);
    std::vector<uint16_t> maskPixels = randomHalfPixels(c.width, c.height, 31);
    for (size_t y = 0; y < c.height; ++y) {
        for (size_t x = 0; x < c.width; ++x) {
            // Only the first channel is changed, as it is the one the blur weights by.
            uint16_t& m = maskPixels[(y * c.width + x) * 4];
            // For a width of 37 columns 0 to 11 are empty and 24 to 36 full. Along rows at a step
            // of 1 the pixels up to column 7 have nothing but empty taps, so their total weight is
            // 0 and they keep the source's value.
            m = x < c.width / 3 ? 0 : (x >= 2 * c.width / 3 ? 0x3c00 : m);
        }
    }
    TestImage source(k, c.width, c.height, rgbaHalf, pixels.data());
    TestImage mask(k, c.width, c.height, rgbaHalf, maskPixels.data());
    TestImage expected(k, c.width, c.height, rgbaHalf);
    const size_t size[2] = {c.width, c.height};
    KernelArguments a(k, direct, "untiledMaskedBlur");
    a << source.mem << mask.mem << c.stepX << c.stepY << expected.mem;
    a.enqueue(0, 2, size);
    ASSERT_EQ(a.status, CL_SUCCESS);
    clFinish(k.queues[0]);

    // The normalised step of whole pixels, as the blur passes give it.
    const float stepX = static_cast<float>(c.stepX) / static_cast<float>(c.width);
    // The reference takes whole pixels but the blur under test takes a fraction of the image, so 1
    // pixel becomes 1 / 23 here and 3 pixels of 96 become 0.03125.
    const float stepY = static_cast<float>(c.stepY) / static_cast<float>(c.height);
    TestImage got(k, c.width, c.height, rgbaHalf);
    GaussianBlur::gaussianMaskedDirectionalBlur(k, size, source.mem, mask.mem, stepX, stepY, got.mem, 0);
    clFinish(k.queues[0]);
    EXPECT_EQ(differingValues(got, expected), 0u) << "the device's group";
    // The blur is launched without rounding up, so a 37 x 23 image runs at neither group, while 96
    // x 48 divides into 3 x 6 groups of 32 x 8.
    for (const Group& group : explicitGroups) {
        if (c.width % group.x != 0 || c.height % group.y != 0) {
            continue;
        }
        TestImage tiled(k, c.width, c.height, rgbaHalf);
        KernelArguments b(k, k.gaussianMaskedDirectionalBlurKernel, "gaussianMaskedDirectionalBlur");
        b << source.mem << mask.mem << stepX << stepY << tiled.mem;
        const size_t local[2] = {group.x, group.y};
        b.enqueue(0, 2, size, local);
        ASSERT_EQ(b.status, CL_SUCCESS);
        clFinish(k.queues[0]);
        EXPECT_EQ(differingValues(tiled, expected), 0u) << "group " << group.x << "x" << group.y;
    }
}

// The odd sizes try both directions at the device's choice, the 96 x 48 ones at the explicit
// groups too. The wide step reads 12 pixels to each side, farther than an 8 x 4 group is wide.
INSTANTIATE_TEST_SUITE_P(Cases, MaskedBlur,
                         testing::Values(MaskedBlurCase{"AlongRowsOddSize", 1, 0, 37, 23},
                                         MaskedBlurCase{"AlongColumnsOddSize", 0, 1, 37, 23},
                                         MaskedBlurCase{"AlongRowsInGroups", 1, 0, 96, 48},
                                         MaskedBlurCase{"AlongColumnsInGroups", 0, 1, 96, 48},
                                         MaskedBlurCase{"WideStepsInGroups", 3, 0, 96, 48}),
                         [](const testing::TestParamInfo<MaskedBlurCase>& info) {
                             return std::string(info.param.name);
                         });

// ---- the seam view's forward warp ----

// The view's side (no group divides the odd ones), the flow's side, whether the mask is the
// real seam band (most groups land outside it) or inside everywhere, and whether the flow is still
// but for a patch that leaps from well outside the band into it (only the patch's own flow
// keeps its groups running).
struct WarpCase
{
    const char* name;
    size_t view;
    size_t flow;
    bool band;
    // Defaults to false so that the other cases can leave it out. When it is set, the flow made
    // below is still everywhere but in the patch.
    bool leap = false;
};

class SeamWarp : public testing::TestWithParam<WarpCase>
{
};

// Warps one camera by one flow with the per-pixel kernel, the wrapper and three groups, in both
// directions of the warp. A group may be skipped as a whole only if none of its work items would
// splat; a skipped splat shows as a missing key or a smaller sum.
TEST_P(SeamWarp, GroupsLetGoOnlyWhatNoItemWouldSplat)
{
    IXA_REQUIRE_KERNELS();
    Kernels& k = *SharedKernels::get();
    SamplerReference& reference = SamplerReference::instance();
    ASSERT_TRUE(reference.built);
    cl_kernel untiled = reference.kernel("untiledWarpedFisheyeImage");
    ASSERT_NE(untiled, nullptr);
    const WarpCase& c = GetParam();

    // A distorted 195-degree lens a little off the image's centre, as the rig's are.
    constexpr size_t kCamera = 160;
    // Two different offsets and all four coefficients are set, so a projection that left one out
    // would land elsewhere.
    LensDescriptor lens{};
    lens.circleOffsetX = 0.03f;
    lens.circleOffsetY = 0.02f;
    lens.circleScaleX = 0.95f;
    lens.circleScaleY = 0.95f;
    lens.k0 = 0.0236f;
    lens.k1 = -0.0103f;
    lens.k2 = 0.0019f;
    lens.k3 = -0.00013f;
    lens.halfFov = 1.7f;
    // The image circle is 0.95 * 160 = 152 pixels across, so its half of 76 over 1.7 gives about
    // 44.7 pixels per radian.
    lens.meanFocal = 0.5f * 0.95f * kCamera / 1.7f;
    lens.imageWidth = static_cast<float>(kCamera);
    // About 95 degrees, a little less than the lens's own 1.7. Rays farther than this from the
    // axis have no place in the view and do not splat.
    lens.flowFov = 1.658f;
    lens.maxLensFov = 1.7f;
    const std::vector<uint16_t> pixels = randomHalfPixels(kCamera, kCamera, 37);
    TestImage camera(k, kCamera, kCamera, rgbaHalf, pixels.data());

    // A smooth flow with a near object that moves ten pixels: its groups reach farther.
    std::vector<float> flow(c.flow * c.flow * 4, 0.0f);
    for (size_t y = 0; y < c.flow; ++y) {
        for (size_t x = 0; x < c.flow; ++x) {
            if (c.leap) {
                // Columns at about 20 degrees left of the axis, carried 58 pixels right into the
                // band (5 to 30 degrees right), in rows and columns a group's first item does not
                // load: only the whole tile's largest flow keeps their groups running.
                const bool patch = x * 150 >= c.flow * 57 && x * 150 <= c.flow * 61 && y * 150 >= c.flow * 66 &&
                                   y * 150 <= c.flow * 69;
                // Given in flow pixels, so that the kernel's scale of 1.3 makes it 45 * 1.3 = 58.5
                // view pixels at 150 x 150. The first step reads the mask at half the flow: about
                // 16 pixels left of the centre becomes 13 right of it, near 17 degrees and so
                // within the band.
                flow[(y * c.flow + x) * 4] = patch ? 45.0f * static_cast<float>(c.flow) / c.view : 0.0f;
                continue;
            }
            // A block of 8 x 6 flow pixels just past the middle. Its flow is about 14 view pixels
            // long after the scale, which gives a key of 113, while the wavy background stays at
            // 31 or less. Where both land on one pixel, the colour pass so drops the background.
            const bool near = x > c.flow / 2 && x < c.flow / 2 + 9 && y > c.flow / 3 && y < c.flow / 3 + 7;
            flow[(y * c.flow + x) * 4] = near ? 10.0f : 2.5f * std::sin(0.21f * x);
            flow[(y * c.flow + x) * 4 + 1] = near ? -4.0f : 1.5f * std::cos(0.17f * y);
        }
    }
    const cl_image_format rgbaFloat{CL_RGBA, CL_FLOAT};
    TestImage flowImage(k, c.flow, c.flow, rgbaFloat, flow.data());

    const size_t size[2] = {c.view, c.view};
    TestImage mask(k, c.view, c.view, rgbaHalf);
    if (c.band) {
        const cl_float4 band = {{-30.0f, -5.0f, 5.0f, 30.0f}};
        const cl_float4 strips = {{0.0f, 0.0f, 180.0f, 180.0f}};
        SphericalStereoPanorama::interpolationSingleFisheyeMask(k, k.interpolationLefteyeFisheyeMaskKernel, size, band,
                                                                strips, lens.flowFov, mask.mem, 0);
    } else {
        // A value above 0 counts as inside the band, so no work item is let go for its place. With
        // the margins below, 0.5 also puts the share of the flow at about half.
        k.clearImage(size, mask.mem, 0.5f, 0, 0, 0);
    }
    PixelRange range{};
    for (int i = 0; i < 4; ++i) {
        // The minimum stays 0, and the upper bound of 0.9 cuts only the brightest of the random
        // pixels.
        range.maximum[i] = 0.9f;
    }
    range.channels = 3;
    Any8 offset{};
    // Added to each target before the splat, so that even a still pixel spreads over four
    // neighbours with uneven weights.
    offset.floats = {{0.25f, -0.5f}};
    Any8 margins{};
    // The mask's blend position is stretched between these: 0.05 and below gives a share of 0, 0.5
    // gives 0.5, and 0.95 and above gives 1.
    margins.floats = {{0.05f, 0.95f}};
    const cl_float2 viewSize = {{static_cast<float>(c.view), static_cast<float>(c.view)}};
    const RotationQuaternion rotation = Kernels::rotationQuaternion(25.0f, 3.0f, -2.0f);
    // Five 4-byte values per view pixel: three colour sums, the sum of the weights and the key,
    // which is an int.
    const size_t bytes = c.view * c.view * 5 * sizeof(float);

    // At 0 a pixel moves by its share of the flow, at 1 by what is left of it. Both run, since the
    // share is read at the moved position and the two settle on different targets.
    for (const float direction : {0.0f, 1.0f}) {
        SCOPED_TRACE(direction);
        // Releases its memory at the end of the scope, also when a failed ASSERT leaves the test
        // early. It must not be copied, as each copy would release the same handle.
        struct Buffer
        {
            explicit Buffer(Kernels& k, size_t bytes)
                : mem(clCreateBuffer(k.context, CL_MEM_READ_WRITE, bytes, nullptr, nullptr))
            {
            }
            ~Buffer() { clReleaseMemObject(mem); }
            cl_mem mem;
        };
        const auto words = [&](cl_mem buffer) {
            std::vector<uint32_t> out(bytes / sizeof(uint32_t));
            // A blocking read through hostQueue. The warps run on queue 0, so that queue has to be
            // finished before the buffer is read, which each caller sees to.
            clEnqueueReadBuffer(k.hostQueue, buffer, CL_TRUE, 0, bytes, out.data(), 0, nullptr, nullptr);
            return out;
        };
        // The keys are kept by atomic max, bit for bit. The sums are float atomic adds in whatever
        // order the items come, which rounds apart run by run even for the same kernel: they
        // must agree but for that rounding, far below the smallest splat weight (1e-4) that a
        // splat dropped or added would move them by.
        const auto differing = [](const std::vector<uint32_t>& got, const std::vector<uint32_t>& want) {
            size_t apart = got.size() == want.size() ? 0 : got.size() + want.size();
            for (size_t i = 0; i < got.size() && i < want.size(); ++i) {
                if (i % 5 == 4) {
                    // The fifth word of each pixel is the key. It must match exactly, since the
                    // largest key is the same in whatever order the work items come.
                    apart += got[i] != want[i] ? 1 : 0;
                    continue;
                }
                float a = 0.0f;
                float b = 0.0f;
                std::memcpy(&a, &got[i], sizeof(a));
                std::memcpy(&b, &want[i], sizeof(b));
                // The tolerance is relative to the larger value, so two zeros agree and a splat of
                // 1e-4 on an empty pixel counts as apart. A NaN fails the comparison and is
                // counted too.
                apart += std::fabs(a - b) <= 2e-6f * std::fmax(std::fabs(a), std::fabs(b)) ? 0 : 1;
            }
            return apart;
        };
        // Both passes, as the wrapper runs them, with the group given (none: the device's).
        const auto warp = [&](cl_kernel kernel, const size_t* local, cl_mem buffer) {
            // The keys have to start at 0: every key a splat writes is at least 1, so the key pass
            // can raise it, and a key still at 0 afterwards marks a pixel that nothing reached.
            k.clearBuffer(size, buffer, 5, 0, 0);
            size_t global[2] = {c.view, c.view};
            if (local != nullptr) {
                // A view of 203 becomes 208 x 204 for 8 x 4. The kernel gets the true size as
                // viewSize and lets the work items beyond it go.
                global[0] = (c.view + local[0] - 1) / local[0] * local[0];
                global[1] = (c.view + local[1] - 1) / local[1] * local[1];
            }
            // The key pass, 1, must come first. The colour pass adds a splat only if its key is at
            // most 1 below the largest one stored, so with the passes swapped all the keys would
            // still be 0 and far pixels would mix into near ones.
            for (const cl_int pass : {1, 0}) {
                KernelArguments a(k, kernel, "warp");
                a << camera.mem << flowImage.mem << mask.mem << buffer << lens << range << 1.3f << direction << offset
                  << viewSize << margins << rotation << pass;
                a.enqueue(0, 2, global, local);
                ASSERT_EQ(a.status, CL_SUCCESS);
            }
            clFinish(k.queues[0]);
        };
        Buffer expected(k, bytes);
        warp(untiled, nullptr, expected.mem);
        const std::vector<uint32_t> want = words(expected.mem);
        size_t splatted = 0;
        // Counts the pixels with a key, the fifth word of each.
        for (size_t i = 0; i < want.size(); i += 5) {
            splatted += want[i + 4] != 0 ? 1 : 0;
        }
        // At least a twentieth of the view, 2060 pixels at a side of 203. Without it a flow that
        // missed the band altogether would compare empty buffers.
        ASSERT_GT(splatted, c.view * c.view / 20) << "the case must splat";

        Buffer wrapped(k, bytes);
        // Starts from the same zeros that warp gives the other buffers, so that keys and sums are
        // comparable.
        k.clearBuffer(size, wrapped.mem, 5, 0, 0);
        SphericalStereoPanorama::warpedFisheyeImage(k, size, camera.mem, flowImage.mem, mask.mem, wrapped.mem, lens,
                                                    range, 1.3f, direction, offset, viewSize, margins, 25.0f, 3.0f,
                                                    -2.0f, 0);
        clFinish(k.queues[0]);
        EXPECT_EQ(differing(words(wrapped.mem), want), 0u) << "the wrapper's group";
        // The 16 x 16 group is added to the two used elsewhere. A larger group has more varied
        // flows to judge together, so one that looked only at some of its work items would more
        // easily lose a splat.
        for (const Group& group : {Group{8, 4}, Group{32, 8}, Group{16, 16}}) {
            Buffer grouped(k, bytes);
            const size_t local[2] = {group.x, group.y};
            warp(k.warpedFisheyeImageKernel, local, grouped.mem);
            EXPECT_EQ(differing(words(grouped.mem), want), 0u) << "group " << group.x << "x" << group.y;
        }
    }
}

// The flow is coarser than the view in three cases, finer in one and of the same size in the last.
// That varies how many flow pixels a group covers, and with it the largest flow the group has to
// find.
INSTANTIATE_TEST_SUITE_P(Cases, SeamWarp,
                         testing::Values(WarpCase{"BandOnAnOddView", 203, 97, true},
                                         WarpCase{"BandInWholeGroups", 256, 128, true},
                                         WarpCase{"FinerFlowThanView", 150, 181, true},
                                         WarpCase{"InsideEverywhere", 150, 61, false},
                                         WarpCase{"LeapIntoTheBand", 150, 150, true, true}),
                         [](const testing::TestParamInfo<WarpCase>& info) { return std::string(info.param.name); });

} // namespace
