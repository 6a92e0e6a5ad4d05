/*
 * Checks two stages that halve chroma in both directions against reference code on the host.
 * ChromaSubsample turns a two-channel float image into one of half the width and height; Subsample
 * keeps the format of an 8-bit planar buffer and puts the reduced U and V at the start of their
 * old planes. The tests make an input through UtilityPipes, run a stage by its name and read the
 * result back, with settings passed in a UtilityFrame under that name. Float results may differ by
 * 1e-6, bytes must match exactly, and unsupported input has to end in an exception.
 */
#include "ReferenceChromaSubsample.h"
#include "ReferenceSubsample.h"
#include "UtilityPipes.h"

#include "Exception.h"
#include "Image.h"
#include "ImageContext_OpenCl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

using namespace IxaIspTest;
using IxaIsp::Format;
namespace DataType = IxaIsp::DataType;

namespace {

class Subsampling : public ::testing::Test
{
protected:
    void SetUp() override
    {
        IXAISP_REQUIRE_OPENCL();
        pipes = utilityPipes();
    }
    UtilityPipes* pipes = nullptr;
};

// The generator is taken by reference, so successive calls continue one sequence and adding or
// moving a case changes the bytes of those after it. The distribution uses uint32_t because the
// standard does not allow it character types.
std::vector<uint8_t> randomBytes(std::mt19937& random, size_t count)
{
    std::uniform_int_distribution<uint32_t> byte(0, 255);
    std::vector<uint8_t> bytes(count);
    for (uint8_t& b : bytes) {
        b = static_cast<uint8_t>(byte(random));
    }
    return bytes;
}

struct Planes
{
    std::vector<uint8_t> y, u, v;
};

// The written parts of a 4:2:0 result: the Y plane and the first quarter of the U and V planes.
Planes writtenPlanes(const std::vector<uint8_t>& bytes, uint32_t width, uint32_t height)
{
    // For a 4 x 2 frame plane is 8 and quarter is 2: Y is bytes 0 to 7, U bytes 8 and 9, V bytes
    // 16 and 17. The rest of the chroma planes is left out of the comparison. Width and height
    // must be even, and the buffer must hold three full planes.
    const size_t plane = size_t(width) * height;
    const size_t quarter = plane / 4;
    Planes planes;
    planes.y.assign(bytes.begin(), bytes.begin() + plane);
    planes.u.assign(bytes.begin() + plane, bytes.begin() + plane + quarter);
    planes.v.assign(bytes.begin() + 2 * plane, bytes.begin() + 2 * plane + quarter);
    return planes;
}

TEST_F(Subsampling, ChromaSubsampleAveragesBlocksLikeItsReference)
{
    struct Case
    {
        uint32_t width, height;
    };
    std::mt19937 random(3127);
    // The sizes include a single block, 2 x 2, and a single column of blocks, 2 x 64, where no
    // neighbouring block exists to the side.
    for (const Case& c : std::vector<Case>{{4, 2}, {2, 2}, {8, 8}, {64, 32}, {2, 64}}) {
        const std::string what = std::to_string(c.width) + "x" + std::to_string(c.height);
        // Chroma centred on 0.5, and negative or above 1 where a filter overshot.
        IxaIspReference::Image uv = IxaIspReference::randomImage(c.width, c.height, 2, random(), -0.25, 1.25);
        // Passing the values through 32-bit floats lets the reference average the very numbers the
        // pipe receives, so the tolerance has to cover only the arithmetic.
        uv = IxaIspReference::Image::fromFloats(c.width, c.height, 2, uv.toFloats());
        auto out = pipes->run("ChromaSubsample", pipes->hostImage(uv));
        ASSERT_TRUE(out) << what;
        ASSERT_EQ(out->getFormat(), Format::packed2d(c.width / 2, c.height / 2, DataType::RG32_FLOAT)) << what;
        const IxaIspReference::Image expected = IxaIspReference::chromaSubsample(uv);
        const IxaIspReference::Image got = readFloats(*out);
        // Must stop the test on a mismatch, since the loop below indexes both arrays by the
        // expected size.
        ASSERT_EQ(got.values.size(), expected.values.size()) << what;
        for (size_t i = 0; i < expected.values.size(); ++i) {
            EXPECT_NEAR(got.values[i], expected.values[i], 1e-6) << what << " value " << i;
        }
    }
}

// The disabled cases show that the input is checked before the switch is looked at: an image the
// stage could simply hand on is still refused.
TEST_F(Subsampling, ChromaSubsampleRejectsOddSizesAndOtherChannelCountsEvenWhenDisabled)
{
    struct Case
    {
        uint32_t width, height, dataType;
        bool enabled;
    };
    // Apart from 1 x 1, which would halve to nothing, the cases go wrong in either one odd side,
    // the channel count or the sample type.
    const std::vector<Case> cases = {
        {5, 4, DataType::RG32_FLOAT, true},
        {4, 5, DataType::RG32_FLOAT, true},
        {5, 4, DataType::RG32_FLOAT, false},
        {4, 4, DataType::RGBA32_FLOAT, true},
        {4, 4, DataType::R32_FLOAT, false},
        {1, 1, DataType::RG32_FLOAT, true},
        // Integer samples, which the kernel cannot read as floats.
        {4, 4, DataType::RG16_UNSIGNED, true},
        {4, 4, DataType::RG8_SIGNED, true},
    };
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.width) + "x" + std::to_string(c.height) + " " +
                                 IxaIsp::dataTypeName(c.dataType) + (c.enabled ? "" : " disabled");
        const Format format = Format::packed2d(c.width, c.height, c.dataType);
        const std::vector<uint8_t> bytes(format.byteSize(), 0);
        UtilityFrame frame;
        frame.bools["ChromaSubsample"]["enabled"] = c.enabled;
        try {
            pipes->run("ChromaSubsample", pipes->hostImage(format, bytes.data()), frame);
            // Reached only when run returns normally. An exception of another type passes the
            // handler and GoogleTest reports it as a failure.
            ADD_FAILURE() << what << ": accepted";
        } catch (const IxaIsp::Exceptions::NotSupported& error) {
            EXPECT_STREQ(error.what(), "Not supported") << what;
        }
    }
}

TEST_F(Subsampling, ChromaSubsampleDisabledHandsTheFullSizeImageOn)
{
    auto input = pipes->hostImage(IxaIspReference::randomImage(6, 4, 2, 11));
    UtilityFrame frame;
    frame.bools["ChromaSubsample"]["enabled"] = false;
    // Compares the pointers: the disabled stage must return the same image object, not a copy with
    // equal content.
    EXPECT_EQ(pipes->run("ChromaSubsample", input, frame), input);
}

TEST_F(Subsampling, SubsampleRoundsEachBlocksMeanHalfUp)
{
    // A 4 x 2 frame of two blocks: U 1, 2, 2, 2 gives (7 + 2) >> 2 = 2 and 1, 1, 1, 2 gives
    // (5 + 2) >> 2 = 1; V 0, 0, 0, 2 gives 1 (one half, up) and 255 four times stays 255.
    const std::vector<uint8_t> y = {10, 20, 30, 40, 50, 60, 70, 80};
    // The planes are two rows of four samples, so the left block takes entries 0, 1, 4 and 5 and
    // the right block entries 2, 3, 6 and 7. For the left block of V that is 0, 0, 0, 2, giving (2
    // + 2) >> 2 = 1.
    const std::vector<uint8_t> u = {1, 2, 1, 1, 2, 2, 1, 2};
    const std::vector<uint8_t> v = {0, 0, 255, 255, 0, 2, 255, 255};
    std::vector<uint8_t> bytes = y;
    bytes.insert(bytes.end(), u.begin(), u.end());
    bytes.insert(bytes.end(), v.begin(), v.end());
    auto out =
        pipes->run("Subsample", pipes->deviceBuffer(Format::planar2d(4, 2, DataType::RGB8_UNSIGNED), bytes.data()));
    ASSERT_TRUE(out);
    const Planes planes = writtenPlanes(readSamples<uint8_t>(*out), 4, 2);
    EXPECT_EQ(planes.y, y);
    EXPECT_EQ(planes.u, (std::vector<uint8_t>{2, 1}));
    EXPECT_EQ(planes.v, (std::vector<uint8_t>{1, 255}));
}

TEST_F(Subsampling, SubsampleKeepsYAndMatchesItsReference)
{
    struct Case
    {
        uint32_t width, height;
    };
    std::mt19937 random(3128);
    // Rows of 8 and 15 blocks leave the work-group to the runtime; 96 blocks run as one group a row,
    // 1040 as five groups of 208.
    for (const Case& c : std::vector<Case>{{2, 2}, {16, 8}, {30, 6}, {64, 64}, {192, 4}, {2080, 2}}) {
        const std::string what = std::to_string(c.width) + "x" + std::to_string(c.height);
        const Format format = Format::planar2d(c.width, c.height, DataType::RGB8_UNSIGNED);
        const std::vector<uint8_t> bytes = randomBytes(random, format.byteSize());
        auto input = pipes->deviceBuffer(format, bytes.data());
        auto out = pipes->run("Subsample", input);
        ASSERT_TRUE(out) << what;
        // The result must be a new image, as the input has to keep its full chroma planes; the
        // last check of the loop compares them.
        EXPECT_NE(out, input) << what;
        EXPECT_EQ(out->getFormat(), format) << what;
        EXPECT_NE(out->getFlags() & IxaIsp::ImageContext_OpenCl::BufferFlag, 0u) << what;
        const Planes planes = writtenPlanes(readSamples<uint8_t>(*out), c.width, c.height);
        const IxaIspReference::Yuv420 expected = IxaIspReference::subsample420(bytes, c.width, c.height);
        EXPECT_EQ(planes.y, expected.y) << what;
        EXPECT_EQ(planes.u, expected.u) << what;
        EXPECT_EQ(planes.v, expected.v) << what;
        // The input is read, never written.
        EXPECT_EQ(readSamples<uint8_t>(*input), bytes) << what;
    }
}

TEST_F(Subsampling, SubsampleRejectsAnythingButAnEvenThreeChannelPlanarBuffer)
{
    struct Case
    {
        const char* what;
        std::shared_ptr<IxaIsp::Image> image;
    };
    const Format good = Format::planar2d(4, 4, DataType::RGB8_UNSIGNED);
    // Sized for the largest format below, four 8-bit channels at 4 x 4, or 64 bytes; the smaller
    // formats read just the front of it.
    const std::vector<uint8_t> bytes(4 * 4 * 4, 7);
    auto buffer = [&](const Format& format) { return pipes->deviceBuffer(format, bytes.data()); };
    // The images are made here, outside the try block, so a failure to create one cannot pass for
    // a refusal by the stage. The first case has the accepted format and is wrong only in where it
    // is held.
    const std::vector<Case> cases = {
        // This device has no three-channel image objects: an image held outside a buffer is a host one.
        {"host image", pipes->hostImage(good, bytes.data())},
        {"odd width", buffer(Format::planar2d(3, 4, DataType::RGB8_UNSIGNED))},
        {"odd height", buffer(Format::planar2d(4, 3, DataType::RGB8_UNSIGNED))},
        {"packed", buffer(Format::packed2d(4, 4, DataType::RGB8_UNSIGNED))},
        {"four channels", buffer(Format::planar2d(4, 4, DataType::RGBA8_UNSIGNED))},
        {"one channel", buffer(Format::packed2d(4, 4, DataType::R8_UNSIGNED))},
    };
    for (const Case& c : cases) {
        try {
            pipes->run("Subsample", c.image);
            ADD_FAILURE() << c.what << ": accepted";
        } catch (const IxaIsp::Exceptions::NotSupported& error) {
            EXPECT_STREQ(error.what(), "Not supported") << c.what;
        }
    }
}

// Size, layout and channel count are those of an accepted buffer and only the sample width
// differs. Any exception type will do here, unlike in the test above.
TEST_F(Subsampling, SubsampleHasNoKernelForSixteenBitSamples)
{
    const Format format = Format::planar2d(4, 4, DataType::RGB16_UNSIGNED);
    const std::vector<uint8_t> bytes(format.byteSize(), 3);
    EXPECT_ANY_THROW(pipes->run("Subsample", pipes->deviceBuffer(format, bytes.data())));
}

} // namespace
