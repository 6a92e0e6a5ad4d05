/*
 * Checks the camera geometry that a spherical panorama section derives from its stereo layout, its
 * stored lens values and the requested eye. A table of cases covers the image rectangle and the
 * values that differ per eye, while the fields common to all cases are compared with constants. A
 * second test follows raw lens bits from the section into the geometry and checks that repeated
 * calls and clones agree.
 */
#include "SphericalPanoramaTicketSection.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>
#include <tuple>

namespace {

// One input pair and the values expected for it; the table below fills the fields by position, so
// their order matters.
struct RectCase
{
    int32_t layout;
    int32_t eye;
    float x, y, width, height;
    uint8_t sourceId;
    uint8_t lensVariant;
    float positionX;
};

class RenderParameters : public ::testing::TestWithParam<RectCase>
{
};

TEST_P(RenderParameters, PlaceEachEyeByTheStereoLayout)
{
    const RectCase& c = GetParam();
    SphericalPanoramaTicketSection section;
    section.stereoLayout() = c.layout;
    const CameraGeometry g = section.renderParameters(255, c.eye);
    EXPECT_FLOAT_EQ(g.rectX, c.x);
    EXPECT_FLOAT_EQ(g.rectY, c.y);
    EXPECT_FLOAT_EQ(g.rectWidth, c.width);
    EXPECT_FLOAT_EQ(g.rectHeight, c.height);
    EXPECT_EQ(g.sourceId, c.sourceId);
    EXPECT_EQ(g.lensVariant, c.lensVariant);
    EXPECT_FLOAT_EQ(g.positionX, c.positionX);

    // From here on the values are the same for every case. No case sets lens values, so fx and k4
    // are expected to be zero.
    EXPECT_EQ(g.reserved, 0);
    EXPECT_EQ(g.lensModel, 2);
    EXPECT_EQ(g.tag, 255);
    EXPECT_EQ(g.yaw, 0.0f);
    EXPECT_EQ(g.pitch, 0.0f);
    EXPECT_EQ(g.roll, 0.0f);
    EXPECT_EQ(g.positionY, 0.0f);
    EXPECT_EQ(g.positionZ, 0.0f);
    EXPECT_EQ(g.cx, 0.5f);
    EXPECT_EQ(g.cy, 0.5f);
    EXPECT_EQ(g.imageWidth, 1);
    EXPECT_EQ(g.imageHeight, 1);
    EXPECT_EQ(g.fieldOfView, 360.0f);
    EXPECT_EQ(g.fx, 0.0f);
    EXPECT_EQ(g.k4, 0.0f);
}

// Layout 0 halves the width, so eye 1 starts at x 0.5; layout 1 halves the height; 2, 7 and -1
// give the whole image. Eye 256 still selects the second half and lens variant 1, but its source
// id keeps only the low 8 bits, 256 & 255 = 0. In the same way eye -1 gives 255.
INSTANTIATE_TEST_SUITE_P(
    LayoutsAndEyes, RenderParameters,
    ::testing::Values(RectCase{0, 0, 0, 0, 0.5f, 1, 0, 0, -1}, RectCase{0, 1, 0.5f, 0, 0.5f, 1, 1, 1, 1},
                      RectCase{1, 0, 0, 0, 1, 0.5f, 0, 0, -1}, RectCase{1, 1, 0, 0.5f, 1, 0.5f, 1, 1, 1},
                      RectCase{2, 0, 0, 0, 1, 1, 0, 0, -1}, RectCase{2, 1, 0, 0, 1, 1, 1, 1, 1},
                      RectCase{7, 1, 0, 0, 1, 1, 1, 1, 1}, RectCase{-1, 0, 0, 0, 1, 1, 0, 0, -1},
                      RectCase{0, 256, 0.5f, 0, 0.5f, 1, 0, 1, 1}, RectCase{0, -1, 0.5f, 0, 0.5f, 1, 255, 1, 1}));

TEST(SphericalPanoramaTicketSection, LensValuesArriveBitForBit)
{
    SphericalPanoramaTicketSection section;
    // NaNs with different payloads, infinity, 1.0 and the smallest subnormal: a numeric conversion
    // or a change of NaN bits on the way would show.
    const int32_t patterns[6] = {0x7fc00001, 0x7f800000, static_cast<int32_t>(0xff800001), 0x3f800000, 1, -1};
    for (int i = 0; i < 6; ++i) {
        // Entries 4 to 9 hold fx, fy, k1, k2, k3 and k4 in that order.
        section.values[4 + i] = patterns[i];
    }
    const CameraGeometry g = section.renderParameters(9, 0);
    const float* fields[6] = {&g.fx, &g.fy, &g.k1, &g.k2, &g.k3, &g.k4};
    for (int i = 0; i < 6; ++i) {
        int32_t bits;
        // Compared as integers, because a NaN is unequal even to itself.
        std::memcpy(&bits, fields[i], sizeof bits);
        EXPECT_EQ(bits, patterns[i]) << i;
    }
    EXPECT_EQ(g.tag, 9);
    // The same arguments must give the same geometry. The block from yaw up to imageWidth is
    // compared as bytes, since the NaNs in it would fail a float comparison.
    const CameraGeometry again = section.renderParameters(9, 0);
    // Field by field: the padding of the record carries no value.
    EXPECT_EQ(std::memcmp(&g.yaw, &again.yaw, offsetof(CameraGeometry, imageWidth) - offsetof(CameraGeometry, yaw)), 0);
    EXPECT_EQ(std::tie(g.reserved, g.sourceId, g.lensModel, g.lensVariant, g.imageWidth, g.imageHeight, g.tag),
              std::tie(again.reserved, again.sourceId, again.lensModel, again.lensVariant, again.imageWidth,
                       again.imageHeight, again.tag));
    EXPECT_EQ(g.fieldOfView, again.fieldOfView);

    // The cast gives null if the clone has lost its concrete type.
    auto copy = std::dynamic_pointer_cast<SphericalPanoramaTicketSection>(section.clone());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->values, section.values);
    EXPECT_EQ(copy->name(), "SphericalPanoramaTicketSection");
}

} // namespace
