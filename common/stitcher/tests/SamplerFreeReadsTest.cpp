// Kernels that read their source pixels without a sampler, clamping and weighting them
// themselves, must give bit for bit what their reads through the sampler gave: between pixels,
// on the source's edges and beyond them.
#include "KernelArguments.h"
#include "KernelTestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>

namespace {

// The kernels as first written, with the samplers, after the head of the stitcher's program (the
// lens model, the samplers and the shared helpers).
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
)";

// The program of the reference kernels, built once per process.
class SamplerReference
{
public:
    static SamplerReference& instance()
    {
        static SamplerReference reference(*SharedKernels::get());
        return reference;
    }
    cl_kernel kernel(const char* name)
    {
        cl_int status = CL_SUCCESS;
        cl_kernel made = clCreateKernel(program, name, &status);
        if (status == CL_SUCCESS) {
            kernels.push_back(made);
        }
        return status == CL_SUCCESS ? made : nullptr;
    }

    cl_program program = nullptr;
    bool built = false;

private:
    explicit SamplerReference(Kernels& k)
    {
        std::vector<char*> sources = Kernels::kernelSources(nullptr);
        std::string text = sources[0];
        for (char* source : sources) {
            free(source);
        }
        text += samplerKernels;
        const char* source = text.c_str();
        cl_int status = CL_SUCCESS;
        program = clCreateProgramWithSource(k.context, 1, &source, nullptr, &status);
        cl_device_id device = ClTestDevice::instance().id();
        status |= clBuildProgram(program, 1, &device, Kernels::buildOptions(), nullptr, nullptr);
        built = status == CL_SUCCESS;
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

    std::vector<cl_kernel> kernels;
};

// Random half values in [0, 1): neighbours differ, so every weight shows in a result.
std::vector<uint16_t> randomHalfPixels(size_t width, size_t height, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> value(0, 0x3bff);
    std::vector<uint16_t> pixels(width * height * 4);
    for (uint16_t& p : pixels) {
        p = static_cast<uint16_t>(value(random));
    }
    return pixels;
}

size_t differingValues(const TestImage& got, const TestImage& expected)
{
    const std::vector<uint16_t> a = got.read<uint16_t>();
    const std::vector<uint16_t> b = expected.read<uint16_t>();
    size_t differing = a.size() == b.size() ? 0 : a.size() + b.size();
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        differing += a[i] != b[i] ? 1 : 0;
    }
    return differing;
}

constexpr cl_image_format rgbaHalf{CL_RGBA, CL_HALF_FLOAT};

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

TEST_P(FisheyeRotation, DirectReadsGiveTheSamplersView)
{
    IXA_REQUIRE_KERNELS();
    Kernels& k = *SharedKernels::get();
    SamplerReference& reference = SamplerReference::instance();
    ASSERT_TRUE(reference.built);
    cl_kernel sampler = reference.kernel("samplerRotatedFisheyeImage");
    ASSERT_NE(sampler, nullptr);
    const RotationCase& c = GetParam();

    constexpr size_t sourceSide = 61;
    constexpr size_t side = 47;
    const std::vector<uint16_t> pixels = randomHalfPixels(sourceSide, sourceSide, 7);
    TestImage source(k, sourceSide, sourceSide, rgbaHalf, pixels.data());
    TestImage direct(k, side, side, rgbaHalf);
    TestImage sampled(k, side, side, rgbaHalf);

    LensDescriptor lens{};
    lens.circleOffsetX = c.offset;
    lens.circleOffsetY = -0.5f * c.offset;
    lens.circleScaleX = 1.0f;
    lens.circleScaleY = 1.0f;
    lens.k0 = 0.02f;
    lens.k1 = -0.003f;
    lens.imageWidth = static_cast<float>(sourceSide);
    lens.maxLensFov = 97.5f * IXA_PI_F / 180.0f;
    lens.halfFov = lens.maxLensFov;
    lens.meanFocal = 0.5f * sourceSide / lens.maxLensFov;
    lens.flowFov = 2.0f * lens.maxLensFov;

    const size_t global[2] = {side, side};
    k.rotatedFisheyeImage(global, source.mem, direct.mem, lens, c.yaw, c.pitch, c.roll, 0);
    // The same arguments as the wrapper binds, the quaternion made as it makes it.
    KernelArguments a(k, sampler, "samplerRotatedFisheyeImage");
    a << source.mem << sampled.mem << lens << Kernels::rotationQuaternion(c.yaw, c.pitch, c.roll);
    a.enqueue(0, 2, global);
    ASSERT_EQ(a.status, CL_SUCCESS);
    clFinish(k.queues[0]);

    // The case must show the lens at work, not only empty pixels.
    const std::vector<uint16_t> expected = sampled.read<uint16_t>();
    size_t seen = 0;
    for (size_t i = 3; i < expected.size(); i += 4) {
        seen += expected[i] != 0 ? 1 : 0;
    }
    EXPECT_GT(seen, side * side / 4);
    EXPECT_EQ(differingValues(direct, sampled), 0u);
}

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
    int sourceX;
    int sourceY;
    int destinationX;
    int destinationY;
};

class BicubicCopy : public testing::TestWithParam<BicubicCase>
{
};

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
    k.clearImage(std::array<size_t, 2>{c.width, c.height}.data(), direct.mem, 0.0f, 0, 0, 0);
    k.clearImage(std::array<size_t, 2>{c.width, c.height}.data(), sampled.mem, 0.0f, 0, 0, 0);

    const size_t global[2] = {c.width - static_cast<size_t>(c.destinationX),
                              c.height - static_cast<size_t>(c.destinationY)};
    const float factor = 0.75f;
    k.copyImage(k.copyImageBicubicKernel, global, source.mem, direct.mem, factor, c.sourceX, c.sourceY, c.destinationX,
                c.destinationY, 0);
    KernelArguments a(k, sampler, "samplerCopyImageBicubic");
    a << source.mem << sampled.mem << factor << c.sourceX << c.sourceY << c.destinationX << c.destinationY;
    a.enqueue(0, 2, global);
    ASSERT_EQ(a.status, CL_SUCCESS);
    clFinish(k.queues[0]);
    EXPECT_EQ(differingValues(direct, sampled), 0u);
}

INSTANTIATE_TEST_SUITE_P(Cases, BicubicCopy,
                         testing::Values(BicubicCase{"Enlarged", 13, 9, 40, 31, 0, 0, 0, 0},
                                         BicubicCase{"Reduced", 37, 29, 12, 10, 0, 0, 0, 0},
                                         BicubicCase{"ShiftedBeyondTheEdges", 17, 15, 23, 19, -6, 5, 3, 2}),
                         [](const testing::TestParamInfo<BicubicCase>& info) { return std::string(info.param.name); });

} // namespace
