/*
 * Checks the conversions between RGB, YUV, limited-range YCbCr and depth, each as a kernel of its
 * own and fused with others into one. One ColorSpaces object, created before the suite and
 * released after it, owns the device and the algorithms, and the tests push images through them by
 * way of processFrame. Results are held against hand-computed colours and against reference
 * functions on seeded random images. A separate test, which uses none of that shared state,
 * compares the kernel sources built through a handle with the built-in kernel text.
 */
#include "BuiltInKernelSource.h"
#include "BuiltInKernelText.h"
#include "DeviceFrames.h"
#include "ReferenceDepthToYCbCr.h"
#include "ReferenceRgbToYCbCr.h"
#include "ReferenceRgbToYuv.h"
#include "ReferenceYuvToRgb.h"

#include "Format.h"
#include "ItemFactory_Default.h"
#include "KernelAlgorithm.h"
#include "OpenClTestHandle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace IxaIsp;
using namespace IxaIspTest;
using IxaIspReference::Pixel;

namespace {

// Every colour-space algorithm stand-alone and fused, on one handle, so that the program is built
// once for the suite.
struct ColorSpaces
{
    OpenClTestHandle test;
    // Members are initialised in the order they are declared, so the handle reference has to stay
    // below test and above the algorithms, whose initialisers call make() and combined() through
    // it.
    Handle& handle = *test.handle;
    std::shared_ptr<Algorithm> rgbToYuv = make("RgbToYuv", "RgbToYuv");
    std::shared_ptr<Algorithm> yuvToRgb = make("YuvToRgb", "YuvToRgb");
    std::shared_ptr<Algorithm> rgbToYCbCr = make("RgbToYCbCr", "RgbToYCbCr");
    std::shared_ptr<Algorithm> depthToYCbCr = make("DepthToYCbCr", "DepthToYCbCr");
    // Luma and chroma split and joined again in one kernel: the join then takes its chroma per
    // pixel.
    std::shared_ptr<Algorithm> splitJoin = combined("SplitJoin", {{"RgbToYuv", "Split"}, {"YuvToRgb", "Join"}});
    // A join that reads its chroma image itself, feeding the limited-range conversion.
    std::shared_ptr<Algorithm> joinYCbCr =
        combined("JoinYCbCr", {{"YuvToRgb", "JoinFirst"}, {"RgbToYCbCr", "ToYCbCr"}});
    std::shared_ptr<Algorithm> depthChain =
        combined("DepthChain", {{"DepthToYCbCr", "Depth"}, {"RgbToYCbCr", "DepthYCbCr"}});

    ColorSpaces()
    {
        // The device is opened before the algorithms are initialised. An algorithm added to the
        // struct must also be added to this list.
        test.open();
        for (const auto& algorithm : {rgbToYuv, yuvToRgb, rgbToYCbCr, depthToYCbCr, splitJoin, joinYCbCr, depthChain}) {
            algorithm->initialize();
        }
    }

    std::shared_ptr<Algorithm> make(const std::string& type, const std::string& name)
    {
        std::shared_ptr<Algorithm> made = handle.createAlgorithm(type);
        // Frame settings are addressed by this instance name and not by the type, which is why the
        // fused RgbToYCbCr is switched through "ToYCbCr" and the stand-alone one through
        // "RgbToYCbCr".
        made->setInstanceName(name);
        return made;
    }

    // Builds a straight chain from pairs of type and instance name, in processing order. Each
    // member is connected to the one before it, so {A, B, C} gives A to B and B to C. The instance
    // name doubles as the name under which the member is added and connected, so it must be unique
    // within the chain.
    std::shared_ptr<Algorithm> combined(const std::string& name,
                                        const std::vector<std::pair<std::string, std::string>>& members)
    {
        std::shared_ptr<Algorithm> made = make("CombinedAlgorithm", name);
        for (size_t i = 0; i < members.size(); ++i) {
            made->addAlgorithm(make(members[i].first, members[i].second), members[i].second);
            if (i > 0) {
                made->connect(members[i - 1].second, members[i].second);
            }
        }
        return made;
    }

    std::shared_ptr<Image> run(Algorithm& algorithm,
                               const std::vector<std::pair<std::string, std::shared_ptr<Image>>>& inputs,
                               const std::string& output, const FrameValues& values = {})
    {
        auto images = processFrame(handle, algorithm, inputs, values);
        // A missing output is recorded as a test failure and returned as null; looking it up with
        // operator[] straight away would insert an empty entry and hide the reason.
        if (images.count(output) == 0) {
            ADD_FAILURE() << "no image on " << output;
            return nullptr;
        }
        return images[output];
    }
};

// Shared by the whole suite and null when there is no OpenCL platform, so tests may use it only
// after the check in SetUp.
std::unique_ptr<ColorSpaces> spaces;

class ColorSpaceTest : public ::testing::Test
{
protected:
    // Runs once before the first test of the suite. It tests for the platform itself because the
    // per-test check in SetUp comes later.
    static void SetUpTestSuite()
    {
        if (hasOpenClPlatform()) {
            spaces = std::make_unique<ColorSpaces>();
        }
    }
    static void TearDownTestSuite()
    {
        // Kernels still running when the device goes away take the process down as it exits.
        if (spaces) {
            // Waits for the queue to empty before the reset below destroys the algorithms and the
            // handle.
            clFinish(spaces->test.context->getQueue(-1)());
        }
        spaces.reset();
    }

    void SetUp() override { IXAISP_REQUIRE_OPENCL(); }

    // The type defaults to four float channels. One-channel and two-channel inputs such as luma,
    // depth and chroma have to name theirs.
    static std::shared_ptr<Image> upload(const HostImage& image, uint32_t type = DataType::RGBA32_FLOAT)
    {
        return libraryImage(spaces->handle, image, type);
    }
};

// Lays the pixels out as an image one row high, with pixel i in column i, so that index i of a
// result belongs to case i of the table it came from.
HostImage row(const std::vector<Pixel>& pixels)
{
    HostImage image(uint32_t(pixels.size()), 1, 4);
    for (uint32_t x = 0; x < image.width; ++x) {
        IxaIspReference::setPixel(image, x, 0, pixels[x]);
    }
    return image;
}

TEST_F(ColorSpaceTest, RgbToYuvGivesFullRangeLumaAndChromaOfKnownColours)
{
    struct Case
    {
        const char* what;
        Pixel rgb;
        double y, u, v;
    };
    // Pure colours show the weights one by one: V is 0.5 + 0.5 for red, 0.5 - 0.418668 = 0.081332
    // for green and 0.5 - 0.081312 = 0.418688 for blue. For white the three add up to 0.5 -
    // 0.418668 - 0.081312 = 0.00002, which is above the tolerance of 1e-5 and so has to be in the
    // expected value.
    const std::vector<Case> cases = {
        {"white", {1, 1, 1, 1}, 1.0, 0.5, 0.50002}, // the V weights sum to 0.00002
        {"black", {0, 0, 0, 1}, 0.0, 0.5, 0.5},      {"blue", {0, 0, 1, 1}, 0.114, 1.0, 0.418688},
        {"red", {1, 0, 0, 1}, 0.299, 0.331264, 1.0}, {"green", {0, 1, 0, 1}, 0.587, 0.168736, 0.081332},
    };
    std::vector<Pixel> pixels;
    for (const Case& c : cases) {
        pixels.push_back(c.rgb);
    }
    auto outputs = processFrame(spaces->handle, *spaces->rgbToYuv, {{"RGB", upload(row(pixels))}}, {});
    // Checked as fatal assertions, because the lookups with operator[] below would otherwise
    // create null images.
    ASSERT_EQ(outputs.count("Y"), 1u);
    ASSERT_EQ(outputs.count("UV"), 1u);
    // Chroma keeps the input's size at two channels; luma has one.
    EXPECT_EQ(outputs["UV"]->getFormat(), Format::packed2d(uint32_t(cases.size()), 1, DataType::RG32_FLOAT));
    EXPECT_EQ(outputs["Y"]->getFormat(), Format::packed2d(uint32_t(cases.size()), 1, DataType::R32_FLOAT));
    const HostImage y = hostImage(outputs["Y"]);
    const HostImage uv = hostImage(outputs["UV"]);
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_NEAR(pixelOf(y, i)[0], cases[i].y, 1e-5) << cases[i].what;
        EXPECT_NEAR(pixelOf(uv, i)[0], cases[i].u, 1e-5) << cases[i].what;
        EXPECT_NEAR(pixelOf(uv, i)[1], cases[i].v, 1e-5) << cases[i].what;
    }
}

TEST_F(ColorSpaceTest, YuvToRgbGivesKnownColoursWithFullSizeChroma)
{
    struct Case
    {
        const char* what;
        double y, u, v;
        Pixel rgb;
    };
    // Raising one chroma channel by 0.5 isolates its weights. With U raised, green is 0.5 - 0.5 *
    // 0.3441 = 0.32795; with V raised, it is 0.5 - 0.5 * 0.7141 = 0.14295. The channel that gains
    // from the raise passes 1 and is clipped.
    const std::vector<Case> cases = {
        {"grey", 0.5, 0.5, 0.5, {0.5, 0.5, 0.5, 1}},
        {"u + 0.5, blue clipped", 0.5, 1.0, 0.5, {0.5, 0.32795, 1.0, 1}},
        {"v + 0.5, red clipped", 0.5, 0.5, 1.0, {1.0, 0.14295, 0.5, 1}},
        {"black", 0.0, 0.5, 0.5, {0, 0, 0, 1}},
    };
    std::vector<Pixel> luma;
    std::vector<Pixel> chroma;
    for (const Case& c : cases) {
        luma.push_back({c.y, 0, 0, 0});
        chroma.push_back({c.u, c.v, 0, 0});
    }
    const HostImage rgb = hostImage(spaces->run(
        *spaces->yuvToRgb,
        {{"Y", upload(row(luma), DataType::R32_FLOAT)}, {"UV", upload(row(chroma), DataType::RG32_FLOAT)}}, "RGB"));
    ASSERT_EQ(pixelCount(rgb), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_NEAR(pixelOf(rgb, i)[c], cases[i].rgb[c], 1e-5) << cases[i].what << " component " << c;
        }
    }
}

TEST_F(ColorSpaceTest, LimitedRangeConversionsGiveKnownLevels)
{
    // These are the four-decimal coefficients and not exact fractions: 16 / 255 is 0.062745, which
    // differs from 0.0627 by 4.5e-5 and would miss the tolerance of 1e-5. White adds the three
    // luma weights to the offset, 0.9215.
    const double black = 0.0627;
    const double white = 0.1826 + 0.6142 + 0.0620 + 0.0627;
    const double neutral = 0.5020;
    const HostImage ycbcr =
        hostImage(spaces->run(*spaces->rgbToYCbCr, {{"RGB", upload(row({{0, 0, 0, 1}, {1, 1, 1, 1}}))}}, "YUV",
                              {{"RgbToYCbCr", {{"enabled", true}}}}));
    ASSERT_EQ(pixelCount(ycbcr), 2u);
    const std::vector<Pixel> expected = {{black, neutral, neutral, 1}, {white, neutral, neutral, 1}};
    for (size_t i = 0; i < expected.size(); ++i) {
        for (int c = 0; c < 4; ++c) {
            EXPECT_NEAR(pixelOf(ycbcr, i)[c], expected[i][c], 1e-5) << "pixel " << i << " component " << c;
        }
    }

    struct DepthCase
    {
        double depth;
        double y;
    };
    // Luma runs from 16 to 235, a span of 219 levels. Depth 1000 is the geometric mean of 50 and
    // 20000, since 50 * 20000 = 1000 * 1000, and lands halfway at 16 + 109.5 = 125.5, as on a
    // logarithmic scale. Zero, negative and very large depths stay at the ends.
    const std::vector<DepthCase> depths = {
        {0, 16 / 255.0},      {50, 16 / 255.0},     {1000, (16 + 109.5) / 255.0},
        {20000, 235 / 255.0}, {90000, 235 / 255.0}, {-5, 16 / 255.0},
    };
    std::vector<Pixel> pixels;
    for (const DepthCase& d : depths) {
        pixels.push_back({d.depth, 0, 0, 0});
    }
    const HostImage grey =
        hostImage(spaces->run(*spaces->depthToYCbCr, {{"Depth", upload(row(pixels), DataType::R32_FLOAT)}}, "YUV",
                              {{"DepthToYCbCr", {{"enabled", true}}}}));
    ASSERT_EQ(pixelCount(grey), depths.size());
    for (size_t i = 0; i < depths.size(); ++i) {
        EXPECT_NEAR(pixelOf(grey, i)[0], depths[i].y, 1e-5) << "depth " << depths[i].depth;
        // Both chroma channels are neutral at every depth, so the picture is a plain grey.
        EXPECT_NEAR(pixelOf(grey, i)[1], 128 / 255.0, 1e-6) << "depth " << depths[i].depth;
        EXPECT_NEAR(pixelOf(grey, i)[2], 128 / 255.0, 1e-6) << "depth " << depths[i].depth;
        EXPECT_EQ(pixelOf(grey, i)[3], 1.0) << "depth " << depths[i].depth;
    }
}

TEST_F(ColorSpaceTest, LimitedRangeConversionsAreOffByDefaultAndHandTheInputOn)
{
    const std::shared_ptr<Image> rgb = upload(randomImage(8, 8, 1));
    // Compares pointers and not pixels: a disabled conversion must return the very image it was
    // given. The first call leaves the setting out and the second sets it to false, and both must
    // behave alike.
    EXPECT_EQ(spaces->run(*spaces->rgbToYCbCr, {{"RGB", rgb}}, "YUV"), rgb);
    EXPECT_EQ(spaces->run(*spaces->rgbToYCbCr, {{"RGB", rgb}}, "YUV", {{"RgbToYCbCr", {{"enabled", false}}}}), rgb);
    const std::shared_ptr<Image> depth = upload(randomImage(8, 8, 2, 0, 30000), DataType::R32_FLOAT);
    EXPECT_EQ(spaces->run(*spaces->depthToYCbCr, {{"Depth", depth}}, "YUV"), depth);
}

// Random images of the stand-alone kernels against the double-precision references.
TEST_F(ColorSpaceTest, StandAloneKernelsMatchTheReferences)
{
    struct Size
    {
        uint32_t width, height;
    };
    const std::vector<Size> sizes = {{8, 8}, {37, 21}, {64, 64}};
    // The seed is raised before each use, so every image in the loop differs and yet is the same
    // on every run: 11 and 12 for the first size, 13 and 14 for the second.
    uint32_t seed = 10;
    for (const Size& size : sizes) {
        SCOPED_TRACE(testing::Message() << size.width << " x " << size.height);
        const HostImage rgb = randomImage(size.width, size.height, ++seed, -0.2, 1.2);

        auto split = processFrame(spaces->handle, *spaces->rgbToYuv, {{"RGB", upload(rgb)}}, {});
        const IxaIspReference::RgbToYuvResult yuv = IxaIspReference::rgbToYuv(rgb);
        EXPECT_LE(maxDifference(hostImage(split["Y"]), yuv.y), 1e-5);
        EXPECT_LE(maxDifference(hostImage(split["UV"]), yuv.uv), 1e-5);

        const std::shared_ptr<Image> ycbcr =
            spaces->run(*spaces->rgbToYCbCr, {{"RGB", upload(rgb)}}, "YUV", {{"RgbToYCbCr", {{"enabled", true}}}});
        EXPECT_EQ(ycbcr->getFormat(), Format::packed2d(size.width, size.height, DataType::RGBA32_FLOAT));
        EXPECT_LE(maxDifference(hostImage(ycbcr), IxaIspReference::rgbToYCbCr(rgb, {true})), 1e-5);

        // Half-precision in and out: one step of the result's precision.
        const HostImage halfRgb = toHalf(rgb);
        const HostImage halfOut =
            hostImage(spaces->run(*spaces->rgbToYCbCr, {{"RGB", upload(halfRgb, DataType::RGBA16_FLOAT)}}, "YUV",
                                  {{"RgbToYCbCr", {{"enabled", true}}}}));
        // The reference starts from the already rounded halfRgb, so that only the error of the
        // conversion counts and not that of rounding its input.
        EXPECT_EQ(halfStepMisses(halfOut, IxaIspReference::rgbToYCbCr(halfRgb, {true})), 0u);

        // Depths up to 25000 go past 20000, where the luma reaches its upper end.
        const HostImage depth = randomImage(size.width, size.height, ++seed, 0, 25000);
        EXPECT_LE(
            maxDifference(hostImage(spaces->run(*spaces->depthToYCbCr, {{"Depth", upload(depth, DataType::R32_FLOAT)}},
                                                "YUV", {{"DepthToYCbCr", {{"enabled", true}}}})),
                          IxaIspReference::depthToYCbCr(depth, {true})),
            1e-5);
    }
}

// Luma of every size against chroma of the same, half or an odd size; a single column or row
// reads the first chroma column or row.
TEST_F(ColorSpaceTest, JoinUpsamplesChromaOfAnySizeLikeTheReference)
{
    struct Case
    {
        uint32_t width, height, chromaWidth, chromaHeight;
    };
    const std::vector<Case> cases = {
        {16, 16, 16, 16}, {64, 48, 32, 24}, {33, 17, 7, 5}, {8, 9, 3, 4}, {1, 8, 3, 4}, {8, 1, 4, 3}, {1, 1, 2, 2},
    };
    // Luma and chroma get seeds of their own, so mixing up the two inputs cannot go unnoticed.
    uint32_t seed = 40;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " from " << c.chromaWidth << " x "
                                        << c.chromaHeight);
        const HostImage y = randomImage(c.width, c.height, ++seed);
        const HostImage uv = randomImage(c.chromaWidth, c.chromaHeight, ++seed);
        const HostImage rgb = hostImage(
            spaces->run(*spaces->yuvToRgb,
                        {{"Y", upload(y, DataType::R32_FLOAT)}, {"UV", upload(uv, DataType::RG32_FLOAT)}}, "RGB"));
        EXPECT_LE(maxDifference(rgb, IxaIspReference::yuvToRgbSubsampled(y, uv)), 1e-4);
    }
}

TEST_F(ColorSpaceTest, JoinMeetsTheFirstAndLastChromaTexelsExactly)
{
    // Luma is flat, so a difference at a corner can come only from which chroma texel was read.
    // The two grids meet at their corners: luma (0, 0) takes chroma (0, 0), and luma (63, 47)
    // takes chroma (31, 23) with no blending in of neighbours.
    const HostImage y = IxaIspReference::uniformImage(64, 48, {0.5, 0, 0, 0});
    const HostImage uv = randomImage(32, 24, 77);
    const HostImage rgb = hostImage(spaces->run(
        *spaces->yuvToRgb, {{"Y", upload(y, DataType::R32_FLOAT)}, {"UV", upload(uv, DataType::RG32_FLOAT)}}, "RGB"));
    const Pixel first =
        IxaIspReference::yuvToRgbPixel(IxaIspReference::pixelAt(y, 0, 0), IxaIspReference::pixelAt(uv, 0, 0));
    const Pixel last =
        IxaIspReference::yuvToRgbPixel(IxaIspReference::pixelAt(y, 63, 47), IxaIspReference::pixelAt(uv, 31, 23));
    for (int c = 0; c < 4; ++c) {
        EXPECT_NEAR(IxaIspReference::pixelAt(rgb, 0, 0)[c], first[c], 1e-5) << "component " << c;
        EXPECT_NEAR(IxaIspReference::pixelAt(rgb, 63, 47)[c], last[c], 1e-5) << "component " << c;
    }
}

TEST_F(ColorSpaceTest, FusedKernelsMatchTheChainedReferences)
{
    const HostImage rgb = randomImage(40, 24, 90, -0.1, 1.1);
    // Chroma is split off and joined again at full size, so the expected image can be computed
    // pixel by pixel, with no upsampling in between.
    const HostImage expected = IxaIspReference::mapPixels(rgb, [](const Pixel& pixel) {
        Pixel y;
        Pixel uv;
        IxaIspReference::rgbToYuvPixel(pixel, y, uv);
        return IxaIspReference::yuvToRgbPixel(y, uv);
    });
    EXPECT_LE(maxDifference(hostImage(spaces->run(*spaces->splitJoin, {{"RGB", upload(rgb)}}, "RGB")), expected), 1e-5);

    const HostImage y = randomImage(24, 16, 91);
    const HostImage uv = randomImage(12, 8, 92);
    // A member of a fused kernel that is switched off must hand its pixels to the output
    // unchanged, so the joined RGB itself is expected in the second pass.
    for (const bool enabled : {true, false}) {
        SCOPED_TRACE(enabled ? "YCbCr on" : "YCbCr off");
        const HostImage joined = hostImage(spaces->run(
            *spaces->joinYCbCr, {{"Y", upload(y, DataType::R32_FLOAT)}, {"UV", upload(uv, DataType::RG32_FLOAT)}},
            "YUV", {{"ToYCbCr", {{"enabled", enabled}}}}));
        EXPECT_LE(
            maxDifference(joined, IxaIspReference::rgbToYCbCr(IxaIspReference::yuvToRgbSubsampled(y, uv), {enabled})),
            1e-4);
    }

    const HostImage depth = randomImage(16, 16, 93, 0, 25000);
    // A one-channel image reads as (d, 0, 0, 1).
    const HostImage depthRead = IxaIspReference::mapPixels(depth, [](const Pixel& pixel) {
        return Pixel{pixel[0], 0, 0, 1};
    });
    struct Switches
    {
        bool depth, ycbcr;
    };
    // With depth off, the second conversion works on the raw depth as (d, 0, 0, 1); with YCbCr
    // off, the grey of the first one comes out as it is. The reference applies the same switches
    // stage by stage.
    for (const Switches s : {Switches{true, true}, Switches{true, false}, Switches{false, true}}) {
        SCOPED_TRACE(testing::Message() << "depth " << s.depth << " ycbcr " << s.ycbcr);
        const HostImage out =
            hostImage(spaces->run(*spaces->depthChain, {{"Depth", upload(depth, DataType::R32_FLOAT)}}, "YUV",
                                  {{"Depth", {{"enabled", s.depth}}}, {"DepthYCbCr", {{"enabled", s.ycbcr}}}}));
        const HostImage expectedDepth =
            IxaIspReference::rgbToYCbCr(IxaIspReference::depthToYCbCr(depthRead, {s.depth}), {s.ycbcr});
        EXPECT_LE(maxDifference(out, expectedDepth), 1e-5);
    }
}

TEST(ColorSpaceKernels, BuildOnTheDevelopmentPathAsInTheBuiltInText)
{
    const KernelSourceText source = builtInKernelSource();
    // The size includes the terminating zero, which must not become part of the string that is
    // searched.
    const std::string text(source.text, source.size - 1);
    std::shared_ptr<Handle> handle = createHandle(createDefaultFactory());
    for (const char* name : {"DepthToYCbCr", "RgbToYuv", "YuvToRgb", "RgbToYCbCr"}) {
        const BuiltInChain* chain = nullptr;
        for (const BuiltInChain& candidate : builtInChains()) {
            if (candidate.name == name) {
                chain = &candidate;
            }
        }
        ASSERT_NE(chain, nullptr) << name;
        // The cast gives null if the chain is not a single kernel algorithm, and getKernel() below
        // needs one.
        auto algorithm = std::dynamic_pointer_cast<KernelAlgorithm>(createBuiltInChain(*handle, *chain));
        ASSERT_NE(algorithm, nullptr) << name;
        const std::string block = algorithm->getKernel()->getSource("OpenCl");
        const size_t at = text.find(block);
        ASSERT_NE(at, std::string::npos) << name;
        // The kernel block must start the text or follow an empty line, so a match in the middle
        // of another block does not count.
        EXPECT_TRUE(at == 0 || text.compare(at - 2, 2, "\n\n") == 0) << name;
        // The helper functions a kernel uses are looked up one at a time, because they may stand
        // anywhere in the text and need not be next to the kernel.
        for (const Func& function : *algorithm->getKernel()->getFunctions()) {
            EXPECT_NE(text.find(function.impl->getSource("OpenCl")), std::string::npos) << name;
        }
    }
}

} // namespace
