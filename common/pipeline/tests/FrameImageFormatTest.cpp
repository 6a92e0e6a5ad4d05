/*
 * Checks how frame dimensions are translated into what OpenCL needs for an image: a channel order
 * and type, and the region and row pitch for a transfer. Both tests walk through a table, build
 * the dimensions from each row and compare the result with the row's expected values. The format
 * function may refuse a combination, so its return value is checked before the format is looked
 * at.
 */
#include "FrameImageFormat.h"
#include "Dimensions.h"

#include <gtest/gtest.h>

namespace {

// The first five fields are input, the rest is the expected outcome. Order and type are compared
// only in rows marked as known, so the zeros in the other rows mean nothing.
struct FormatCase
{
    int channels, sampleType, containerBits, bitDepth, unnormalized;
    bool known;
    cl_channel_order order;
    cl_channel_type type;
};

Dimensions dimensionsOf(const FormatCase& c)
{
    Dimensions d;
    d.width = d.height = 16;
    d.channels = c.channels;
    d.sampleType = c.sampleType;
    d.containerBits = c.containerBits;
    d.bitDepth = c.bitDepth;
    d.unnormalized = c.unnormalized;
    d.image = 1;
    return d;
}

} // namespace

TEST(FrameImageFormat, FollowsChannelCountSampleTypeWidthAndNormalization)
{
    constexpr int U = Dimensions::UInt, I = Dimensions::Int, F = Dimensions::Float;
    // The container width picks the type: ten bits in 16 still give CL_UNORM_INT16. Depth matters
    // for unsigned 32-bit containers, where normalized ten-bit samples become packed RGB while
    // 16-bit ones become CL_UNSIGNED_INT32. Signed ten bits in 32 stay CL_SIGNED_INT32. An
    // unnormalized value of 2 does not count as true and matches nothing.
    const FormatCase cases[] = {
        // channels, sample, container, depth, unnormalized -> known, order, type
        {1, U, 8, 8, 0, true, CL_R, CL_UNORM_INT8},
        {1, U, 8, 8, 1, true, CL_R, CL_UNSIGNED_INT8},
        {2, U, 16, 10, 0, true, CL_RG, CL_UNORM_INT16},
        {4, U, 16, 12, 1, true, CL_RGBA, CL_UNSIGNED_INT16},
        {4, U, 32, 16, 0, true, CL_RGBA, CL_UNSIGNED_INT32},
        {1, U, 32, 10, 1, true, CL_R, CL_UNSIGNED_INT32},
        // Ten bits in 32: packed RGB, also for the three-channel frames no other row covers.
        {4, U, 32, 10, 0, true, CL_RGB, CL_UNORM_INT_101010},
        {3, U, 32, 10, 0, true, CL_RGB, CL_UNORM_INT_101010},
        {1, I, 8, 8, 0, true, CL_R, CL_SNORM_INT8},
        {1, I, 8, 8, 1, true, CL_R, CL_SIGNED_INT8},
        {2, I, 16, 16, 0, true, CL_RG, CL_SNORM_INT16},
        {2, I, 16, 16, 1, true, CL_RG, CL_SIGNED_INT16},
        {4, I, 32, 10, 0, true, CL_RGBA, CL_SIGNED_INT32},
        {4, I, 32, 32, 1, true, CL_RGBA, CL_SIGNED_INT32},
        {4, F, 16, 16, 0, true, CL_RGBA, CL_HALF_FLOAT},
        {1, F, 16, 16, 1, true, CL_R, CL_HALF_FLOAT},
        {4, F, 32, 32, 1, true, CL_RGBA, CL_FLOAT},
        // Nothing the table names.
        {3, U, 16, 10, 0, false, 0, 0},
        {4, U, 24, 10, 0, false, 0, 0},
        {4, F, 8, 8, 0, false, 0, 0},
        {4, U, 16, 10, 2, false, 0, 0},
        {3, U, 32, 10, 2, false, 0, 0},
        {4, 7, 16, 10, 0, false, 0, 0},
    };
    for (const FormatCase& c : cases) {
        cl_image_format format{};
        const bool known = frameImageFormat(dimensionsOf(c), format);
        const std::string what = std::to_string(c.channels) + " channels, type " + std::to_string(c.sampleType) + ", " +
                                 std::to_string(c.containerBits) + "/" + std::to_string(c.bitDepth) +
                                 " bits, unnormalized " + std::to_string(c.unnormalized);
        // Ends the test at the first wrong answer, so a format that was never filled in is not
        // compared.
        ASSERT_EQ(known, c.known) << what;
        if (known) {
            EXPECT_EQ(format.image_channel_order, c.order) << what;
            EXPECT_EQ(format.image_channel_data_type, c.type) << what;
        }
    }
}

TEST(FrameImageFormat, RegionCoversTheWholeFrameAndRowPitchItsPackedChannels)
{
    struct RegionCase
    {
        int width, height, channels, containerBits, layout;
        size_t regionWidth, regionHeight, rowPitch;
    };
    constexpr int P = Dimensions::Packed, L = Dimensions::Planar;
    // A packed row counts all channels: 8 pixels of 4 channels and 1 byte give 32. A planar row
    // counts one, so 6 pixels of 2 bytes give 12 despite three channels. Zero channels count as
    // one, giving 5. Width 0 and height -1 are raised to 1, and two 16-bit channels then make a
    // pitch of 4.
    const RegionCase cases[] = {
        // width, height, channels, container, layout -> region width, height, row pitch
        {8, 4, 4, 8, P, 8, 4, 32}, {8, 4, 4, 32, P, 8, 4, 128}, {6, 2, 3, 16, L, 6, 2, 12},
        {5, 3, 0, 8, P, 5, 3, 5},  {0, -1, 2, 16, P, 1, 1, 4},
    };
    for (const RegionCase& c : cases) {
        Dimensions d;
        d.width = c.width;
        d.height = c.height;
        d.channels = c.channels;
        d.containerBits = c.containerBits;
        d.layout = c.layout;
        d.image = 1;
        const FrameImageRegion image = frameImageRegion(d);
        EXPECT_EQ(image.region[0], c.regionWidth) << c.width << "x" << c.height;
        EXPECT_EQ(image.region[1], c.regionHeight) << c.width << "x" << c.height;
        // OpenCL requires a depth of 1 in the region of a two-dimensional image.
        EXPECT_EQ(image.region[2], 1u);
        EXPECT_EQ(image.rowPitch, c.rowPitch) << c.width << "x" << c.height << " channels " << c.channels;
    }
}
