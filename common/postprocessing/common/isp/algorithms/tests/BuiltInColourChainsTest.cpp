// The fused colour chains of the full-quality and RGB modes, run from the library's built-in
// program as the chain table sets them up, against their members' references chained in order:
// the luma/chroma split behind the colour matrix or the tone curve, the join with the HSV
// adjustment, and the way back from HSV to the output.
#include "BuiltInChains.h"
#include "BuiltInKernelSource.h"
#include "BuiltInKernelText.h"
#include "DeviceFrames.h"
#include "ReferenceColorMatrix.h"
#include "ReferenceGamma.h"
#include "ReferenceHsvToRgb.h"
#include "ReferenceHueSaturationValue.h"
#include "ReferenceMask.h"
#include "ReferenceRgbToHsv.h"
#include "ReferenceRgbToYCbCr.h"
#include "ReferenceRgbToYuv.h"
#include "ReferenceYuvToRgb.h"

#include "Format.h"
#include "OpenClTestHandle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>

using namespace IxaIsp;
using namespace IxaIspTest;

namespace {

// A rising curve of `width` texels in each of three rows, bent differently per row.
HostImage curve(uint32_t width, double exponent)
{
    // With width 1024 and exponent 0.45 the rows use the exponents 0.45, 0.55 and 0.65. Each row
    // runs from 0 to 1, and texel 512 of the first is about 0.732. The width must be at least 2,
    // as width - 1 is the divisor.
    HostImage lookup(width, 3, 1);
    for (uint32_t y = 0; y < 3; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            lookup.at(x, y, 0) = double(float(std::pow(double(x) / double(width - 1), exponent + 0.1 * y)));
        }
    }
    return lookup;
}

// Takes each value through float, so a reference computing in double starts from the same numbers
// as a 32-bit float image on the device.
HostImage rounded(HostImage image)
{
    for (double& value : image.values) {
        value = double(float(value));
    }
    return image;
}

// The first `channels` of an image, as a device image of that many channels holds them.
HostImage firstChannels(const HostImage& image, uint32_t channels)
{
    HostImage out(image.width, image.height, channels);
    for (uint32_t y = 0; y < image.height; ++y) {
        for (uint32_t x = 0; x < image.width; ++x) {
            for (uint32_t c = 0; c < channels; ++c) {
                // Channels the source does not have are filled with 0.
                out.at(x, y, c) = c < image.channels ? image.at(x, y, c) : 0.0;
            }
        }
    }
    return out;
}

// Opens one device and creates the chains once for the whole suite; the tests then differ only in
// the images and values they pass to run(). Device and chains are static because gtest makes a new
// fixture object for each test.
class BuiltInColourChains : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Without a platform the device stays null and the map empty; the check in SetUp() then
        // deals with each test.
        if (!hasOpenClPlatform()) {
            return;
        }
        device = std::make_unique<OpenClTestHandle>();
        const KernelSourceText source = builtInKernelSource();
        device->context->setPrecompiledSource(source.text, source.size);
        device->open();
        // Picks the chains by name from the library's own table. A name that is no longer in the
        // table leaves a gap in the map, which the count in SetUp() reports.
        for (const BuiltInChain& chain : builtInChains()) {
            for (const char* name : {"CcmGammaRgbToYuv", "GammaRgbToYuv", "InverseGamma", "YuvToRgbHsv",
                                     "YuvToRgbHsvRgb", "HsvToRgbMask", "HsvToRgbRgb"}) {
                if (chain.name == name) {
                    chains[chain.name] = createBuiltInChain(*device->handle, chain);
                }
            }
        }
    }

    static void TearDownTestSuite()
    {
        // Waits for queued work before anything it may use is released. The chains go next, while
        // the handle that created them still exists.
        if (device) {
            clFinish(device->context->getQueue(-1)());
        }
        chains.clear();
        device.reset();
    }

    void SetUp() override
    {
        IXAISP_REQUIRE_OPENCL();
        ASSERT_EQ(chains.size(), 7u);
        // Nothing was compiled beside the built-in program.
        ASSERT_EQ(device->context->getSources().size(), 1u);
    }

    Handle& handle() { return *device->handle; }

    // Runs one frame through a chain and returns its output images by name. at() throws for a
    // chain that was not created, where operator[] would insert a null pointer and go on.
    std::map<std::string, std::shared_ptr<Image>>
    run(const std::string& chain, const std::vector<std::pair<std::string, std::shared_ptr<Image>>>& inputs,
        const FrameValues& values)
    {
        return processFrame(handle(), *chains.at(chain), inputs, values);
    }

    static std::unique_ptr<OpenClTestHandle> device;
    static std::map<std::string, std::shared_ptr<Algorithm>> chains;
};

std::unique_ptr<OpenClTestHandle> BuiltInColourChains::device;
std::map<std::string, std::shared_ptr<Algorithm>> BuiltInColourChains::chains;

TEST_F(BuiltInColourChains, SplitsBehindTheColourMatrixAndTheToneCurveLikeTheReferences)
{
    // The range goes past both ends of 0..1, so values outside the span of the tone curve are
    // covered as well.
    const HostImage rgb = rounded(randomImage(37, 21, 501, -0.05, 1.1));
    IxaIspReference::ColorMatrixSettings matrix;
    // The reference gets the double value of the same float that the chain is given, as 1.3 and
    // 1.3f differ. Entries set on neither side keep their defaults, so the defaults have to agree
    // too.
    matrix.matrix[0][0] = double(1.3f);
    matrix.matrix[0][1] = double(-0.3f);
    matrix.matrix[2][1] = double(-0.2f);
    matrix.matrix[2][2] = double(1.2f);
    matrix.wbGainR = double(1.6f);
    matrix.wbGainB = double(1.2f);
    matrix.recoveryStrength = double(0.7f);
    const IxaIspReference::GammaSettings tone{curve(1024, 0.45), true};
    const std::shared_ptr<Image> lookup = libraryImage(handle(), tone.lookup, DataType::R32_FLOAT);

    const FrameValues ccm = {
        {"ColorMatrix",
         {{"matrix00", 1.3f},
          {"matrix01", -0.3f},
          {"matrix21", -0.2f},
          {"matrix22", 1.2f},
          {"wbGainR", 1.6f},
          {"wbGainB", 1.2f},
          {"recoveryStrength", 0.7f}}},
        {"Gamma", {{"lookup", lookup}}},
    };
    // One call must equal three references in a row: colour matrix, then tone curve, then split.
    auto split = run("CcmGammaRgbToYuv", {{"RGB", libraryImage(handle(), rgb, DataType::RGBA32_FLOAT)}}, ccm);
    IxaIspReference::RgbToYuvResult expected =
        IxaIspReference::rgbToYuv(IxaIspReference::gamma(IxaIspReference::colorMatrix(rgb, matrix), tone));
    // operator[] gives a null pointer for an output the chain did not hand out, so the test stops
    // here rather than reading a missing image.
    ASSERT_TRUE(split["Y"] && split["UV"]);
    // The luma image has one channel and the chroma image two, so the reference is cut to the same
    // count before comparing.
    EXPECT_LE(maxDifference(hostImage(split["Y"]), firstChannels(expected.y, 1), 1), 1e-4);
    EXPECT_LE(maxDifference(hostImage(split["UV"]), firstChannels(expected.uv, 2), 2), 1e-4);

    // The tone curve alone ahead of the split, on and switched off.
    for (const bool enabled : {true, false}) {
        SCOPED_TRACE(enabled ? "tone curve on" : "tone curve off");
        auto toned = run("GammaRgbToYuv", {{"RGB", libraryImage(handle(), rgb, DataType::RGBA32_FLOAT)}},
                         {{"Gamma", {{"lookup", lookup}, {"enabled", enabled}}}});
        // The reference takes the same switch, so with the curve off the split must see the input
        // colours as they are.
        expected = IxaIspReference::rgbToYuv(IxaIspReference::gamma(rgb, {tone.lookup, enabled}));
        ASSERT_TRUE(toned["Y"] && toned["UV"]);
        EXPECT_LE(maxDifference(hostImage(toned["Y"]), firstChannels(expected.y, 1), 1), 1e-4);
        EXPECT_LE(maxDifference(hostImage(toned["UV"]), firstChannels(expected.uv, 2), 2), 1e-4);
    }

    // The inverse curve is the same function under its own instance name.
    const IxaIspReference::GammaSettings inverse{curve(256, 2.2), true};
    // Settings are looked up by instance name, hence the key InverseGamma and not Gamma.
    auto back = run("InverseGamma", {{"RGB", libraryImage(handle(), rgb, DataType::RGBA32_FLOAT)}},
                    {{"InverseGamma", {{"lookup", libraryImage(handle(), inverse.lookup, DataType::R32_FLOAT)}}}});
    ASSERT_TRUE(back["RGB"]);
    EXPECT_LE(maxDifference(hostImage(back["RGB"]), IxaIspReference::gamma(rgb, inverse)), 1e-4);
}

TEST_F(BuiltInColourChains, JoinsSubsampledChromaAndAdjustsHsvLikeTheReferences)
{
    const HostImage y = rounded(randomImage(30, 18, 502));
    // Half the luma size on each side, 15 x 9 for 30 x 18, so the join has to bring the chroma up
    // to full size.
    const HostImage uv = rounded(randomImage(15, 9, 503, 0.2, 0.8));
    // 35 is exact as a float and needs no cast, unlike 0.8 and 1.1.
    const IxaIspReference::HueSaturationValueSettings adjust{35.0, double(0.8f), double(1.1f)};
    const FrameValues values = {
        {"HueSaturationValue", {{"hue", 35.0f}, {"saturation", 0.8f}, {"value", 1.1f}}},
    };
    const HostImage expected = IxaIspReference::hueSaturationValue(
        IxaIspReference::rgbToHsv(IxaIspReference::yuvToRgbSubsampled(y, uv)), adjust);
    // Both chains get the same inputs and must give the same HSV image, so one expected result
    // serves both.
    for (const char* chain : {"YuvToRgbHsv", "YuvToRgbHsvRgb"}) {
        SCOPED_TRACE(chain);
        auto joined = run(chain,
                          {{"Y", libraryImage(handle(), y, DataType::R32_FLOAT)},
                           {"UV", libraryImage(handle(), uv, DataType::RG32_FLOAT)}},
                          values);
        ASSERT_TRUE(joined["HSV"]);
        // Hue also wraps around: 359.99 and 0.01 are far apart as numbers but name nearly the same
        // colour.
        const HostImage hsv = hostImage(joined["HSV"]);
        // Hue is in degrees and steep where saturation is low; compared as the colour it names.
        EXPECT_LE(maxDifference(IxaIspReference::hsvToRgb(hsv), IxaIspReference::hsvToRgb(expected)), 1e-4);
    }
}

TEST_F(BuiltInColourChains, WayBackFromHsvMasksAndConvertsLikeTheReferences)
{
    // Made from random RGB, so hue, saturation and value belong together as they would in a real
    // frame.
    const HostImage hsv = rounded(IxaIspReference::rgbToHsv(randomImage(28, 20, 504)));
    const IxaIspReference::MaskSettings circle{double(0.4f), double(0.55f), double(0.35f)};
    for (const bool ycbcr : {false, true}) {
        SCOPED_TRACE(ycbcr ? "YCbCr on" : "YCbCr off");
        const FrameValues values = {
            {"Mask", {{"centerX", 0.4f}, {"centerY", 0.55f}, {"radius", 0.35f}}},
            {"RgbToYCbCr", {{"enabled", ycbcr}}},
        };
        const HostImage rgb = IxaIspReference::hsvToRgb(hsv);
        // The mask comes before the YCbCr step, as in the nested references below. The other order
        // would mask converted values.
        auto masked = run("HsvToRgbMask", {{"HSV", libraryImage(handle(), hsv, DataType::RGBA32_FLOAT)}}, values);
        ASSERT_TRUE(masked["output"]);
        EXPECT_LE(maxDifference(hostImage(masked["output"]),
                                IxaIspReference::rgbToYCbCr(IxaIspReference::mask(rgb, circle), {ycbcr})),
                  1e-5);
        // The frame still carries the Mask values, but the expected result has no mask: settings
        // for an algorithm that is not in the chain must have no effect.
        auto plain = run("HsvToRgbRgb", {{"HSV", libraryImage(handle(), hsv, DataType::RGBA32_FLOAT)}}, values);
        ASSERT_TRUE(plain["output"]);
        EXPECT_LE(maxDifference(hostImage(plain["output"]), IxaIspReference::rgbToYCbCr(rgb, {ycbcr})), 1e-5);
    }
}

} // namespace
