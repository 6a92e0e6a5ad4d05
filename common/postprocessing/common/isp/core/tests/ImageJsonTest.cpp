/*
 * Checks that formats, pixel data and whole images survive the way into JSON and back, using host
 * images only. Integer and half-float pixels travel as unsigned bit patterns, 32-bit floats as
 * numbers. A reader needs an existing image for bare pixel data, while a whole image object
 * carries its own format and flags, from which the image is made.
 */
#include "ImageJson.h"
#include "Context_Cpu.h"
#include "Exception.h"
#include "Format.h"
#include "Handle.h"
#include "Image.h"
#include "ItemFactory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>

using namespace IxaIsp;
using nlohmann::json;

namespace {
struct JsonFixture : testing::Test
{
    // Declared first because the two members below are initialised from it, and members are
    // initialised in declaration order.
    std::shared_ptr<IxaIsp::Handle> library = IxaIsp::createHandle(IxaIsp::createDefaultFactory());
    IxaIsp::Handle& handle = *library;
    std::shared_ptr<Context> cpu = handle.getContext("Cpu");
};
} // namespace

using ImageJson = JsonFixture;

TEST_F(ImageJson, FormatObjectHasItsEightMembersAndReadsBack)
{
    const Format f = Format::packed2d(1920, 1080, DataType::RGBA8_UNORM);
    json value;
    writeFormatJson(f, 0, value);
    // Writing twice into the same value must replace the members. Strides appended by the second
    // write would give eight entries instead of four.
    writeFormatJson(f, 0, value);
    EXPECT_EQ(value, json::parse(R"({"dataLayout":"Packed","dataType":"RGBA8_UNORM","depth":1,"dimensions":2,
                                    "flags":0,"height":1080,"stride":[0,0,0,0],"width":1920})"));
    Format back;
    // Starts at 9 so that the 0 expected below can only come from the document.
    uint32_t flags = 9;
    readFormatJson(value, back, flags);
    EXPECT_EQ(back, f);
    EXPECT_EQ(back.dimensionsField(), 2u);
    EXPECT_EQ(flags, 0u);
}

TEST_F(ImageJson, FormatReadingUsesFourStridesAndRejectsUnknownNames)
{
    // The fifth stride, 99, is ignored, and the fractional width 4.7 is cut to 4 rather than
    // rounded to 5.
    json value = json::parse(R"({"dataLayout":"Packed","dataType":"R8_UNORM","depth":1,"dimensions":2,
                                 "flags":3,"height":2,"stride":[1,16,32,0,99],"width":4.7})");
    Format f;
    uint32_t flags = 0;
    readFormatJson(value, f, flags);
    EXPECT_EQ(f.width(), 4u);
    EXPECT_EQ(f.rowStride(), 16u);
    EXPECT_EQ(flags, 3u);

    // Type names are matched with their case, so the lower-case spelling counts as unknown.
    value["dataType"] = "r8_unorm";
    EXPECT_THROW(readFormatJson(value, f, flags), Exceptions::NotSupported);
    value["dataType"] = "R8_UNORM";
    // A missing member is read as null, so it fails as a type error instead of falling back to a
    // default height.
    value.erase("height");
    try {
        readFormatJson(value, f, flags);
        FAIL();
    } catch (const json::type_error& e) {
        EXPECT_NE(std::string(e.what()).find("type must be number, but is null"), std::string::npos);
    }
}

TEST_F(ImageJson, HalfFloatsAreWrittenAsTheirBitPatterns)
{
    // The bits are exported unconverted: 0x3C00 is 15360 and 0xC000 is 49152.
    const uint16_t halves[2] = {0x3C00, 0xC000}; // 1.0, -2.0
    auto image = cpu->createImage(Format::packed2d(2, 1, DataType::R16_FLOAT), halves, 0);
    json data;
    writeImageData(image, data);
    EXPECT_EQ(data, json::parse("[15360, 49152]"));
}

TEST_F(ImageJson, NonFiniteFloatsAreWrittenAsNullAndRefusedOnRead)
{
    // JSON has no NaN, so it becomes null, and null is no number when read back. 0.5 is exact in
    // float and double, which allows the plain comparison below.
    const float values[2] = {NAN, 0.5f};
    auto image = cpu->createImage(Format::packed2d(2, 1, DataType::R32_FLOAT), values, 0);
    json data;
    writeImageData(image, data);
    EXPECT_TRUE(data[0].is_null());
    EXPECT_EQ(data[1], 0.5);
    EXPECT_THROW(readImageData(data, image), json::type_error);
}

TEST_F(ImageJson, SignedValuesAreWrittenAsUnsignedBitPatterns)
{
    // In eight bits -1 is 0xFF, which reads as 255 without a sign; 5 stays 5.
    const int8_t values[2] = {-1, 5};
    auto image = cpu->createImage(Format::packed2d(2, 1, DataType::R8_SIGNED), values, 0);
    json data;
    writeImageData(image, data);
    EXPECT_EQ(data, json::parse("[255, 5]"));
}

TEST_F(ImageJson, ImageRoundTripKeepsFormatFlagsAndPixels)
{
    // Three by two pixels with three channels make 18 values. The largest, 1000 * 17 + 7 = 17007,
    // fits 16 bits, so all values differ and a swapped row or plane would show.
    std::vector<uint16_t> pixels(3 * 2 * 3);
    for (size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = static_cast<uint16_t>(1000 * i + 7);
    }
    auto image = cpu->createImage(Format::planar2d(3, 2, DataType::RGB16_UNORM), pixels.data(), 6);
    json value;
    writeImageJson(image, image->getFormat(), value);
    std::shared_ptr<Image> back;
    Format format;
    readImageJson(cpu, value, back, format);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(format, image->getFormat());
    EXPECT_EQ(back->getFlags(), 6u);
    std::vector<uint16_t> out(pixels.size());
    back->read(out.data());
    EXPECT_EQ(out, pixels);
}

TEST_F(ImageJson, PackedSixteenBitRgbUsesOneElementPerPixel)
{
    // Three channels share one 16-bit element, so two pixels give two numbers and not six: 0xF800
    // is 63488 and 0x07E0 is 2016.
    const uint16_t values[2] = {0xF800, 0x07E0};
    auto image = cpu->createImage(Format::packed2d(2, 1, DataType::RGB565_UNORM), values, 0);
    json value;
    writeImageJson(image, image->getFormat(), value);
    EXPECT_EQ(value["data"], json::parse("[63488, 2016]"));
    std::shared_ptr<Image> back;
    Format format;
    readImageJson(cpu, value, back, format);
    uint16_t out[2];
    back->read(out);
    EXPECT_EQ(out[0], 0xF800);
    EXPECT_EQ(out[1], 0x07E0);
}

TEST_F(ImageJson, ImageObjectWithoutDataYieldsOnlyTheFormat)
{
    json value;
    // A null image is allowed and writes the format alone; reading that object fills in the format
    // and leaves the image pointer null.
    writeImageJson(nullptr, Format::packed2d(2, 2, DataType::R8_UNORM), value);
    EXPECT_FALSE(value.contains("data"));
    std::shared_ptr<Image> image;
    Format format;
    readImageJson(cpu, value, image, format);
    EXPECT_EQ(image, nullptr);
    EXPECT_EQ(format, Format::packed2d(2, 2, DataType::R8_UNORM));
}

TEST_F(ImageJson, PixelArrayOfTheWrongLengthIsRefused)
{
    // The lengths are compared in bytes: three 16-bit elements are 6 bytes, while 2 x 2 pixels
    // need 8.
    auto image = cpu->createImage(Format::packed2d(2, 2, DataType::R16_UNORM), nullptr, 0);
    json data = json::parse("[1, 2, 3]");
    try {
        readImageData(data, image);
        FAIL();
    } catch (const Exceptions::InternalError& e) {
        EXPECT_STREQ(e.what(), "Imported data size from json (6) does not match image size (8)");
    }
    json notArray = "text";
    EXPECT_THROW(readImageData(notArray, image), json::type_error);
    // Elements are narrowed before the length is compared: a non-number fails as a type error.
    json badElement = json::parse("[1, null, 3]");
    // This array also has three elements, so a length check made first would have thrown
    // InternalError instead.
    EXPECT_THROW(readImageData(badElement, image), json::type_error);
}
