/*
 * Checks how the pipeline's Dimensions translate into the ISP library's Format. A table of factory
 * keys goes through DimensionsFactory::get and a small tweak, then dataTypeOf and formatOf, and
 * the resulting type, layout, size and byte count are compared. Two more tests start from a good
 * Dimensions and spoil it: an odd layout code still returns a format, though an invalid one, while
 * a missing data type or a negative size throws.
 */
#include "IspAdapterContext.h"

#include "DimensionsFactory.h"
#include "Exception.h"
#include "Format.h"

#include <gtest/gtest.h>
#include <string>

namespace {

using IxaIsp::DataLayout::Packed;
using IxaIsp::DataLayout::Planar;
namespace DataType = IxaIsp::DataType;

void asMade(Dimensions&) {}
// Changes the container only; the depth of 10 comes from the factory key. An image then counts as
// RGB101010_UNORM, a buffer as R32_UNSIGNED.
void tenBitsInAWord(Dimensions& d)
{
    d.containerBits = 32;
}
// Turns the RGBA8_UNORM that the same factory key gives otherwise into RGBA8_UNSIGNED.
void unnormalised(Dimensions& d)
{
    d.unnormalized = 1;
}

// The four integers are the arguments of DimensionsFactory::get in its order, tweak runs on the
// result, and the last four fields are what the format must say.
struct Case
{
    const char* what;
    int layoutKind;
    int sizeClass;
    int sampleKind;
    int bitDepth;
    void (*tweak)(Dimensions&);
    uint32_t dataType;
    uint32_t layout;
    uint32_t width;
    uint32_t height;
};

// Over a 64 x 32 sensor with 12-bit raw data.
const Case cases[] = {
    {"solid colour seed", 1, 1, 0, 8, asMade, DataType::RGB8_UNSIGNED, Planar, 2, 2},
    {"four-channel Bayer buffer", 2, 1, 0, 0, asMade, DataType::RGBA16_UNSIGNED, Planar, 32, 16},
    {"three-channel Bayer at half size", 3, 2, 0, 0, asMade, DataType::RGB16_UNSIGNED, Planar, 16, 8},
    {"packed float RGB", 4, 4, 3, 8, asMade, DataType::RGB32_FLOAT, Packed, 1920, 1080},
    {"packed RGBA image", 5, 1, 0, 8, asMade, DataType::RGBA8_UNORM, Packed, 64, 32},
    {"packed half-float image", 5, 3, 4, 16, asMade, DataType::RGBA16_FLOAT, Packed, 16, 8},
    {"unnormalised RGBA image", 5, 1, 0, 8, unnormalised, DataType::RGBA8_UNSIGNED, Packed, 64, 32},
    {"signed RGBA image", 5, 1, 1, 8, asMade, DataType::RGBA8_SNORM, Packed, 64, 32},
    {"planar YUV", 6, 1, 0, 8, asMade, DataType::RGB8_UNSIGNED, Planar, 64, 32},
    {"planar YUV 4:2:0", 7, 1, 0, 10, asMade, DataType::RGB16_UNSIGNED, Planar, 64, 32},
    {"one-channel raw buffer", 8, 1, 0, 0, asMade, DataType::R16_UNSIGNED, Planar, 64, 32},
    {"one-channel image", 9, 1, 0, 8, asMade, DataType::R8_UNORM, Packed, 64, 32},
    {"one-channel signed buffer", 10, 1, 1, 16, asMade, DataType::R16_SIGNED, Packed, 64, 32},
    {"three 10-bit channels in a word, image", 9, 1, 0, 10, tenBitsInAWord, DataType::RGB101010_UNORM, Packed, 64, 32},
    {"one 32-bit channel, buffer", 10, 1, 0, 10, tenBitsInAWord, DataType::R32_UNSIGNED, Packed, 64, 32},
};

TEST(FrameFormat, FramesOfTheFactoryAreDescribedByTheirLibraryFormat)
{
    DimensionsFactory factory(64, 32, 12);
    for (const Case& c : cases) {
        Dimensions dimensions = factory.get(c.layoutKind, c.sizeClass, c.sampleKind, c.bitDepth);
        c.tweak(dimensions);
        // Checked before formatOf, and by name, so that a wrong type is reported on its own in
        // readable form.
        EXPECT_EQ(IxaIsp::dataTypeName(dataTypeOf(dimensions)), IxaIsp::dataTypeName(c.dataType)) << c.what;
        const IxaIsp::Format format = formatOf(dimensions);
        EXPECT_EQ(format.dataType(), c.dataType) << c.what;
        EXPECT_EQ(format.dataLayoutField(), c.layout) << c.what;
        EXPECT_EQ(format.width(), c.width) << c.what;
        EXPECT_EQ(format.height(), c.height) << c.what;
        EXPECT_EQ(format.depth(), 1u) << c.what;
        EXPECT_EQ(format.dimensionsField(), 0u) << c.what;
        EXPECT_EQ(format.explicitStride(1), 0u) << c.what;
        EXPECT_TRUE(format.isValid()) << c.what;
        // Rows are stored without padding, as no stride is given. The 10-bit word image counts as
        // one 32-bit channel: 64 * 32 * 1 * 32 / 8 = 8192 bytes.
        EXPECT_EQ(format.byteSize(), uint64_t(dimensions.width) * uint64_t(dimensions.height) *
                                         uint64_t(dimensions.channels) * uint64_t(dimensions.containerBits) / 8u)
            << c.what;
    }
}

TEST(FrameFormat, LayoutCodesOutsideTheKnownOnesGiveAnUnknownLayout)
{
    DimensionsFactory factory(64, 32, 12);
    Dimensions dimensions = factory.get(8, 1, 0, 0);
    // Codes above and below the known range must not throw. The caller learns of them only through
    // the Unknown layout and isValid().
    for (const int32_t code : {9, -1, 100}) {
        dimensions.layout = code;
        EXPECT_EQ(formatOf(dimensions).dataLayoutField(), IxaIsp::DataLayout::Unknown) << code;
        EXPECT_FALSE(formatOf(dimensions).isValid()) << code;
    }
}

TEST(FrameFormat, FramesWithoutALibraryTypeOrSizeAreRefused)
{
    DimensionsFactory factory(64, 32, 12);
    struct Bad
    {
        const char* what;
        void (*tweak)(Dimensions&);
        const char* message;
    };
    // Each tweak spoils a fresh 64 x 32 RGBA8 image, so the size messages still show the good
    // side, as in "-1x32".
    const Bad bads[] = {
        {"image with an odd integer-sample flag", [](Dimensions& d) { d.unnormalized = 2; },
         "No matching data type found"},
        {"unknown sample type", [](Dimensions& d) { d.sampleType = 7; }, "No matching data type found"},
        {"five channels", [](Dimensions& d) { d.channels = 5; }, "No matching data type found"},
        {"negative channel count", [](Dimensions& d) { d.channels = -1; }, "No matching data type found"},
        {"24-bit container", [](Dimensions& d) { d.containerBits = 24; }, "No matching data type found"},
        // Three unsigned 10-bit channels are not a library type.
        {"unnormalised image of three 10-bit channels",
         [](Dimensions& d) {
             // Normalised, the same single channel, depth and container make RGB101010_UNORM in
             // the table above; the unnormalized flag is what leaves this one without a type.
             d.channels = 1;
             d.bitDepth = 10;
             d.containerBits = 32;
             d.unnormalized = 1;
         },
         "No matching data type found"},
        {"undefined size", [](Dimensions& d) { d.width = -1; }, "Invalid frame size -1x32"},
        {"negative height", [](Dimensions& d) { d.height = -8; }, "Invalid frame size 64x-8"},
    };
    for (const Bad& bad : bads) {
        Dimensions dimensions = factory.get(5, 1, 0, 8);
        bad.tweak(dimensions);
        try {
            formatOf(dimensions);
            // Reached only if formatOf returned. It records the failure without leaving the loop,
            // so the remaining cases still run.
            ADD_FAILURE() << bad.what;
        } catch (const IxaIsp::Exceptions::Exception& error) {
            EXPECT_STREQ(error.what(), bad.message) << bad.what;
        }
    }
}

} // namespace
