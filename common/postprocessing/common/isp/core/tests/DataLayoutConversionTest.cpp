/*
 * Checks the conversion of planar pixel data to packed, done in place in the caller's buffer. The
 * tests lay out small planes with recognisable values, convert them and compare the whole buffer,
 * padding included. The last test covers refused formats, which must throw and leave the buffer
 * unchanged.
 */
#include "DataLayoutConversion.h"
#include "Exception.h"
#include "Format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace IxaIsp;

TEST(DataLayoutConversion, InterleavesTwoByteChannels)
{
    // The first plane is r, R and the second g, G, so pixel 0 becomes r, g and pixel 1 becomes R,
    // G.
    std::vector<uint8_t> data = {'r', 'R', 'g', 'G'};
    convertToPacked(data.data(), Format::planar2d(2, 1, DataType::RG8_UNORM));
    EXPECT_EQ(data, (std::vector<uint8_t>{'r', 'g', 'R', 'G'}));
}

TEST(DataLayoutConversion, Interleaves16BitPlanesRowByRow)
{
    // 2 x 2 RGB16: plane k, pixel (x, y) holds 100 * k + 10 * y + x.
    std::vector<uint16_t> data;
    for (uint16_t k = 0; k < 3; ++k) {
        for (uint16_t y = 0; y < 2; ++y) {
            for (uint16_t x = 0; x < 2; ++x) {
                // Pixel (1, 1) holds 11, 111 and 211 in the three planes, which are the last three
                // values expected.
                data.push_back(static_cast<uint16_t>(100 * k + 10 * y + x));
            }
        }
    }
    convertToPacked(reinterpret_cast<uint8_t*>(data.data()), Format::planar2d(2, 2, DataType::RGB16_UNORM));
    EXPECT_EQ(data, (std::vector<uint16_t>{0, 100, 200, 1, 101, 201, 10, 110, 210, 11, 111, 211}));
}

TEST(DataLayoutConversion, HonoursExplicitRowStrides)
{
    // Planar RGB8, width 2, two rows, plane rows 8 bytes apart: packed rows come out 24 bytes apart.
    Format f = Format::planar2d(2, 2, DataType::RGB8_UNORM);
    f.setStride(1, 8);
    // 3 planes of 2 rows at 8 bytes make 48, the same as 2 packed rows of 24, so the result fits
    // in place.
    ASSERT_EQ(f.byteSize(), 48u);
    std::vector<uint8_t> data(48, 0xEE);
    for (uint8_t k = 0; k < 3; ++k) {
        for (uint8_t y = 0; y < 2; ++y) {
            for (uint8_t x = 0; x < 2; ++x) {
                data[k * 16 + y * 8 + x] = static_cast<uint8_t>(16 * k + 4 * y + x);
            }
        }
    }
    convertToPacked(data.data(), f);
    // A packed row has 6 bytes of pixels and 18 of padding. The padding is expected to be 0
    // although the source was filled with 0xEE.
    std::vector<uint8_t> expected(48, 0);
    for (uint8_t y = 0; y < 2; ++y) {
        for (uint8_t x = 0; x < 2; ++x) {
            for (uint8_t k = 0; k < 3; ++k) {
                expected[y * 24 + x * 3 + k] = static_cast<uint8_t>(16 * k + 4 * y + x);
            }
        }
    }
    EXPECT_EQ(data, expected);
}

TEST(DataLayoutConversion, MovesFloatBitPatternsInChannelOrder)
{
    // With a single pixel the planar and packed layouts coincide, so the values must come back in
    // the same order.
    const float in[4] = {1.5f, -2.0f, 3.25f, 0.0f};
    std::vector<uint8_t> data(16);
    std::memcpy(data.data(), in, 16);
    convertToPacked(data.data(), Format::planar2d(1, 1, DataType::RGBA32_FLOAT));
    float out[4];
    std::memcpy(out, data.data(), 16);
    EXPECT_EQ(std::vector<float>(out, out + 4), std::vector<float>(in, in + 4));
}

TEST(DataLayoutConversion, RefusesWhatItCannotConvertWithoutTouchingPixels)
{
    std::vector<uint8_t> data(12, 7);
    const std::vector<uint8_t> before = data;
    try {
        convertToPacked(data.data(), Format::planar2d(2, 1, DataType::RGB565_UNORM));
        // Reached only if the call returns without throwing.
        FAIL();
    } catch (const Exceptions::NotSupported& e) {
        EXPECT_STREQ(e.what(), "Unsupported bit depth");
    }
    try {
        convertToPacked(data.data(), Format::packed2d(2, 1, DataType::RGB8_UNORM));
        FAIL();
    } catch (const Exceptions::InvalidArg& e) {
        EXPECT_STREQ(e.what(), "Invalid argument");
    }
    EXPECT_THROW(convertToPlanar(data.data(), Format::packed2d(2, 1, DataType::RGB8_UNORM)),
                 Exceptions::NotImplemented);
    // A slice count the plane size does not cover would walk past the storage.
    Format shallow = Format::planar3d(2, 1, 3, DataType::RG8_UNORM);
    shallow.setDimensions(1);
    EXPECT_THROW(convertToPacked(data.data(), shallow), Exceptions::InvalidArg);
    // Compared once at the end, so it covers all the refused calls above.
    EXPECT_EQ(data, before);
}
