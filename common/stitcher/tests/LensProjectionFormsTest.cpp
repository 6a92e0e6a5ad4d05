// The projections' position pass uses lensProjectInline, which must give lensProject's results bit
// for bit on the device: which directions the lens sees, and where they land. The tiled projection
// tests compare whole kernels on a few views; this compares the two functions over directions
// chosen for their edges: the axis and its opposite, the zero and non-finite directions, the
// border of the lens's field, tiny and huge components, and a dense spread over the sphere.
#include "KernelTestSupport.h"
#include "LensModel.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

// result[0] counts directions where the two differ; the first lands in result[1..8] (direction,
// seen by each, x by each as bits).
const char* const comparisonKernel = R"(
__kernel void compareLensProjections(__global const float* directions, LensDescriptor lens, __global uint* result)
{
    const uint i = (uint)get_global_id(0);
    const float vx = directions[3 * i];
    const float vy = directions[3 * i + 1];
    const float vz = directions[3 * i + 2];
    float px = 0.0f;
    float py = 0.0f;
    const int seen = lensProject(&lens, vx, vy, vz, &px, &py);
    float qx = 0.0f;
    float qy = 0.0f;
    const int inlineSeen = lensProjectInline(&lens, vx, vy, vz, &qx, &qy);
    const int same = (seen != 0) == (inlineSeen != 0) &&
                     (seen == 0 || (as_uint(px) == as_uint(qx) && as_uint(py) == as_uint(qy)));
    if (!same && atomic_inc(&result[0]) == 0) {
        result[1] = as_uint(vx);
        result[2] = as_uint(vy);
        result[3] = as_uint(vz);
        result[4] = (uint)seen;
        result[5] = (uint)inlineSeen;
        result[6] = as_uint(px);
        result[7] = as_uint(qx);
        result[8] = as_uint(py);
    }
}
)";

float fromBits(uint32_t bits)
{
    float f = 0.0f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

// The comparison program (the kernels' head with the lens model, then the comparison), built
// once per process.
class LensProjectionProgram
{
public:
    static LensProjectionProgram& instance()
    {
        static LensProjectionProgram program(*SharedKernels::get());
        return program;
    }
    cl_program program = nullptr;
    std::string failure;

private:
    explicit LensProjectionProgram(Kernels& k) { program = buildAfterStitcherHead(k, comparisonKernel, {}, &failure); }
    ~LensProjectionProgram()
    {
        if (program != nullptr) {
            clReleaseProgram(program);
        }
    }
};

// Directions at the edges of lens's field and of the arithmetic, then a spread over the sphere.
std::vector<float> directions(const LensDescriptor& lens)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> d = {
        0.0f,   0.0f, 1.0f, 0.0f, 0.0f,   -1.0f, -0.0f,       -0.0f,       1.0f,  0.0f, 0.0f, 0.0f, // axis, zero
        1e-30f, 0.0f, 1.0f, 0.0f, 1e-38f, 1.0f,  fromBits(1), fromBits(1), 1.0f,                    // next to it
        1.0f,   0.0f, 0.0f, 0.0f, -1.0f,  0.0f,  3e38f,       3e38f,       3e38f,                   // sideways, huge
        nan,    0.0f, 1.0f, 0.0f, nan,    1.0f,  0.0f,        0.0f,        nan,                     // not a number
        inf,    0.0f, 1.0f, 0.0f, 0.0f,   inf,   -inf,        inf,         0.0f,                    // infinite
    };
    // Both sides of the border of the field, around the circle.
    for (int k = 0; k < 16; ++k) {
        const double phi = k * 2.0 * M_PI / 16.0;
        for (float theta :
             {std::nextafter(lens.maxLensFov, 0.0f), lens.maxLensFov, std::nextafter(lens.maxLensFov, 4.0f)}) {
            d.push_back(static_cast<float>(std::sin(theta) * std::cos(phi)));
            d.push_back(static_cast<float>(std::sin(theta) * std::sin(phi)));
            d.push_back(std::cos(theta));
        }
    }
    // A spread over the sphere, not normalised: lengths from 1e-3 to 1e3.
    for (int i = 0; i < 256; ++i) {
        for (int j = 0; j < 128; ++j) {
            const double phi = i * 2.0 * M_PI / 256.0 + 0.001;
            const double theta = j * M_PI / 127.0;
            const double length = std::pow(10.0, (i * 7 + j * 3) % 7 - 3.0);
            d.push_back(static_cast<float>(length * std::sin(theta) * std::cos(phi)));
            d.push_back(static_cast<float>(length * std::sin(theta) * std::sin(phi)));
            d.push_back(static_cast<float>(length * std::cos(theta)));
        }
    }
    return d;
}

LensDescriptor polynomialLens()
{
    LensDescriptor lens{};
    lens.circleOffsetX = 0.07f;
    lens.circleOffsetY = -0.05f;
    lens.circleScaleX = 0.93f;
    lens.circleScaleY = 0.95f;
    lens.k0 = 0.02359665f;
    lens.k1 = -0.0103246104f;
    lens.k2 = 0.00191163598f;
    lens.k3 = -0.000130800006f;
    lens.imageWidth = 2048.0f;
    lens.maxLensFov = 97.5f * IXA_PI_F / 180.0f;
    lens.halfFov = lens.maxLensFov;
    lens.meanFocal = 590.909119f;
    lens.flowFov = 2.0f * lens.maxLensFov;
    return lens;
}

// The synthesised view's ideal equidistant lens, whose field reaches past the opposite axis.
LensDescriptor wideIdealLens()
{
    LensDescriptor lens{};
    lens.circleScaleX = 1.0f;
    lens.circleScaleY = 1.0f;
    lens.imageWidth = 41.0f;
    lens.maxLensFov = 3.3f;
    lens.halfFov = lens.maxLensFov;
    lens.meanFocal = 1.1f * 0.5f * lens.imageWidth / lens.maxLensFov;
    lens.flowFov = lens.maxLensFov;
    return lens;
}

struct LensCase
{
    const char* name;
    LensDescriptor (*lens)();
};

class LensProjectionForms : public testing::TestWithParam<LensCase>
{
};

TEST_P(LensProjectionForms, InlineFormGivesTheCalledOnesBits)
{
    IXA_REQUIRE_KERNELS();
    Kernels& k = *SharedKernels::get();
    LensProjectionProgram& p = LensProjectionProgram::instance();
    ASSERT_TRUE(p.failure.empty()) << p.failure;
    const LensDescriptor lens = GetParam().lens();
    const std::vector<float> d = directions(lens);
    cl_int status = CL_SUCCESS;
    cl_kernel kernel = clCreateKernel(p.program, "compareLensProjections", &status);
    ASSERT_EQ(status, CL_SUCCESS);
    cl_mem directionBuffer = clCreateBuffer(k.context, CL_MEM_READ_ONLY | CL_MEM_COPY_HOST_PTR,
                                            d.size() * sizeof(float), const_cast<float*>(d.data()), &status);
    ASSERT_EQ(status, CL_SUCCESS);
    cl_uint result[9] = {};
    cl_mem resultBuffer =
        clCreateBuffer(k.context, CL_MEM_READ_WRITE | CL_MEM_COPY_HOST_PTR, sizeof result, result, &status);
    ASSERT_EQ(status, CL_SUCCESS);
    status |= clSetKernelArg(kernel, 0, sizeof directionBuffer, &directionBuffer);
    status |= clSetKernelArg(kernel, 1, sizeof lens, &lens);
    status |= clSetKernelArg(kernel, 2, sizeof resultBuffer, &resultBuffer);
    const size_t global = d.size() / 3;
    status |= clEnqueueNDRangeKernel(k.queues[0], kernel, 1, nullptr, &global, nullptr, 0, nullptr, nullptr);
    ASSERT_EQ(status, CL_SUCCESS);
    ASSERT_EQ(clEnqueueReadBuffer(k.queues[0], resultBuffer, CL_TRUE, 0, sizeof result, result, 0, nullptr, nullptr),
              CL_SUCCESS);
    clReleaseMemObject(directionBuffer);
    clReleaseMemObject(resultBuffer);
    clReleaseKernel(kernel);

    EXPECT_EQ(result[0], 0u) << "first difference at (" << std::hexfloat << fromBits(result[1]) << ", "
                             << fromBits(result[2]) << ", " << fromBits(result[3]) << "): seen " << result[4]
                             << " against " << result[5] << ", x " << fromBits(result[6]) << " against "
                             << fromBits(result[7]) << ", y of the called form " << fromBits(result[8]);
}

INSTANTIATE_TEST_SUITE_P(Lenses, LensProjectionForms,
                         testing::Values(LensCase{"Polynomial", &polynomialLens},
                                         LensCase{"WideIdeal", &wideIdealLens}),
                         [](const testing::TestParamInfo<LensCase>& info) { return std::string(info.param.name); });

} // namespace
