// The lens inversion (image position to direction) runs its Newton steps without an early exit so
// that many rays' steps compute side by side. Every caller (warp, depth, distortion, rotation,
// flow) relies on its exact bits, so on the host and on the device it must give word for word
// what the form with the early exit gave, over each lens's whole field and beyond its edge, for
// the lens models the tree uses and for degenerate ones.
#include "KernelArguments.h"
#include "KernelTestSupport.h"
#include "LensModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

namespace {

// The inversion as first written: the Newton loop leaves at the first step that changes nothing or
// meets a slope that is not positive. Compiled both as C++ (with the float overloads of <cmath>) and
// as OpenCL C.
#define IXA_EARLY_EXIT_INVERSION                                                                                       \
    inline float earlyExitTheta(const LensDescriptor* lens, float r)                                                   \
    {                                                                                                                  \
        float theta = r / (lens->meanFocal > 0.0f ? lens->meanFocal : 1.0f);                                           \
        for (int i = 0; i < 8; ++i) {                                                                                  \
            const float t2 = theta * theta;                                                                            \
            const float f = lensRadius(lens, theta) - r;                                                               \
            const float slope =                                                                                        \
                lens->meanFocal *                                                                                      \
                (1.0f +                                                                                                \
                 t2 * (3.0f * lens->k0 + t2 * (5.0f * lens->k1 + t2 * (7.0f * lens->k2 + t2 * 9.0f * lens->k3))));     \
            if (!(slope > 0.0f)) {                                                                                     \
                break;                                                                                                 \
            }                                                                                                          \
            const float next = theta - f / slope;                                                                      \
            if (next == theta) {                                                                                       \
                break;                                                                                                 \
            }                                                                                                          \
            theta = next;                                                                                              \
        }                                                                                                              \
        return theta;                                                                                                  \
    }                                                                                                                  \
    inline int earlyExitUnproject(const LensDescriptor* lens, float cx, float cy, float px, float py, float* d)        \
    {                                                                                                                  \
        const float dx = px - cx;                                                                                      \
        const float dy = py - cy;                                                                                      \
        const float r = sqrt(dx * dx + dy * dy);                                                                       \
        const float theta = earlyExitTheta(lens, r);                                                                   \
        if (!(theta <= lens->maxLensFov)) {                                                                            \
            return 0;                                                                                                  \
        }                                                                                                              \
        const float s = sin(theta);                                                                                    \
        d[0] = r > 0.0f ? s * dx / r : 0.0f;                                                                           \
        d[1] = r > 0.0f ? s * dy / r : 0.0f;                                                                           \
        d[2] = cos(theta);                                                                                             \
        return 1;                                                                                                      \
    }

namespace host {
using std::cos;
using std::sin;
using std::sqrt;
IXA_EARLY_EXIT_INVERSION
} // namespace host

#define IXA_STRINGIFY_(...) #__VA_ARGS__
#define IXA_STRINGIFY(x) IXA_STRINGIFY_(x)

// The early-exit form, the branch-free one and the sixteen-wide one at positions
// origin + (x, y) * step about the circle centre; each result is the direction and whether the
// lens sees it (a direction not written stays -7).
const std::string deviceKernels = std::string(IXA_STRINGIFY(IXA_EARLY_EXIT_INVERSION)) + R"(
__kernel void inversionForms(LensDescriptor lens, float centre, float origin, float step, int columns, int count,
                             __global float4* early, __global float4* branchFree, __global float4* sideBySide)
{
    /* Groups of 64: each block of sixteen radii takes its steps together, and its sines and
     * cosines. */
    __local float radii[64];
    __local float sines[64];
    __local float cosines[64];
    const int i = (int)(get_global_id(1) * get_global_size(0) + get_global_id(0));
    const int lid = (int)get_local_id(0);
    const float px = origin + (float)(i % columns) * step;
    const float py = origin + (float)(i / columns) * step;
    const float dx = px - centre;
    const float dy = py - centre;
    const float r = sqrt(dx * dx + dy * dy);
    radii[lid] = r;
    barrier(CLK_LOCAL_MEM_FENCE);
    if (lid < 4) {
        const float16 theta = lensTheta16(&lens, vload16(lid, radii));
        vstore16(theta, lid, radii);
        vstore16(sin(theta), lid, sines);
        vstore16(cos(theta), lid, cosines);
    }
    barrier(CLK_LOCAL_MEM_FENCE);
    if (i >= count) {
        return;
    }
    float a[3] = {-7.0f, -7.0f, -7.0f};
    float b[3] = {-7.0f, -7.0f, -7.0f};
    float c[3] = {-7.0f, -7.0f, -7.0f};
    const int seenA = earlyExitUnproject(&lens, centre, centre, px, py, a);
    const int seenB = lensUnprojectAbout(&lens, centre, centre, px, py, b);
    const int seenC = radii[lid] <= lens.maxLensFov;
    if (seenC != 0) {
        lensDirectionOf(dx, dy, r, sines[lid], cosines[lid], c);
    }
    early[i] = (float4)(a[0], a[1], a[2], (float)seenA);
    branchFree[i] = (float4)(b[0], b[1], b[2], (float)seenB);
    sideBySide[i] = (float4)(c[0], c[1], c[2], (float)seenC);
}
)";

LensDescriptor rigLens(float size)
{
    LensDescriptor lens{};
    const float f = size / 2048.0f;
    lens.circleScaleX = 1980.0f / 2048.0f;
    lens.circleScaleY = lens.circleScaleX;
    lens.circleOffsetX = (1024.0f - 990.0f) / 2048.0f;
    lens.circleOffsetY = lens.circleOffsetX;
    lens.k0 = 0.02359665f;
    lens.k1 = -0.0103246104f;
    lens.k2 = 0.00191163598f;
    lens.k3 = -0.000130800006f;
    lens.halfFov = 195.0f / 360.0f * 3.14159265f;
    lens.meanFocal = 590.909119f * f;
    lens.imageWidth = size;
    lens.flowFov = 1.658f;
    lens.maxLensFov = lens.halfFov;
    return lens;
}

LensDescriptor withCoefficients(LensDescriptor lens, float meanFocal, float k0, float k1, float k2, float k3,
                                float maxLensFov)
{
    lens.meanFocal = meanFocal;
    lens.k0 = k0;
    lens.k1 = k1;
    lens.k2 = k2;
    lens.k3 = k3;
    lens.maxLensFov = maxLensFov;
    return lens;
}

struct InversionCase
{
    const char* name;
    LensDescriptor lens;
};

void PrintTo(const InversionCase& c, std::ostream* out)
{
    *out << c.name;
}

// The rig's lens at the camera's and a test's size; the projection, view-synthesis, stage
// benchmark and strongly distorted lenses of the tests; an ideal equidistant lens; a lens whose
// slope turns negative inside the field (the steps stop there); no focal length at all.
const InversionCase kCases[] = {
    {"RigCamera", rigLens(2048.0f)},
    {"RigTestSize", rigLens(160.0f)},
    {"Projection", withCoefficients(rigLens(256.0f), 80.0f, -0.04f, 0.003f, 0.0f, 0.0f, 1.485f)},
    {"ViewSynthesis", withCoefficients(rigLens(256.0f), 70.0f, -0.03f, 0.004f, 0.0f, 0.0f, 1.6f)},
    {"StageBenchmark", withCoefficients(rigLens(2048.0f), 600.0f, -0.02f, 0.0f, 0.0f, 0.0f, 1.7017f)},
    {"StronglyDistorted", withCoefficients(rigLens(2048.0f), 400.0f, 0.1f, 0.0f, 0.0f, 0.01f, 1.7017f)},
    {"Equidistant", withCoefficients(rigLens(512.0f), 160.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.7f)},
    {"SlopeTurnsNegative", withCoefficients(rigLens(512.0f), 160.0f, -0.45f, 0.0f, 0.0f, 0.0f, 1.7f)},
    {"NoFocalLength", withCoefficients(rigLens(64.0f), 0.0f, 0.0236f, 0.0f, 0.0f, 0.0f, 1.7f)},
};

// Positions per side over the circle and a margin beyond it, where the lens no longer sees, at a
// step that falls between pixels.
constexpr int kColumns = 1501;

float stepOf(const LensDescriptor& lens)
{
    return 1.0813f * lens.circleScaleX * lens.imageWidth / (kColumns - 1);
}

class LensInversion : public testing::TestWithParam<InversionCase>
{
};

TEST_P(LensInversion, BranchFreeStepsGiveTheEarlyExitBitsOnTheHost)
{
    const InversionCase& c = GetParam();
    const float centre = 0.5f * c.lens.circleScaleX * c.lens.imageWidth;
    const float step = stepOf(c.lens);
    const float origin = centre - step * (kColumns - 1) / 2.0f;
    size_t seen = 0;
    size_t differing = 0;
    for (int y = 0; y < kColumns; y += 3) {
        for (int x = 0; x < kColumns; ++x) {
            const float px = origin + static_cast<float>(x) * step;
            const float py = origin + static_cast<float>(y) * step;
            float a[3] = {-7.0f, -7.0f, -7.0f};
            float b[3] = {-7.0f, -7.0f, -7.0f};
            const int seenA = host::earlyExitUnproject(&c.lens, centre, centre, px, py, a);
            const int seenB = lensUnprojectAbout(&c.lens, centre, centre, px, py, b);
            seen += seenA != 0 ? 1 : 0;
            differing += seenA != seenB || std::memcmp(a, b, sizeof(a)) != 0 ? 1 : 0;
        }
    }
    EXPECT_EQ(differing, 0u);
    EXPECT_GT(seen, 0u);
    EXPECT_LT(seen, static_cast<size_t>(kColumns) * (kColumns / 3 + 1));
}

TEST_P(LensInversion, BranchFreeStepsGiveTheEarlyExitBitsOnTheDevice)
{
    IXA_REQUIRE_KERNELS();
    Kernels& k = *SharedKernels::get();
    const InversionCase& c = GetParam();

    // The program is built once for every lens.
    static const cl_program program = buildAfterStitcherHead(k, deviceKernels.c_str());
    ASSERT_NE(program, nullptr);
    cl_int status = CL_SUCCESS;
    cl_kernel kernel = clCreateKernel(program, "inversionForms", &status);
    ASSERT_EQ(status, CL_SUCCESS);

    const cl_int count = kColumns * kColumns;
    const size_t bytes = static_cast<size_t>(count) * 4 * sizeof(float);
    cl_mem early = clCreateBuffer(k.context, CL_MEM_READ_WRITE, bytes, nullptr, &status);
    cl_mem branchFree = clCreateBuffer(k.context, CL_MEM_READ_WRITE, bytes, nullptr, &status);
    cl_mem sideBySide = clCreateBuffer(k.context, CL_MEM_READ_WRITE, bytes, nullptr, &status);
    const float centre = 0.5f * c.lens.circleScaleX * c.lens.imageWidth;
    const float step = stepOf(c.lens);
    const float origin = centre - step * (kColumns - 1) / 2.0f;
    // Groups of 64 do not divide the positions: the last group is partly past them.
    const size_t local[2] = {64, 1};
    const size_t global[2] = {128, (static_cast<size_t>(count) + 127) / 128};
    KernelArguments a(k, kernel, "inversionForms");
    a << c.lens << centre << origin << step << static_cast<cl_int>(kColumns) << count << early << branchFree
      << sideBySide;
    a.enqueue(0, 2, global, local);
    ASSERT_EQ(a.status, CL_SUCCESS);
    std::vector<uint32_t> want(bytes / sizeof(uint32_t));
    std::vector<uint32_t> got(bytes / sizeof(uint32_t));
    std::vector<uint32_t> together(bytes / sizeof(uint32_t));
    clEnqueueReadBuffer(k.queues[0], early, CL_TRUE, 0, bytes, want.data(), 0, nullptr, nullptr);
    clEnqueueReadBuffer(k.queues[0], branchFree, CL_TRUE, 0, bytes, got.data(), 0, nullptr, nullptr);
    clEnqueueReadBuffer(k.queues[0], sideBySide, CL_TRUE, 0, bytes, together.data(), 0, nullptr, nullptr);
    clReleaseMemObject(early);
    clReleaseMemObject(branchFree);
    clReleaseMemObject(sideBySide);
    clReleaseKernel(kernel);

    size_t seen = 0;
    size_t differing = 0;
    size_t differingTogether = 0;
    for (size_t i = 0; i < want.size(); i += 4) {
        float flag = 0.0f;
        std::memcpy(&flag, &want[i + 3], sizeof(flag));
        seen += flag != 0.0f ? 1 : 0;
        differing += std::memcmp(&want[i], &got[i], 4 * sizeof(uint32_t)) != 0 ? 1 : 0;
        differingTogether += std::memcmp(&want[i], &together[i], 4 * sizeof(uint32_t)) != 0 ? 1 : 0;
    }
    EXPECT_EQ(differing, 0u) << "one ray at a time";
    EXPECT_EQ(differingTogether, 0u) << "sixteen rays side by side";
    EXPECT_GT(seen, 0u);
    // The field's edge lies inside the positions: some are beyond it.
    EXPECT_LT(seen, static_cast<size_t>(count));
}

INSTANTIATE_TEST_SUITE_P(Lenses, LensInversion, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<InversionCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
