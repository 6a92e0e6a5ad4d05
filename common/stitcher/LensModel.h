/* The fisheye lens model and the panorama directions, shared word for word by the host and the
 * kernels: this file is also the head of the kernel program, so it keeps to the language that
 * C++ and OpenCL C have in common.
 *
 * Lens: a ray at angle theta off the camera axis lands at radius
 *     r = meanFocal * theta * (1 + k0 theta^2 + k1 theta^4 + k2 theta^6 + k3 theta^8)
 * from the image-circle centre (circleOffset + circleScale / 2) * imageWidth, on the side the ray
 * leans to; rays more than maxLensFov off the axis are not seen (maxLensFov is the largest angle
 * off the axis, half the lens's whole field: 97.5 degrees for a 195-degree lens).
 * Frames: x right, y down (as image rows), z along the axis or, for the panorama, towards yaw 0.
 * A rotation quaternion (x, y, z, w) turns camera directions into panorama directions, so a
 * camera of yaw a and pitch b looks at panorama yaw a and pitch b (positive pitch is up).
 * Panorama of width W, height H: column c is yaw c * 360 / W - 180 degrees, yaw 0 along +z and
 * yaw 90 along +x; row 0 is pitch +90 and row r pitch 90 - r * 180 / H, or, in the Lambert
 * (equal-area) layout, sin(pitch) = 1 - 2 r / H.
 *
 * Flow: a flow image between two prepared views A and B of a camera pair holds, at pixel p of A,
 * the displacement (u, v) such that p + (u, v) is where the scene point seen at p lies in B, in
 * pixels of the flow's own level, over the S x S square of the image circle (S the circle's
 * diameter) that both views are rendered into.
 */
#ifndef IXA_LENS_MODEL_H
#define IXA_LENS_MODEL_H

#ifdef __OPENCL_VERSION__
#define IXA_FN inline
/* Inlined into every caller, so that the work-group compiler can widen the caller's loop: a call
 * left in the loop keeps it scalar. */
#define IXA_FN_INLINED inline __attribute__((always_inline))
#define IXA_SQRT sqrt
/* The built-ins' bits in a form the CPU device's vectoriser can widen (inversetrig.cl). The lens
 * projection keeps the built-in acos: its loops stay scalar on the device (the compiler packs its
 * x and y arithmetic into two-lane vectors), and there the call was the faster. */
#define IXA_ACOS acos
#define IXA_ASIN ixaAsin
#define IXA_ATAN2 ixaAtan2
#define IXA_SIN sin
#define IXA_COS cos
#define IXA_FABS fabs
#else
#include <cmath>
#define IXA_FN inline
#define IXA_FN_INLINED inline
#define IXA_SQRT std::sqrt
#define IXA_ACOS std::acos
#define IXA_ASIN std::asin
#define IXA_ATAN2 std::atan2
#define IXA_SIN std::sin
#define IXA_COS std::cos
#define IXA_FABS std::fabs
#endif

#define IXA_PI_F 3.14159265358979f

/* The 64-byte lens record of one camera, as the kernels receive it. */
typedef struct LensDescriptor
{
    float circleOffsetX;
    float circleOffsetY;
    float circleScaleX;
    float circleScaleY;
    float k0;
    float k1;
    float k2;
    float k3;
    float halfFov;
    float meanFocal;
    float imageWidth;
    float flowFov;
    float maxLensFov;
    float reserved0;
    float reserved1;
    float reserved2;
} LensDescriptor;

/* Value clamp and channel count of the projections (48 bytes; the last 12 unused). */
typedef struct PixelRange
{
    float minimum[4];
    float maximum[4];
    int channels;
    int unused[3];
} PixelRange;

typedef struct RotationQuaternion
{
    float x;
    float y;
    float z;
    float w;
} RotationQuaternion;

IXA_FN float lensRadius(const LensDescriptor* lens, float theta)
{
    const float t2 = theta * theta;
    return lens->meanFocal * theta * (1.0f + t2 * (lens->k0 + t2 * (lens->k1 + t2 * (lens->k2 + t2 * lens->k3))));
}

/* Image position (pixel centres at whole numbers) of a camera-frame direction, or 0 when the
 * lens does not see it. */
IXA_FN int lensProject(const LensDescriptor* lens, float vx, float vy, float vz, float* px, float* py)
{
    const float norm = IXA_SQRT(vx * vx + vy * vy + vz * vz);
    if (!(norm > 0.0f)) {
        return 0;
    }
    float c = vz / norm;
    c = c > 1.0f ? 1.0f : (c < -1.0f ? -1.0f : c);
    const float theta = IXA_ACOS(c);
    if (theta > lens->maxLensFov) {
        return 0;
    }
    const float r = lensRadius(lens, theta);
    const float side = IXA_SQRT(vx * vx + vy * vy);
    const float centreX = (lens->circleOffsetX + 0.5f * lens->circleScaleX) * lens->imageWidth;
    const float centreY = (lens->circleOffsetY + 0.5f * lens->circleScaleY) * lens->imageWidth;
    if (side > 0.0f) {
        *px = centreX + r * vx / side;
        *py = centreY + r * vy / side;
    } else {
        *px = centreX;
        *py = centreY;
    }
    return 1;
}

#ifdef __OPENCL_VERSION__
/* lensProject's bits in a form that the device widens over a work group's loop, for loops free of
 * other calls: inversetrig.cl's acos in place of the built-in's call, and selects in place of the
 * early returns. Where a loop stays scalar anyway the built-in's call is the faster, so
 * lensProject keeps it. px and py are 0 where the lens does not see the direction. */
IXA_FN_INLINED int lensProjectInline(const LensDescriptor* lens, float vx, float vy, float vz, float* px, float* py)
{
    const float norm = IXA_SQRT(vx * vx + vy * vy + vz * vz);
    float c = vz / norm;
    c = c > 1.0f ? 1.0f : (c < -1.0f ? -1.0f : c);
    const float theta = ixaAcos(c);
    const int seen = norm > 0.0f && !(theta > lens->maxLensFov);
    const float r = lensRadius(lens, theta);
    const float sideSquared = vx * vx + vy * vy;
    const float side = IXA_SQRT(sideSquared);
    const float centreX = (lens->circleOffsetX + 0.5f * lens->circleScaleX) * lens->imageWidth;
    const float centreY = (lens->circleOffsetY + 0.5f * lens->circleScaleY) * lens->imageWidth;
    /* The same test as side > 0, written unlike norm > 0: the compiler packed those two tests
     * (and with them both square roots) into a two-lane vector, and a vector value keeps the
     * loop around it scalar. */
    const int off = sideSquared > 0.0f;
    const float x = off ? centreX + r * vx / side : centreX;
    const float y = off ? centreY + r * vy / side : centreY;
    *px = seen ? x : 0.0f;
    *py = seen ? y : 0.0f;
    return seen;
}
#endif

/* v' = q v q*, for a unit quaternion. */
IXA_FN void rotateByQuaternion(RotationQuaternion q, float vx, float vy, float vz, float* out)
{
    const float tx = 2.0f * (q.y * vz - q.z * vy);
    const float ty = 2.0f * (q.z * vx - q.x * vz);
    const float tz = 2.0f * (q.x * vy - q.y * vx);
    out[0] = vx + q.w * tx + (q.y * tz - q.z * ty);
    out[1] = vy + q.w * ty + (q.z * tx - q.x * tz);
    out[2] = vz + q.w * tz + (q.x * ty - q.y * tx);
}

IXA_FN void rotateByInverse(RotationQuaternion q, float vx, float vy, float vz, float* out)
{
    RotationQuaternion inverse;
    inverse.x = -q.x;
    inverse.y = -q.y;
    inverse.z = -q.z;
    inverse.w = q.w;
    rotateByQuaternion(inverse, vx, vy, vz, out);
}

/* The two halves of a panorama direction: the sine and cosine of a column's yaw and of a row's
 * pitch. Every pixel of a column shares its yaw and every pixel of a row its pitch, so kernels
 * work these out once per column and row of a work group and put them together per pixel. */
IXA_FN void panoramaYawSinCos(float column, float width, float* sinYaw, float* cosYaw)
{
    const float yaw = (column * 360.0f / width - 180.0f) * (IXA_PI_F / 180.0f);
    *sinYaw = IXA_SIN(yaw);
    *cosYaw = IXA_COS(yaw);
}

IXA_FN void panoramaPitchSinCos(float row, float height, int lambert, float* sinPitch, float* cosPitch)
{
    if (lambert != 0) {
        float s = 1.0f - 2.0f * row / height;
        s = s > 1.0f ? 1.0f : (s < -1.0f ? -1.0f : s);
        *sinPitch = s;
        *cosPitch = IXA_SQRT(1.0f - s * s);
    } else {
        const float pitch = (90.0f - row * 180.0f / height) * (IXA_PI_F / 180.0f);
        *sinPitch = IXA_SIN(pitch);
        *cosPitch = IXA_COS(pitch);
    }
}

IXA_FN void panoramaDirectionOf(float sinYaw, float cosYaw, float sinPitch, float cosPitch, float* d)
{
    d[0] = cosPitch * sinYaw;
    d[1] = -sinPitch;
    d[2] = cosPitch * cosYaw;
}

/* Unit direction of panorama position (column, row) in a width x height panorama. */
IXA_FN void panoramaDirection(float column, float row, float width, float height, int lambert, float* d)
{
    float sinYaw = 0.0f;
    float cosYaw = 0.0f;
    float sinPitch = 0.0f;
    float cosPitch = 0.0f;
    panoramaYawSinCos(column, width, &sinYaw, &cosYaw);
    panoramaPitchSinCos(row, height, lambert, &sinPitch, &cosPitch);
    panoramaDirectionOf(sinYaw, cosYaw, sinPitch, cosPitch, d);
}

/* Panorama position of a unit direction: the inverse of panoramaDirection. */
IXA_FN_INLINED void panoramaPosition(const float* d, float width, float height, int lambert, float* column, float* row)
{
    const float yaw = IXA_ATAN2(d[0], d[2]) * (180.0f / IXA_PI_F);
    float s = -d[1];
    s = s > 1.0f ? 1.0f : (s < -1.0f ? -1.0f : s);
    *column = (yaw + 180.0f) * width / 360.0f;
    if (lambert != 0) {
        *row = (1.0f - s) * height * 0.5f;
    } else {
        *row = (90.0f - IXA_ASIN(s) * (180.0f / IXA_PI_F)) * height / 180.0f;
    }
}

/* Angle off the axis of a ray landing at radius r: the inverse of lensRadius by Newton steps
 * from the equidistant guess (the polynomial is monotonic over the lens's field).
 * A step that would leave theta as it is, or that meets a slope that is not positive, ends the
 * search; every later step would do the same, so all eight run and such steps keep theta. With no
 * branch the steps of many rays compute side by side. */
IXA_FN_INLINED float lensTheta(const LensDescriptor* lens, float r)
{
    float theta = r / (lens->meanFocal > 0.0f ? lens->meanFocal : 1.0f);
#ifdef __OPENCL_VERSION__
#pragma unroll
#endif
    for (int i = 0; i < 8; ++i) {
        const float t2 = theta * theta;
        const float f = lensRadius(lens, theta) - r;
        const float slope =
            lens->meanFocal *
            (1.0f + t2 * (3.0f * lens->k0 + t2 * (5.0f * lens->k1 + t2 * (7.0f * lens->k2 + t2 * 9.0f * lens->k3))));
        const float next = theta - f / slope;
        theta = slope > 0.0f && next != theta ? next : theta;
    }
    return theta;
}

#ifdef __OPENCL_VERSION__
/* lensTheta of sixteen radii at once: the same steps, operation for operation, so each lane holds
 * lensTheta's bits; a kernel gathers its rays' radii to take their Newton steps side by side. */
inline float16 lensTheta16(const LensDescriptor* lens, float16 r)
{
    float16 theta = r / (lens->meanFocal > 0.0f ? lens->meanFocal : 1.0f);
#pragma unroll
    for (int i = 0; i < 8; ++i) {
        const float16 t2 = theta * theta;
        /* lensRadius(theta), then less r. */
        const float16 radius =
            lens->meanFocal * theta * (1.0f + t2 * (lens->k0 + t2 * (lens->k1 + t2 * (lens->k2 + t2 * lens->k3))));
        const float16 f = radius - r;
        /* lensTheta's slope, whose scalar products 3 k0, 5 k1 and 7 k2 are fused with the sums
         * they start: written as products of vectors, so that they are fused here too. */
        const float16 three = 3.0f;
        const float16 five = 5.0f;
        const float16 seven = 7.0f;
        const float16 slope =
            lens->meanFocal * (1.0f + t2 * (three * (float16)(lens->k0) +
                                            t2 * (five * (float16)(lens->k1) +
                                                  t2 * (seven * (float16)(lens->k2) + t2 * 9.0f * lens->k3))));
        const float16 next = theta - f / slope;
        theta = select(theta, next, (slope > 0.0f) & (next != theta));
    }
    return theta;
}
#endif

/* The camera-frame unit direction of a ray landing at (dx, dy) from the circle centre,
 * r = |(dx, dy)|, from the sine s and cosine c of its angle off the axis. */
IXA_FN void lensDirectionOf(float dx, float dy, float r, float s, float c, float* d)
{
    d[0] = r > 0.0f ? s * dx / r : 0.0f;
    d[1] = r > 0.0f ? s * dy / r : 0.0f;
    d[2] = c;
}

/* The camera-frame unit direction of a ray at theta off the axis landing at (dx, dy) from the
 * circle centre, r = |(dx, dy)|, or 0 beyond the lens's field: the second half of
 * lensUnprojectAbout, for kernels that find many rays' theta first. */
IXA_FN int lensDirectionAt(const LensDescriptor* lens, float dx, float dy, float r, float theta, float* d)
{
    if (!(theta <= lens->maxLensFov)) {
        return 0;
    }
    lensDirectionOf(dx, dy, r, IXA_SIN(theta), IXA_COS(theta), d);
    return 1;
}

/* Camera-frame unit direction of image position (px, py) about the circle centre (cx, cy), or 0
 * when it lies beyond the lens's field. */
IXA_FN int lensUnprojectAbout(const LensDescriptor* lens, float cx, float cy, float px, float py, float* d)
{
    const float dx = px - cx;
    const float dy = py - cy;
    const float r = IXA_SQRT(dx * dx + dy * dy);
    return lensDirectionAt(lens, dx, dy, r, lensTheta(lens, r), d);
}

#endif
