/*
 * Checks the camera arithmetic against hand-worked numbers, from angles and positions through to
 * pixels. Pose matrices and the values a CameraParameters derives on construction are compared
 * first. The record is then flattened into a LensDescriptor, the 16-float form that lensRadius and
 * lensProject take by pointer. The last test fills such a descriptor by hand and also sends
 * panorama pixels to directions and back. Each test builds its own values, so none depends on
 * another having run.
 */
#include "CameraParameters.h"

#include <gtest/gtest.h>

namespace {

// The expected values are row-major: element (1, 3), the y translation of a pose, is at index 1 *
// 4 + 3 = 7. EXPECT_NEAR does not end the test, so a wrong matrix reports each of its wrong
// elements.
void expectMatrix(const QMatrix4x4& actual, const float (&expected)[16], const char* what)
{
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            EXPECT_NEAR(actual(row, column), expected[row * 4 + column], 1e-6f)
                << what << " at row " << row << ", column " << column;
        }
    }
}

} // namespace

TEST(CameraGeometry, PoseMatricesRotateThenPlaceInMetres)
{
    struct Case
    {
        const char* what;
        QVector3D angles;
        QVector3D position;
        float pose[16];
    };
    const float h = std::sqrt(0.5f);
    // Turns about a single axis pin the signs but cannot show the order of multiplication. The
    // last case can: with Ry times Rz instead, its first row would be (0.5, 0.5, -h). Positions go
    // in as millimetres, so 10 becomes 0.01.
    const Case cases[] = {
        {"identity", {0, 0, 0}, {0, 0, 0}, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
        {"yaw 90", {90, 0, 0}, {10, 20, 30}, {0, 0, -1, 0.01f, 0, 1, 0, 0.02f, 1, 0, 0, 0.03f, 0, 0, 0, 1}},
        {"pitch 90", {0, 90, 0}, {0, 0, 0}, {1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1}},
        {"roll 90", {0, 0, 90}, {0, 0, 0}, {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}},
        // Rz(45) Rx(0) Ry(45): rows of Rz times Ry.
        {"yaw and roll 45", {45, 0, 45}, {0, 0, 0}, {0.5f, h, -0.5f, 0, -0.5f, h, 0.5f, 0, h, 0, h, 0, 0, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        expectMatrix(cameraPoseMatrix(c.angles, c.position), c.pose, c.what);
    }
}

TEST(CameraGeometry, DerivedValuesComeFromTheGivenOnes)
{
    const CameraParameters still({0, 0, 0}, {1024, 1024}, {0, 0, 0}, 0.8f, 1.6f, 1.7f, {800, 810},
                                 {0.1f, 0.2f, 0.3f, 0.4f}, 1980, 2048);
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    expectMatrix(still.pose, identity, "pose");
    expectMatrix(still.inversePose, identity, "inverse");
    EXPECT_EQ(still.cameraCentre, QVector3D(0, 0, 0));
    // The offset is the near edge of the lens circle, not its centre: 1024 - 1980 / 2 = 34 pixels,
    // divided by the image width.
    EXPECT_FLOAT_EQ(still.circleOffsetX, 34.0f / 2048.0f);
    EXPECT_FLOAT_EQ(still.circleOffsetY, 34.0f / 2048.0f);
    EXPECT_FLOAT_EQ(still.circleScaleX, 1980.0f / 2048.0f);
    EXPECT_FLOAT_EQ(still.circleScaleY, 1980.0f / 2048.0f);
    EXPECT_FLOAT_EQ(still.meanFocal, 805.0f);

    const CameraParameters moved({0, 0, 0}, {1000, 1100}, {100, 0, 0}, 0.8f, 1.6f, 1.7f, {800, 800}, {}, 1980, 2048);
    EXPECT_NEAR(moved.cameraCentre.x(), -0.1f, 1e-7f);
    EXPECT_NEAR(moved.cameraCentre.y(), 0.0f, 1e-7f);
    EXPECT_NEAR(moved.cameraCentre.z(), 0.0f, 1e-7f);
    EXPECT_FLOAT_EQ(moved.circleOffsetY, 110.0f / 2048.0f); // the height is also measured in widths

    // A turned and moved camera: minus the inverse-rotated position, then y and z negated.
    const CameraParameters turned({90, 0, 0}, {1024, 1024}, {10, 20, 30}, 0.8f, 1.6f, 1.7f, {800, 800}, {}, 1980, 2048);
    const QVector4D origin = turned.pose * QVector4D(turned.inversePose * QVector4D(0, 0, 0, 1));
    EXPECT_NEAR(origin.x(), 0.0f, 1e-6f);
    // The inverse rotation takes (0.01, 0.02, 0.03) to (0.03, 0.02, -0.01). Minus that is (-0.03,
    // -0.02, 0.01), and negating y and z gives the values here.
    EXPECT_NEAR(turned.cameraCentre.x(), -0.03f, 1e-6f);
    EXPECT_NEAR(turned.cameraCentre.y(), 0.02f, 1e-6f);
    EXPECT_NEAR(turned.cameraCentre.z(), -0.01f, 1e-6f);

    const LensDescriptor lens = CameraParameters::lensDescriptor(still);
    static_assert(sizeof(LensDescriptor) == 64, "the kernels read 16 floats");
    // Reading the struct as plain floats pins the order of its fields, which comparing members by
    // name would not. The last three words are padding and must be zero.
    const float* words = reinterpret_cast<const float*>(&lens);
    const float expected[16] = {34.0f / 2048, 34.0f / 2048, 1980.0f / 2048, 1980.0f / 2048, 0.1f, 0.2f, 0.3f, 0.4f,
                                0.8f,         805.0f,       2048.0f,        1.6f,           1.7f, 0,    0,    0};
    for (int i = 0; i < 16; ++i) {
        EXPECT_FLOAT_EQ(words[i], expected[i]) << i;
    }
    const CameraParameters empty;
    EXPECT_TRUE(empty.pose.isIdentity());
    EXPECT_EQ(empty.circleDiameter, 0.0f);
}

// The lens model the kernels share, checked against hand-worked values.
TEST(CameraGeometry, TheLensModelMapsAnglesToRadii)
{
    LensDescriptor lens{};
    lens.meanFocal = 600.0f;
    lens.k0 = 0.1f;
    lens.k3 = 0.01f;
    lens.circleOffsetX = 34.0f / 2048;
    lens.circleOffsetY = 34.0f / 2048;
    lens.circleScaleX = 1980.0f / 2048;
    lens.circleScaleY = 1980.0f / 2048;
    lens.imageWidth = 2048;
    lens.maxLensFov = 1.7016960f;
    const float theta = 0.5f;
    // k0 multiplies theta squared, 0.25, and k3 the eighth power, 0.00390625. The radius is about
    // 307.5 pixels.
    EXPECT_FLOAT_EQ(lensRadius(&lens, theta), 600.0f * 0.5f * (1.0f + 0.1f * 0.25f + 0.01f * 0.00390625f));
    float x = 0;
    float y = 0;
    ASSERT_EQ(lensProject(&lens, 0, 0, 1, &x, &y), 1);
    // A ray along the axis lands on the circle's centre: 34 + 1980 / 2 = 1024.
    EXPECT_FLOAT_EQ(x, 1024.0f);
    EXPECT_FLOAT_EQ(y, 1024.0f);
    ASSERT_EQ(lensProject(&lens, std::sin(theta), 0, std::cos(theta), &x, &y), 1);
    EXPECT_NEAR(x, 1024.0f + lensRadius(&lens, theta), 1e-3f);
    ASSERT_EQ(lensProject(&lens, 0, std::sin(theta), std::cos(theta), &x, &y), 1); // down in the image
    EXPECT_NEAR(y, 1024.0f + lensRadius(&lens, theta), 1e-3f);
    // 97.5 degrees off the axis is the edge of a 195-degree lens.
    EXPECT_EQ(lensProject(&lens, std::sin(1.71f), 0, std::cos(1.71f), &x, &y), 0);
    // The cosine is negative here: rays more than 90 degrees off the axis still project, as long
    // as their angle stays below maxLensFov.
    EXPECT_EQ(lensProject(&lens, std::sin(1.69f), 0, std::cos(1.69f), &x, &y), 1);

    // Panorama columns and rows and their inverse, both layouts.
    for (int lambert = 0; lambert < 2; ++lambert) {
        float d[3];
        // Yaw 0 is the middle column, so three quarters of the width is 90 degrees to the right.
        panoramaDirection(3960.0f * 0.75f, 1980.0f * 0.5f, 3960.0f, 1980.0f, lambert, d); // yaw 90, pitch 0
        EXPECT_NEAR(d[0], 1.0f, 1e-6f);
        EXPECT_NEAR(d[1], 0.0f, 1e-6f);
        panoramaDirection(0.0f, 0.0f, 3960.0f, 1980.0f, lambert, d); // row 0 is straight up
        EXPECT_NEAR(d[1], -1.0f, 1e-6f);
        float column = 0;
        float row = 0;
        panoramaDirection(1234.0f, 567.0f, 3960.0f, 1980.0f, lambert, d);
        panoramaPosition(d, 3960.0f, 1980.0f, lambert, &column, &row);
        EXPECT_NEAR(column, 1234.0f, 1e-2f);
        EXPECT_NEAR(row, 567.0f, 1e-2f);
    }
}
