// The HSV round trip picks hue sectors with selects; its earlier form branched on them (kept under
// untiled/). Both forms run over the same pixels and must give the same bits: every combination of
// zeros of both signs, the grey and black thresholds and values just off them, ties between
// channels, values above 1 and below 0, NaN and infinities, hues on and next to every sector
// edge and beyond one turn each way, and random colours, with the adjustment neutral and not.
#include "OpenClTestHandle.h"

#include <CL/opencl.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

using namespace IxaIspTest;

namespace {

enum class Inputs
{
    Rgb,
    Hsv
};

// One comparison: the launch kernel of both forms, what its pixels are, and the adjustment.
struct HsvCase
{
    const char* name;
    const char* kernel;
    Inputs inputs;
    float hue;
    float saturation;
    float value;
};

void PrintTo(const HsvCase& c, std::ostream* os)
{
    *os << c.name;
}

class HsvSelects : public ::testing::TestWithParam<HsvCase>
{
protected:
    static void SetUpTestSuite()
    {
        const std::string folder = IXAISP_KERNEL_FOLDER;
        const std::string source =
            fileText(folder + "/pixels8.cl") + "\n" + fileText(folder + "/algorithm_rgbtohsv.cl") + "\n" +
            fileText(folder + "/algorithm_huesaturationvalue.cl") + "\n" + fileText(folder + "/algorithm_hsvtorgb.cl") +
            "\n" + fileText(std::string(IXAISP_UNTILED_FOLDER) + "/hsv_branching.cl");
        suite = openSuiteHandle("hsvselects", source);
    }

    static void TearDownTestSuite() { suite.reset(); }

    void SetUp() override
    {
        IXAISP_REQUIRE_OPENCL();
        ASSERT_TRUE(suite);
    }

    // Every triple of the component values, then random pixels; the count is not a multiple of
    // the launch's row.
    static std::vector<float> inputPixels(Inputs inputs)
    {
        const float nan = std::numeric_limits<float>::quiet_NaN();
        const float inf = std::numeric_limits<float>::infinity();
        const std::vector<float> rgb = {0.0f, -0.0f, 1.0f,   0.5f, 0.00005f, 0.0001f, 0.00010001f, 0.3f,
                                        2.0f, -0.3f, 1e-30f, nan,  inf,      -inf,    0.99999994f, 1.0f / 3.0f};
        const std::vector<float> hues = {0.0f,       -0.0f,  59.999996f, 60.0f,  119.99999f, 120.0f, 180.0f,
                                         240.00002f, 300.0f, 359.99997f, 360.0f, 360.00003f, -1e-5f, -360.0f,
                                         -400.0f,    720.0f, nan,        inf,    1e-30f};
        const std::vector<float> levels = {0.0f, -0.0f, 1.0f, 0.5f, 0.25f, 1.5f, -0.5f, nan, 1e-30f, 0.99999994f};
        const std::vector<float>& first = inputs == Inputs::Rgb ? rgb : hues;
        const std::vector<float>& rest = inputs == Inputs::Rgb ? rgb : levels;
        std::vector<float> pixels;
        for (float a : first) {
            for (float b : rest) {
                for (float c : rest) {
                    pixels.insert(pixels.end(), {a, b, c, 0.0f});
                }
            }
        }
        std::mt19937 random(5);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        std::uniform_real_distribution<float> turn(-360.0f, 720.0f);
        while (pixels.size() / 4 < 37 * 223) {
            const float a = inputs == Inputs::Rgb ? unit(random) : turn(random);
            pixels.insert(pixels.end(), {a, unit(random), unit(random), 0.0f});
        }
        pixels.resize(37 * 223 * 4);
        return pixels;
    }

    static std::vector<float> run(const HsvCase& c, bool branching, const std::vector<float>& pixels)
    {
        cl::Context context = suite->context->getClContext();
        cl::CommandQueue queue = suite->context->getQueue(-1);
        cl::Kernel kernel = suite->context->getKernel(std::string(c.kernel) + (branching ? "BranchingRun" : "Run"));
        std::vector<float> copy = pixels;
        cl::Buffer in(context, CL_MEM_READ_ONLY | CL_MEM_COPY_HOST_PTR, copy.size() * sizeof(float), copy.data());
        cl::Buffer out(context, CL_MEM_WRITE_ONLY, pixels.size() * sizeof(float));
        kernel.setArg(0, in);
        kernel.setArg(1, out);
        kernel.setArg(2, c.hue);
        kernel.setArg(3, c.saturation);
        kernel.setArg(4, c.value);
        queue.enqueueNDRangeKernel(kernel, cl::NullRange, cl::NDRange(37, pixels.size() / 4 / 37), cl::NullRange);
        std::vector<float> result(pixels.size());
        queue.enqueueReadBuffer(out, CL_TRUE, 0, result.size() * sizeof(float), result.data());
        return result;
    }

    static std::unique_ptr<OpenClTestHandle> suite;
};

std::unique_ptr<OpenClTestHandle> HsvSelects::suite;

TEST_P(HsvSelects, GiveTheBranchingFormsBits)
{
    const HsvCase& c = GetParam();
    const std::vector<float> pixels = inputPixels(c.inputs);
    const std::vector<float> branching = run(c, true, pixels);
    const std::vector<float> selecting = run(c, false, pixels);
    size_t differing = 0;
    size_t first = 0;
    for (size_t k = 0; k < branching.size(); ++k) {
        uint32_t a = 0;
        uint32_t b = 0;
        std::memcpy(&a, &branching[k], sizeof a);
        std::memcpy(&b, &selecting[k], sizeof b);
        if (a != b && differing++ == 0) {
            first = k;
        }
    }
    const size_t pixel = first / 4 * 4;
    EXPECT_EQ(differing, 0u) << "first at pixel " << first / 4 << " channel " << first % 4 << " of (" << pixels[pixel]
                             << ", " << pixels[pixel + 1] << ", " << pixels[pixel + 2] << "): " << branching[first]
                             << " branching, " << selecting[first] << " with selects";
}

// clang-format off
const HsvCase hsvCases[] = {
    {"RgbToHsv", "rgbToHsv", Inputs::Rgb, 0.0f, 1.0f, 1.0f},
    {"NeutralAdjustment", "hueSaturationValue", Inputs::Hsv, 0.0f, 1.0f, 1.0f},
    {"HueBackwardsAndStrongerColour", "hueSaturationValue", Inputs::Hsv, -30.0f, 1.7f, 0.8f},
    {"HueForwardsAndPaler", "hueSaturationValue", Inputs::Hsv, 10.0f, 0.4f, 1.3f},
    {"HsvToRgb", "hsvToRgb", Inputs::Hsv, 0.0f, 1.0f, 1.0f},
    {"NeutralRoundTrip", "roundTrip", Inputs::Rgb, 0.0f, 1.0f, 1.0f},
    {"AdjustedRoundTrip", "roundTrip", Inputs::Rgb, 200.0f, 1.2f, 0.9f},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Hsv, HsvSelects, ::testing::ValuesIn(hsvCases),
                         [](const ::testing::TestParamInfo<HsvCase>& info) { return info.param.name; });

} // namespace
