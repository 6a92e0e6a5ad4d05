/*
 * Checks the numbers a camera picture is drawn with: first the lens formula alone, then the
 * uniforms worked out from a whole state. The matrix cases and most of the later tests start from
 * fisheye(), which builds one undistorted camera, and change only what they are about. The last
 * tests cover how a crop moves the centre and radius, and which states turn showTexture off.
 */
#include "CameraMaterialState.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// 114.59156 degrees is 2 radians, so each coefficient shows by its power of theta: k1 by 4, k2 by 16,
// k3 by 64, k4 by 256.
struct CoefficientCase
{
    // Index into k, counted from 0, so 3 selects k4.
    int coefficient;
    float expected;
};

class LensRadiusCoefficients : public ::testing::TestWithParam<CoefficientCase>
{
};

TEST_P(LensRadiusCoefficients, EachCoefficientWeighsItsOwnPowerOfTheAngle)
{
    float k[4] = {0, 0, 0, 0};
    k[GetParam().coefficient] = 0.01f;
    // The radius is f * theta * (1 + k1 theta^2 + k2 theta^4 + ...). With f = 100 and theta = 2
    // the plain radius is 200; k1 = 0.01 adds 0.01 * 4 and gives 208, k4 = 0.01 adds 0.01 * 256
    // and gives 712.
    EXPECT_NEAR(lensRadius(114.59156f, 100.0f, k[0], k[1], k[2], k[3]), GetParam().expected, 1e-3);
}

INSTANTIATE_TEST_SUITE_P(Coefficients, LensRadiusCoefficients,
                         ::testing::Values(CoefficientCase{0, 200 * 1.04f}, CoefficientCase{1, 200 * 1.16f},
                                           CoefficientCase{2, 200 * 1.64f}, CoefficientCase{3, 200 * 3.56f}));

TEST(LensRadius, WithoutCorrectionTheRadiusGrowsWithTheAngle)
{
    EXPECT_EQ(lensRadius(0, 600, 0.1f, 0.1f, 0.1f, 0.1f), 0.0f);
    // 97.5 degrees are 1.701696 radians.
    EXPECT_NEAR(lensRadius(97.5f, 600, 0, 0, 0, 0), 1021.0177f, 1e-3);
    // A negative angle keeps its sign: -0.7853982 radians times 2.
    EXPECT_NEAR(lensRadius(-45, 2, 0, 0, 0, 0), -1.5707963f, 1e-6);
}

// A fisheye of 2048 sensor pixels with f = 600 and no distortion.
CameraMaterialState fisheye(float roll, float fieldOfView, float targetRadius)
{
    CameraMaterialState state;
    state.showTexture = true;
    state.geometry.imageWidth = 2048;
    state.geometry.imageHeight = 2048;
    state.geometry.fx = 600;
    state.geometry.roll = roll;
    state.geometry.fieldOfView = fieldOfView;
    // Width and height differ, so a mix-up of the two would show in centerPoint.
    state.itemSize = QSizeF(200, 100);
    state.sourceRect = QRectF(0, 0, 1, 1);
    state.targetRadius = targetRadius;
    state.zoom = 1;
    return state;
}

struct ScaleCase
{
    const char* name;
    float roll;
    float fieldOfView;
    float targetRadius;
    // Expected rows of the turning part of the matrix, scale included.
    float m11, m12, m21, m22;
};

class CameraMatrix : public ::testing::TestWithParam<ScaleCase>
{
};

TEST_P(CameraMatrix, TurnsByTheRollAndScalesTheChosenRayToItsRadius)
{
    const ScaleCase& c = GetParam();
    const CameraUniformValues values = cameraUniformValues(fisheye(c.roll, c.fieldOfView, c.targetRadius));
    EXPECT_TRUE(values.showTexture);
    const QMatrix4x4& m = values.cameraMatrix;
    EXPECT_NEAR(m(0, 0), c.m11, 1e-5);
    EXPECT_NEAR(m(0, 1), c.m12, 1e-5);
    EXPECT_NEAR(m(1, 0), c.m21, 1e-5);
    EXPECT_NEAR(m(1, 1), c.m22, 1e-5);
    // The length of the first column is the scale whatever the roll: at 90 degrees it is hypot(0,
    // 1) = 1.
    EXPECT_NEAR(m(2, 2), std::hypot(c.m11, c.m21), 1e-5) << "the scale on the diagonal";
    EXPECT_EQ(m(0, 2), 0.0f);
    EXPECT_EQ(m(3, 0), 0.0f);
}

// 90 / 97.5 = 0.923077 (half of a 180-degree field); 1021.0177 / 990 = 1.031331.
INSTANTIATE_TEST_SUITE_P(
    Cases, CameraMatrix,
    ::testing::Values(ScaleCase{"FieldOfViewOf195IsUnscaled", 0, 195, 0, 1, 0, 0, 1},
                      ScaleCase{"Roll90TurnsAQuarter", 90, 195, 0, 0, -1, 1, 0},
                      ScaleCase{"TargetRadiusZeroScalesByTheField", 0, 180, 0, 0.923077f, 0, 0, 0.923077f},
                      ScaleCase{"NegativeTargetRadiusScalesByTheField", 0, 180, -1, 0.923077f, 0, 0, 0.923077f},
                      ScaleCase{"TargetRadius990", 0, 180, 990, 1.031331f, 0, 0, 1.031331f}),
    [](const ::testing::TestParamInfo<ScaleCase>& info) { return std::string(info.param.name); });

TEST(CameraUniformValues, CentreAndRadiiFollowTheSourceRectangle)
{
    CameraMaterialState state = fisheye(0, 195, 0);
    // The crop's centre is 0.5 + 0.5 / 2 = 0.75 across and 0.25 + 0.5 / 2 = 0.5 down, while
    // centerPoint stays the middle of the 200 x 100 item.
    state.sourceRect = QRectF(0.5, 0.25, 0.5, 0.5);
    state.rectilinearize = 0.25f;
    state.zoom = 2;
    const CameraUniformValues values = cameraUniformValues(state);
    EXPECT_EQ(values.centerPoint, QPointF(100, 50));
    EXPECT_NEAR(values.normalizedCenterPoint.x(), 0.75, 1e-9);
    EXPECT_NEAR(values.normalizedCenterPoint.y(), 0.5, 1e-9);
    // The radius is a fraction of the sensor width, then scaled by the crop's width: about 0.4985
    // * 0.5 = 0.2493.
    EXPECT_NEAR(values.radius, 1021.0177 / 2048 * 0.5, 1e-6);
    EXPECT_NEAR(values.correctionRadius, 0.1545, 1e-6);
    EXPECT_EQ(values.rectilinearize, 0.25f);
    EXPECT_EQ(values.zoom, 2.0f);
    // The crop does not change the scale: both radii shrink with it.
    EXPECT_NEAR(values.cameraMatrix(0, 0), 1.0, 1e-5);
}

TEST(CameraUniformValues, ASourceWithoutUsableGeometryIsNotShown)
{
    CameraMaterialState hidden = fisheye(0, 195, 0);
    // The flag alone hides the source, even with good geometry.
    hidden.showTexture = false;
    EXPECT_FALSE(cameraUniformValues(hidden).showTexture);

    CameraMaterialState noRecord;
    noRecord.showTexture = true;
    noRecord.itemSize = QSizeF(64, 64);
    noRecord.sourceRect = QRectF(0, 0, 1, 1);
    EXPECT_FALSE(cameraUniformValues(noRecord).showTexture) << "reference width 0: nothing to divide by";

    CameraMaterialState noLens = fisheye(0, 195, 0);
    noLens.geometry.fx = 0;
    EXPECT_FALSE(cameraUniformValues(noLens).showTexture) << "a zero focal length gives 0 / 0";
    noLens.targetRadius = 990;
    EXPECT_TRUE(cameraUniformValues(noLens).showTexture) << "with a target the scale is 0, a point, not a fault";
}

} // namespace
