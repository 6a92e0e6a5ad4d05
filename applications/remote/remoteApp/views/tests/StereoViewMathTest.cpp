/*
 * Checks the calculations behind the stereo view as plain function calls, without a window or a
 * headset. The blend layer rules decide which cameras are shown and how a new selection fades in;
 * the camera set-up turns a CameraGeometry into a lens model, a table and a crop; the head angle
 * and OpenVR parts turn poses into angles and rotations. The tests share no state. Many expected
 * values repeat the formula under test, so a deliberate change to a formula has to be made here
 * too.
 */
#include "BlendLayer.h"
#include "HeadAngles.h"
#include "LensMappingTable.h"
#include "OpenVRHmd.h"
#include "ViewCameraSetup.h"

#include <QQuaternion>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// --- Blend layers and the cameras asked of the provider ---

TEST(BlendLayers, TurnThresholdKeepsTheShownLayerUpToAndIncludingIt)
{
    // A layer holds the left cameras, the right cameras and a weight. Both layers have the same
    // weight, so the selections alone differ.
    BlendLayer shown{{0, 1}, {1, 0}, 1.0};
    BlendLayer other{{2, 3}, {3, 2}, 1.0};
    const QList<BlendLayer> layers{shown};
    // The limit is 25 degrees in radians. nextafter() gives the very next double above it, so the
    // pair of checks separates "up to and including" from "below".
    EXPECT_TRUE(BlendLayers::keepsLayers(layers, other, 0.43633231299861114));
    EXPECT_FALSE(BlendLayers::keepsLayers(layers, other, std::nextafter(0.43633231299861114, 1.0)));
    EXPECT_TRUE(BlendLayers::keepsLayers(layers, shown, 3.0)) << "the same selection stays whatever the turn";
    EXPECT_FALSE(BlendLayers::keepsLayers({}, other, 0.0)) << "no layer: always select";
}

// One row of the selection table. The left and right lists run from the bottom camera to the top
// one. The primary cameras are a set without order, while the order of the further ones counts.
struct SelectionCase
{
    const char* name;
    QList<quint8> left;
    QList<quint8> right;
    QSet<quint8> primary;
    QList<quint8> further;
};

class SelectedSourcesBuild : public ::testing::TestWithParam<SelectionCase>
{
};

TEST_P(SelectedSourcesBuild, TakesTheTopCamerasAndListsTheOthersAscending)
{
    const SelectionCase& c = GetParam();
    const SelectedSources s = BlendLayers::selectedSources(c.left, c.right);
    EXPECT_EQ(s.primary, c.primary);
    EXPECT_EQ(s.further, c.further);
}

// The top camera of each eye is primary. With fewer than two different tops, the camera below
// joins: {6, 7, 3} in both eyes gives 3 and 7, and {2, 5} in the left eye alone gives 5 and 2. A
// single camera stays alone. Whatever is left of 0 to 7 is further. The names become test names,
// so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, SelectedSourcesBuild,
    ::testing::Values(SelectionCase{"StereoPair", {6, 7, 1, 0}, {6, 7, 0, 1}, {0, 1}, {2, 3, 4, 5, 6, 7}},
                      SelectionCase{"OneCameraBothEyesOverThePair", {6, 7, 3}, {6, 7, 3}, {3, 7}, {0, 1, 2, 4, 5, 6}},
                      SelectionCase{"OneCameraAlone", {4}, {4}, {4}, {0, 1, 2, 3, 5, 6, 7}},
                      SelectionCase{"LeftOnly", {2, 5}, {}, {2, 5}, {0, 1, 3, 4, 6, 7}},
                      SelectionCase{"Nothing", {}, {}, {}, {0, 1, 2, 3, 4, 5, 6, 7}}),
    [](const ::testing::TestParamInfo<SelectionCase>& info) { return info.param.name; });

TEST(BlendLayers, FourLayersDropTheLowestWeightEarliestOnTies)
{
    auto weights = [](const QList<BlendLayer>& layers) {
        QList<double> w;
        for (const BlendLayer& l : layers) {
            w << l.weight;
        }
        return w;
    };
    // Layers 1 and 2 tie at 0.2. Dropping the earlier leaves 0, 2, 3, so camera 2 moves up to
    // index 1.
    QList<BlendLayer> layers{{{0}, {0}, 0.5}, {{1}, {1}, 0.2}, {{2}, {2}, 0.2}, {{3}, {3}, 0.9}};
    BlendLayers::limit(layers);
    ASSERT_EQ(layers.size(), 3);
    EXPECT_EQ(layers[0].left, QList<quint8>{0});
    EXPECT_EQ(layers[1].left, QList<quint8>{2}) << "the earlier of the two lowest went";
    QList<BlendLayer> opaque{{{0}, {0}, 1.0}, {{1}, {1}, 1.0}, {{2}, {2}, 1.0}, {{3}, {3}, 1.0}};
    BlendLayers::limit(opaque);
    ASSERT_EQ(opaque.size(), 3);
    EXPECT_EQ(opaque[0].left, QList<quint8>{1}) << "none below 1: the first goes";
    EXPECT_EQ(weights(opaque), (QList<double>{1.0, 1.0, 1.0}));
}

TEST(BlendLayers, WeightRiseAndRotationSpeedFollowTheirFormulas)
{
    // Two parts are added to the weight: 0.25 from the speed of 0.1, and 1 / 37.5, about 0.027,
    // from the 500. The sum is about 0.527. The 1e-6 keeps the divisor above zero if the last
    // argument is 0.
    EXPECT_DOUBLE_EQ(BlendLayers::risenWeight(0.25, 0.1, 500), 0.25 + 0.25 + 1 / (500 / 13.333333333333334 + 1e-6));
    EXPECT_DOUBLE_EQ(BlendLayers::risenWeight(1.0, 0.1, 500), 1.0) << "an opaque layer does not rise";
    // The last two arguments are summed to 0.4 and smoothed into the old speed: 0.8 * 0.5 + 0.2 *
    // 0.4 = 0.48.
    EXPECT_DOUBLE_EQ(BlendLayers::nextRotationSpeed(0.5, 0.1, 0.3), 0.8 * 0.5 + 0.2 * 0.4);

    QList<BlendLayer> layers{{{0}, {0}, 1.0}, {{1}, {1}, 0.5}};
    // At speed 0 the slow part alone is added: 0.5 becomes about 0.527. The list is changed in
    // place, so the next call goes on from there.
    BlendLayers::rise(layers, 0.0, 500);
    ASSERT_EQ(layers.size(), 2) << "still rising";
    EXPECT_NEAR(layers[1].weight, 0.5 + 1 / (500 / 13.333333333333334 + 1e-6), 1e-12);
    // At speed 1 the weight passes 1 and is cut to exactly 1.0. The layer then covers the older
    // one, which is removed.
    BlendLayers::rise(layers, 1.0, 500);
    ASSERT_EQ(layers.size(), 1) << "opaque: only the newest stays";
    EXPECT_EQ(layers[0].left, QList<quint8>{1});
    EXPECT_EQ(layers[0].weight, 1.0);
}

TEST(BlendLayers, TurnIsTheAngleBetweenDirectionsAndAZeroDirectionCountsAsAQuarterTurn)
{
    // Angles are in radians, the unit of the turn threshold above.
    EXPECT_NEAR(BlendLayers::turnBetween({0, 0, 1}, {1, 0, 0}), M_PI / 2, 1e-7);
    EXPECT_EQ(BlendLayers::turnBetween({0, 0, 1}, {0, 0, 1}), 0.0);
    // The first frame: two zero directions per eye sum to pi, past the threshold.
    EXPECT_NEAR(2 * BlendLayers::turnBetween({0, 0, 0}, {0, 0, 1}), M_PI, 1e-12);
}

// --- Camera set-up ---

CameraGeometry record(int projection, int subtype, float fx, float k1, float fov)
{
    CameraGeometry g;
    g.lensModel = uint8_t(projection);
    g.lensVariant = uint8_t(subtype);
    g.fx = fx;
    g.k1 = k1;
    g.fieldOfView = fov;
    g.imageWidth = 2048;
    g.imageHeight = 2048;
    return g;
}

// A table size of 0 marks a lens model that works without a table.
struct LensCase
{
    const char* name;
    CameraGeometry geometry;
    const char* model;
    double aperture;
    int tableSize;
};

class LensConfigurationTable : public ::testing::TestWithParam<LensCase>
{
};

TEST_P(LensConfigurationTable, ChoosesModelApertureAndTable)
{
    const LensCase& c = GetParam();
    const ViewCameraSetup::LensConfiguration l = ViewCameraSetup::lensConfiguration(c.geometry);
    EXPECT_EQ(l.lensModel.toStdString(), c.model);
    // Holds to within a few units in the last place, so the apertures pin pi as 3.14159265359.
    // M_PI differs by about 2e-13 and would not pass.
    EXPECT_DOUBLE_EQ(l.aperture, c.aperture);
    EXPECT_EQ(l.mappingTable.size(), c.tableSize);
}

// Polynomial tables have an entry for each 0.1 degree plus the one at zero: 95 degrees give 951,
// and half of a 200 degree field gives 1001. The aperture of 3.316 is 190 degrees, twice 95. For
// the subtype, a missing k1 or a field that is zero, negative or infinite falls back to equisolid
// with no table, as an infinite field could not be tabulated.
INSTANTIATE_TEST_SUITE_P(
    Cases, LensConfigurationTable,
    ::testing::Values(
        LensCase{"Panorama", record(2, 0, 0.3f, 0, 360), "spherical", 6.28318530718, 0},
        LensCase{"Equisolid", record(1, 0, 600, 0, 195), "equisolid", 3.14159265359, 0},
        LensCase{"UnknownProjection", record(7, 1, 600, 0.1f, 195), "equisolid", 3.14159265359, 0},
        LensCase{"BuiltInTable", record(0, 0, 0, 0, 195), "texture", 3.316125578789445, 652},
        LensCase{"PolynomialTo95", record(0, 0, 590.9091f, 0.001f, 195), "texture", 3.316125578789445, 951},
        LensCase{"SubtypeWithoutK1", record(0, 1, 600, 0, 200), "equisolid", 3.14159265359, 0},
        LensCase{"SubtypeToHalfTheField", record(0, 1, 600, 0.01f, 200), "texture", 200 / 180.0 * 3.14159265359, 1001},
        LensCase{"ZeroFieldFallsBack", record(0, 1, 600, 0.01f, 0), "equisolid", 3.14159265359, 0},
        LensCase{"NegativeFieldFallsBack", record(0, 1, 600, 0.01f, -10), "equisolid", 3.14159265359, 0},
        LensCase{"InfiniteFieldFallsBack", record(0, 1, 600, 0.01f, INFINITY), "equisolid", 3.14159265359, 0}),
    [](const ::testing::TestParamInfo<LensCase>& info) { return info.param.name; });

TEST(ViewCameraSetup, PolynomialTableIsTheImageRadiusOverHalfTheSensor)
{
    CameraGeometry g = record(0, 0, 590.9091f, 0.02f, 195);
    g.k2 = 0.001f;
    const QVector<float> table = ViewCameraSetup::polynomialTable(g, 95);
    ASSERT_EQ(table.size(), 951);
    EXPECT_EQ(table[0], 0.0f);
    // Entry 50 stands for 5 degrees, about 0.0873 rad. The radius comes to about 51.57 pixels, and
    // over 1024 to about 0.0504.
    const double theta = 50 * 0.1 * 0.017453292519944444;
    const double expected = 590.9091f * theta * (1 + 0.02f * theta * theta + 0.001f * std::pow(theta, 4)) / 1024;
    EXPECT_NEAR(table[50], expected, 1e-6);
}

TEST(ViewCameraSetup, BuiltInTableRunsFromZeroToOneThroughItsMeasuredPoints)
{
    const QVector<double> raw = LensMappingTable::rawValues();
    ASSERT_EQ(raw.size(), 652);
    EXPECT_EQ(raw[0], 0.0);
    EXPECT_EQ(raw[1], 0.006788263482946677);
    EXPECT_EQ(raw[2], 0.013576526965893353);
    EXPECT_EQ(raw[651], 3.588285);
    for (int i = 1; i < raw.size(); ++i) {
        // Strictly rising, so two equal neighbours fail as well.
        ASSERT_GT(raw[i], raw[i - 1]) << "rising at " << i;
    }
    // The curve between them joins the measured points without a step.
    EXPECT_NEAR(raw[3] - raw[2], 0.006788263482946677, 1e-7);
    EXPECT_NEAR(raw[651] - raw[650], raw[650] - raw[649], 1e-4);
    const QVector<float> table = LensMappingTable::normalised();
    EXPECT_EQ(table.first(), 0.0f);
    // Exactly 1, since the last raw value of 3.588285 is the one the table is scaled to.
    EXPECT_EQ(table.last(), 1.0f);
}

TEST(ViewCameraSetup, EyeFrustumHasAHalfAngleOf0915RadiansBothWays)
{
    const QMatrix4x4 left = ViewCameraSetup::leftProjection(0);
    EXPECT_EQ(left, ViewCameraSetup::rightProjection(0));
    // A ray 0.915 rad off axis lands on the frustum's edge.
    const QVector3D edge = left.map(QVector3D(float(std::tan(0.915)), 0, -1));
    EXPECT_NEAR(edge.x(), 1.0, 1e-5);
    const QVector3D top = left.map(QVector3D(0, float(std::tan(0.915)), -1));
    EXPECT_NEAR(top.y(), 1.0, 1e-5);
    // A point straight ahead lands right of the middle once the frustum has moved left.
    const QVector3D shifted = ViewCameraSetup::leftProjection(0.01).map(QVector3D(0, 0, -1));
    EXPECT_GT(shifted.x(), 0.0f) << "a positive offset moves the left frustum left";
}

TEST(ViewCameraSetup, CropAtOneIsAFractionWithThePrincipalPointAndAboveOneIsPixels)
{
    // The source of 200 by 100 is smaller than its texture of 256 by 128, so the crop has to be
    // expressed in the texture's size.
    SourceTexture t;
    t.size = QSize(256, 128);
    t.sourceSize = QSize(200, 100);
    CameraGeometry g;
    g.imageWidth = 2000;
    g.imageHeight = 1000;
    g.cx = 1100;
    g.cy = 450;
    g.rectX = 0.1f;
    g.rectY = 0.2f;
    g.rectWidth = 1.0f;
    g.rectHeight = 0.5f;
    const QRectF fraction = ViewCameraSetup::sourceRect(g, t);
    // The width is 200 / 256 = 0.78125. The principal point at 0.55 of the image shifts x by 0.05
    // of that width, and the crop's own start adds 20 / 256, together about 0.117.
    const double w = 200 * 1.0 / 256;
    const double h = 100 * 0.5 / 128;
    EXPECT_NEAR(fraction.width(), w, 1e-6);
    EXPECT_NEAR(fraction.height(), h, 1e-6);
    EXPECT_NEAR(fraction.x(), (1100.0 / 2000 - 0.5) * w + 200 * 0.1 / 256, 1e-6);
    EXPECT_NEAR(fraction.y(), (450.0 / 1000 - 0.5) * h + 100 * 0.2 / 128, 1e-6);

    // The principal point keeps its values but no longer counts: x is simply 16 / 256 = 0.0625.
    // The width of 1.5 lies just above the switch from fractions to pixels.
    g.rectX = 16;
    g.rectY = 8;
    g.rectWidth = 1.5f;
    g.rectHeight = 64;
    const QRectF pixels = ViewCameraSetup::sourceRect(g, t);
    EXPECT_NEAR(pixels.x(), 16.0 / 256, 1e-7);
    EXPECT_NEAR(pixels.y(), 8.0 / 128, 1e-7);
    EXPECT_NEAR(pixels.width(), 1.5 / 256, 1e-7);
    EXPECT_NEAR(pixels.height(), 64.0 / 128, 1e-7);
}

// --- Head angles ---

QMatrix4x4 rotation(const QQuaternion& q)
{
    QMatrix4x4 m;
    m.rotate(q);
    return m;
}

struct BranchCase
{
    const char* name;
    QQuaternion q;
};

class QuaternionOfMatrix : public ::testing::TestWithParam<BranchCase>
{
};

TEST_P(QuaternionOfMatrix, RecoversTheRotationInEveryBranch)
{
    const QQuaternion q = GetParam().q.normalized();
    const HeadAngles::Quaternion r = HeadAngles::quaternionOf(rotation(q));
    // q and -q describe the same rotation, so the result is compared after matching its sign
    // through the dot product.
    const double sign = (r.w * q.scalar() + r.x * q.x() + r.y * q.y() + r.z * q.z()) < 0 ? -1 : 1;
    EXPECT_NEAR(r.w * sign, q.scalar(), 1e-5);
    EXPECT_NEAR(r.x * sign, q.x(), 1e-5);
    EXPECT_NEAR(r.y * sign, q.y(), 1e-5);
    EXPECT_NEAR(r.z * sign, q.z(), 1e-5);
}

// The trace of the rotation is 1 + 2 cos(angle): about 2.53 at 40 degrees, but -0.97 at 170. In
// the three negative cases the largest diagonal element follows the axis that dominates, which
// selects the branch.
INSTANTIATE_TEST_SUITE_P(Branches, QuaternionOfMatrix,
                         ::testing::Values(BranchCase{"PositiveTrace", QQuaternion::fromAxisAndAngle(1, 2, 3, 40)},
                                           BranchCase{"LargestM00", QQuaternion::fromAxisAndAngle(1, 0.1f, 0.2f, 170)},
                                           BranchCase{"LargestM11", QQuaternion::fromAxisAndAngle(0.1f, 1, 0.2f, 170)},
                                           BranchCase{"LargestM22", QQuaternion::fromAxisAndAngle(0.2f, 0.1f, 1, 170)}),
                         [](const ::testing::TestParamInfo<BranchCase>& info) { return info.param.name; });

TEST(HeadAngles, GimbalLimitsPutTheWholeTurnIntoRoll)
{
    for (double sign : {1.0, -1.0}) {
        // A quaternion holds half the angle, so 45 degrees here make a pitch of 90.
        const double half = sign * M_PI / 4; // pitch of +-90 degrees
        HeadAngles::Quaternion q{std::cos(half), std::sin(half), 0, 0};
        const HeadAngles::Euler e = HeadAngles::eulerOf(q);
        // At the limit yaw and roll turn about the same axis, so yaw is fixed at 0. Pitch and yaw
        // are compared exactly, because they are set there and not computed with rounding.
        EXPECT_EQ(e.pitch, sign * 1.5707963267948966);
        EXPECT_EQ(e.yaw, 0.0);
        EXPECT_NEAR(e.roll, std::atan2(0.0, q.x * q.x + q.w * q.w), 1e-12);
    }
    // A turn of 0.4 about the vertical; fabs() leaves its sign open.
    const HeadAngles::Euler plain = HeadAngles::eulerOf({std::cos(0.2), 0, std::sin(0.2), 0});
    EXPECT_NEAR(std::fabs(plain.yaw), 0.4, 1e-9);
    EXPECT_NEAR(plain.pitch, 0.0, 1e-12);
}

TEST(HeadAngles, YawSeamStepsAFullTurnWhilePitchAndRollStayContinuous)
{
    HeadAngles angles;
    // Turn the head about the vertical through the half turn, with a little pitch.
    double previousYaw = 0;
    double biggestYawStep = 0;
    double biggestPitchStep = 0;
    double previousPitch = 0;
    for (int degrees = 150; degrees <= 210; degrees += 10) {
        // The pitch stands on the right, so it is applied first and the turn about the vertical
        // carries it along.
        const QQuaternion q =
            QQuaternion::fromAxisAndAngle(0, 1, 0, float(degrees)) * QQuaternion::fromAxisAndAngle(1, 0, 0, 5.0f);
        angles.update(rotation(q));
        // The first pose has no predecessor to compare with, as the previous values still hold
        // their initial 0.
        if (degrees > 150) {
            biggestYawStep = std::max(biggestYawStep, std::fabs(angles.totalYaw - previousYaw));
            biggestPitchStep = std::max(biggestPitchStep, std::fabs(angles.totalPitch - previousPitch));
        }
        previousYaw = angles.totalYaw;
        previousPitch = angles.totalPitch;
    }
    // Yaw is not unwrapped: the 10 degree turn across the seam shows as 360 - 10 = 350 degrees,
    // about 6.11 rad.
    EXPECT_NEAR(biggestYawStep, 2 * M_PI - 10 * M_PI / 180, 0.05) << "the seam steps by about a full turn";
    EXPECT_LT(biggestPitchStep, 0.2) << "pitch is wrapped";

    HeadAngles wrap;
    // Starts close to the half turn. 178 degrees are 3.107 rad, and going from -3.1 to 3.107 is a
    // raw step of 6.207; less a full turn it is about -0.08, within the limit.
    wrap.lastPitch = 3.1;
    wrap.lastRoll = -3.1;
    wrap.update(rotation(QQuaternion::fromAxisAndAngle(0, 0, 1, -178.0f)));
    EXPECT_LT(std::fabs(wrap.totalRoll), 0.2) << "a roll across the half turn is wrapped";
}

// --- OpenVR recentring ---

TEST(OpenVRRecentring, GivesTheConjugateOfTheRecentredHeadForAnUnchangedPose)
{
    // The axis has a part in all three directions, so z is not zero and the change of its sign has
    // an effect.
    const QQuaternion head = QQuaternion::fromAxisAndAngle(0.3f, 1, 0.2f, 35).normalized();
    const QQuaternion recentre = OpenVRHmd::recentreFor(head);
    EXPECT_TRUE(qFuzzyCompare(recentre, QQuaternion(head.scalar(), head.x(), head.y(), -head.z()).normalized()));
    const QMatrix4x4 orientation = OpenVRHmd::orientationFor(recentre, head);
    QMatrix4x4 expected;
    // The two rotations are combined first and conjugated afterwards; the order matters because
    // quaternion products do not commute.
    expected.rotate((QQuaternion(head.scalar(), head.x(), head.y(), -head.z()).normalized() * head).conjugated());
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(orientation.constData()[i], expected.constData()[i], 1e-5);
    }
    vr::HmdMatrix34_t m;
    const QMatrix3x3 r = head.toRotationMatrix();
    for (int a = 0; a < 3; ++a) {
        for (int b = 0; b < 3; ++b) {
            // Both sides take the row first, so the rotation is copied without being transposed.
            m.m[a][b] = r(a, b);
        }
    }
    const QQuaternion back = OpenVRHmd::quaternionOf(m);
    // A turn of 35 degrees has a clearly positive scalar part, so no sign has to be matched here.
    EXPECT_NEAR(back.scalar(), head.scalar(), 1e-5);
    EXPECT_NEAR(back.x(), head.x(), 1e-5);
    EXPECT_NEAR(back.z(), head.z(), 1e-5);
}

} // namespace
