/*
 * Checks two algorithms on the OpenCL device: one unfolds four-channel cells into a one-channel
 * mosaic twice as wide and high, the other swaps the two bytes of 16-bit samples. Inputs are
 * worked values or random samples from fixed seeds, and results are read back and compared
 * exactly, since both operations only move data. Switches reach an algorithm through a
 * UtilityFrame, keyed by algorithm name and then by setting. Other tests pin down the cases where
 * nothing may happen: a switched-off algorithm hands on the very same image, and a refused input
 * raises an exception.
 */
#include "ReferenceEndiannessConversion.h"
#include "ReferenceSeparateComponents.h"
#include "UtilityPipes.h"

#include "Exception.h"
#include "Image.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace IxaIspTest;
using IxaIsp::Format;
namespace DataType = IxaIsp::DataType;

namespace {

// Fetches the shared pipes before each test, after the check for OpenCL. The pointer is only
// borrowed: the fixture never frees it.
class BayerPlanes : public ::testing::Test
{
protected:
    void SetUp() override
    {
        IXAISP_REQUIRE_OPENCL();
        pipes = utilityPipes();
    }
    UtilityPipes* pipes = nullptr;
};

// The generator is taken by reference, so successive calls continue one sequence instead of
// repeating it, and a fixed seed in the caller gives the same samples on every run. Both 0 and
// 65535 can occur.
std::vector<uint16_t> randomSamples(std::mt19937& random, size_t count)
{
    std::uniform_int_distribution<uint32_t> sample(0, 0xffff);
    std::vector<uint16_t> samples(count);
    for (uint16_t& s : samples) {
        s = static_cast<uint16_t>(sample(random));
    }
    return samples;
}

TEST_F(BayerPlanes, SeparateComponentsUnfoldsTheWorkedCellIntoGreenBlueOverRedGreen)
{
    // Cell R, G, G, B = 0.1, 0.2, 0.3, 0.4: the upper row takes the cell's second row.
    IxaIspReference::Image cell(1, 1, 4);
    // Float literals, so the values pass through a 32-bit float image unchanged and can be
    // compared for equality.
    cell.values = {0.1f, 0.2f, 0.3f, 0.4f};
    auto out = pipes->run("SeparateComponents", pipes->hostImage(cell));
    ASSERT_TRUE(out);
    EXPECT_EQ(out->getFormat(), Format::packed2d(2, 2, DataType::R32_FLOAT));
    // Read row by row: channels 2 and 3 form the upper row, channels 0 and 1 the lower one.
    EXPECT_EQ(readSamples<float>(*out), (std::vector<float>{0.3f, 0.4f, 0.1f, 0.2f}));
}

TEST_F(BayerPlanes, SeparateComponentsMatchesItsReferenceInTheInputsDataType)
{
    struct Case
    {
        uint32_t width, height, dataType, mosaicType;
    };
    // Odd sizes and a single column stand beside the even ones, and each mosaic type is the
    // one-channel form of its input type.
    const std::vector<Case> cases = {
        {8, 8, DataType::RGBA32_FLOAT, DataType::R32_FLOAT},
        {17, 5, DataType::RGBA32_FLOAT, DataType::R32_FLOAT},
        {1, 31, DataType::RGBA16_UNORM, DataType::R16_UNORM},
        {64, 48, DataType::RGBA16_UNORM, DataType::R16_UNORM},
        // The full-quality pipes' frame size.
        {960, 540, DataType::RGBA16_UNORM, DataType::R16_UNORM},
    };
    std::mt19937 random(3116);
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.width) + "x" + std::to_string(c.height);
        IxaIspReference::Image cells(c.width, c.height, 4);
        std::shared_ptr<IxaIsp::Image> input;
        if (c.dataType == DataType::RGBA32_FLOAT) {
            // The random values are passed through float first, so the reference starts from
            // exactly what the device image holds; otherwise the equality check below could fail
            // on rounding alone.
            cells = IxaIspReference::randomImage(c.width, c.height, 4, random());
            cells = IxaIspReference::Image::fromFloats(c.width, c.height, 4, cells.toFloats());
            input = pipes->hostImage(cells);
        } else {
            const std::vector<uint16_t> samples = randomSamples(random, size_t(c.width) * c.height * 4);
            // The reference works on the raw 0..65535 numbers, not on normalised ones, so its
            // result can be compared directly with the samples read back.
            cells.values.assign(samples.begin(), samples.end());
            input = pipes->hostImage(Format::packed2d(c.width, c.height, c.dataType), samples.data());
        }
        auto out = pipes->run("SeparateComponents", input);
        ASSERT_TRUE(out) << what;
        // Both sides double, so 17 x 5 cells become a 34 x 10 mosaic.
        ASSERT_EQ(out->getFormat(), Format::packed2d(2 * c.width, 2 * c.height, c.mosaicType)) << what;
        const IxaIspReference::Image expected = IxaIspReference::separateComponents(cells);
        // A copy of samples: exact in either data type.
        if (c.dataType == DataType::RGBA32_FLOAT) {
            EXPECT_EQ(readFloats(*out).values, expected.values) << what;
        } else {
            const std::vector<uint16_t> mosaic = readSamples<uint16_t>(*out);
            EXPECT_EQ(std::vector<double>(mosaic.begin(), mosaic.end()), expected.values) << what;
        }
    }
}

TEST_F(BayerPlanes, SeparateComponentsRejectsIntegerSamplesAndOtherChannelCounts)
{
    // Each type is wrong in one respect: the first two have four channels but integer samples, the
    // last two have an accepted kind of sample but one or two channels.
    for (uint32_t type :
         {DataType::RGBA16_UNSIGNED, DataType::RGBA8_SIGNED, DataType::R32_FLOAT, DataType::RG16_UNORM}) {
        const Format format = Format::packed2d(2, 2, type);
        const std::vector<uint8_t> bytes(format.byteSize(), 0);
        EXPECT_THROW(pipes->run("SeparateComponents", pipes->hostImage(format, bytes.data())),
                     IxaIsp::Exceptions::NotSupported)
            << IxaIsp::dataTypeName(type);
    }
}

TEST_F(BayerPlanes, SeparateComponentsDisabledHandsTheCellsOn)
{
    const IxaIspReference::Image cells = IxaIspReference::randomImage(4, 3, 4, 7);
    auto input = pipes->hostImage(cells);
    UtilityFrame frame;
    frame.bools["SeparateComponents"]["enabled"] = false;
    // Compares the pointers: the input image itself must come out, not a copy of it.
    EXPECT_EQ(pipes->run("SeparateComponents", input, frame), input);
}

TEST_F(BayerPlanes, EndiannessConversionSwapsEverySampleAndTwiceRestoresIt)
{
    struct Case
    {
        const char* what;
        Format format;
    };
    const std::vector<Case> cases = {
        {"one sample", Format::packed2d(1, 1, DataType::R16_UNSIGNED)},
        {"three channels packed, work width 300", Format::packed2d(100, 7, DataType::RGB16_UNSIGNED)},
        {"four channels", Format::packed2d(17, 9, DataType::RGBA16_UNORM)},
        {"planar", Format::planar2d(12, 5, DataType::RGB16_UNSIGNED)},
    };
    std::mt19937 random(3117);
    for (const Case& c : cases) {
        // Two bytes a sample, so the count covers every channel and plane of the format.
        std::vector<uint16_t> samples = randomSamples(random, c.format.byteSize() / 2);
        // A known first sample allows a check that does not depend on the reference: 0x1234 must
        // become 0x3412.
        samples[0] = 0x1234;
        auto image = pipes->deviceBuffer(c.format, samples.data());
        UtilityFrame on;
        on.bools["EndiannessConversion"]["enabled"] = true;
        auto pipe = pipes->make("EndiannessConversion");
        auto once = pipes->run(*pipe, image, on);
        ASSERT_TRUE(once) << c.what;
        EXPECT_EQ(once->getFormat(), c.format) << c.what;
        // Read before the image goes back into the pipe, so the check holds even if the second
        // pass writes into the same buffer.
        const std::vector<uint16_t> swapped = readSamples<uint16_t>(*once);
        EXPECT_EQ(swapped[0], 0x3412) << c.what;
        EXPECT_EQ(swapped, IxaIspReference::swapBytes16(samples)) << c.what;
        auto twice = pipes->run(*pipe, once, on);
        ASSERT_TRUE(twice) << c.what;
        EXPECT_EQ(readSamples<uint16_t>(*twice), samples) << c.what;
    }
}

TEST_F(BayerPlanes, EndiannessConversionStaysOffUnlessTheFrameEnablesIt)
{
    std::mt19937 random(3118);
    const Format format = Format::packed2d(8, 8, DataType::R16_UNSIGNED);
    const std::vector<uint16_t> samples = randomSamples(random, 64);
    auto pipe = pipes->make("EndiannessConversion");
    struct Case
    {
        const char* what;
        UtilityFrame frame;
    };
    UtilityFrame off;
    off.bools["EndiannessConversion"]["enabled"] = false;
    // Settings for this algorithm that leave the switch out must count as off too.
    UtilityFrame unrelated;
    unrelated.floats["EndiannessConversion"]["gain"] = 2.0f;
    UtilityFrame on;
    on.bools["EndiannessConversion"]["enabled"] = true;
    // The frame after an enabled one starts from the default again.
    for (const Case& c : std::vector<Case>{{"no settings", {}}, {"off", off}, {"after on", {}}, {"unset", unrelated}}) {
        // An enabled frame goes through the shared pipe first, on an image of its own, so a switch
        // that outlived its frame would show up in the frame below.
        if (std::string(c.what) == "after on") {
            pipes->run(*pipe, pipes->deviceBuffer(format, samples.data()), on);
        }
        auto image = pipes->deviceBuffer(format, samples.data());
        auto out = pipes->run(*pipe, image, c.frame);
        // The same image object must come out, and its content is checked as well because a swap
        // in place would keep the pointer.
        EXPECT_EQ(out, image) << c.what;
        EXPECT_EQ(readSamples<uint16_t>(*image), samples) << c.what;
    }
}

TEST_F(BayerPlanes, EndiannessConversionRejectsImagesThatAreNotBuffersAndLeavesThemUnchanged)
{
    // No sample reads the same with its bytes swapped (0x00ff becomes 0xff00), so even a partial
    // swap would be noticed at the end of the loop.
    const std::vector<uint16_t> samples = {0x1234, 0xabcd, 0x00ff, 0xff00};
    const Format format = Format::packed2d(2, 2, DataType::R16_UNSIGNED);
    UtilityFrame on;
    on.bools["EndiannessConversion"]["enabled"] = true;
    struct Case
    {
        const char* what;
        std::shared_ptr<IxaIsp::Image> image;
    };
    const std::vector<Case> cases = {
        {"OpenCL image object", pipes->handle().getContext("OpenCl")->createImage(format, samples.data(), 0)},
        {"host image", pipes->hostImage(format, samples.data())},
    };
    for (const Case& c : cases) {
        // Written out instead of EXPECT_THROW because the message is checked too. An exception of
        // another type is not caught here and fails the test.
        try {
            pipes->run("EndiannessConversion", c.image, on);
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const IxaIsp::Exceptions::NotSupported& error) {
            EXPECT_STREQ(error.what(), "Only buffers are supported for endianness conversion") << c.what;
        }
        // Reached whether the image was refused or accepted, so both outcomes are checked for
        // changed samples.
        EXPECT_EQ(readSamples<uint16_t>(*c.image), samples) << c.what;
    }
}

TEST_F(BayerPlanes, EndiannessConversionHasNoKernelForEightOrThirtyTwoBitSamples)
{
    UtilityFrame on;
    on.bools["EndiannessConversion"]["enabled"] = true;
    for (uint32_t type : {DataType::R8_UNSIGNED, DataType::R32_UNSIGNED}) {
        const Format format = Format::packed2d(4, 4, type);
        const std::vector<uint8_t> bytes(format.byteSize(), 0x12);
        auto image = pipes->deviceBuffer(format, bytes.data());
        // Any exception will do: the test pins down the refusal, not its type.
        EXPECT_ANY_THROW(pipes->run("EndiannessConversion", image, on)) << IxaIsp::dataTypeName(type);
        // Reading bytes, whatever the data type, lets one comparison serve both sample sizes.
        EXPECT_EQ(readSamples<uint8_t>(*image), bytes) << IxaIsp::dataTypeName(type);
    }
}

} // namespace
