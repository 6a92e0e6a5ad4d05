#include "CameraRig.h"
#include "CapturedLog.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Ids = CameraRig::SourceList;

CameraGeometry fisheye(float yaw, float pitch = 0, uint8_t variant = 0)
{
    CameraGeometry g;
    g.lensModel = 0;
    g.lensVariant = variant;
    g.yaw = yaw;
    g.pitch = pitch;
    return g;
}

CameraGeometry panoramaEye(uint8_t eye)
{
    CameraGeometry g;
    g.lensModel = 2;
    g.lensVariant = eye;
    g.fieldOfView = 360;
    return g;
}

// Eight fisheyes around the horizon, 45 degrees apart.
QMap<quint8, CameraGeometry> ring()
{
    QMap<quint8, CameraGeometry> rig;
    for (quint8 i = 0; i < 8; ++i) {
        rig[i] = fisheye(45.0f * i);
    }
    return rig;
}

TEST(CameraRig, ARingPairsEachCameraWithTheOneOppositeAndLogsThem)
{
    CapturedLog log;
    CameraRig rig;
    rig.setGeometry(ring());
    EXPECT_EQ(rig.oppositePair(), (Ids{0, 4, 1, 5, 2, 6, 3, 7}));
    EXPECT_TRUE(log.contains("Opposite pair: (0, 4, 1, 5, 2, 6, 3, 7)"));
    EXPECT_EQ(rig.sourceIds(), (Ids{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(CameraRig::idListText({}), "()");
    EXPECT_EQ(CameraRig::idListText({7}), "(7)");
}

TEST(CameraRig, TheAxisFollowsYawAndPitchButNotRoll)
{
    CameraGeometry g = fisheye(90, 0);
    g.roll = 40;
    const QVector3D side = CameraRig::cameraAxis(g);
    EXPECT_NEAR(side.x(), 1, 1e-6);
    EXPECT_NEAR(side.z(), 0, 1e-6);
    const QVector3D up = CameraRig::cameraAxis(fisheye(0, -90));
    EXPECT_NEAR(up.y(), 1, 1e-6);
    EXPECT_NEAR(CameraRig::angleBetween(QVector3D(0, 0, 1), QVector3D(1, 0, 0)), 90.0, 1e-3);
}

struct SingleCase
{
    quint8 id;
    uint8_t variant;
    quint8 expected;
};

class SingleCamera : public ::testing::TestWithParam<SingleCase>
{
};

TEST_P(SingleCamera, HasTheOppositePairOfItsSubtypeWhateverItsId)
{
    CameraRig rig;
    rig.setGeometry({{GetParam().id, fisheye(0, 0, GetParam().variant)}});
    const quint8 e = GetParam().expected;
    EXPECT_EQ(rig.oppositePair(), (Ids{e, e}));
    // Looking at it: the camera itself over its pair, the pair's id only once.
    const auto lists = rig.selectSources(0, 0, 0);
    const Ids expected = GetParam().id == e ? Ids{e} : Ids{e, GetParam().id};
    EXPECT_EQ(lists.first, expected);
    EXPECT_EQ(lists.second, expected);
}

INSTANTIATE_TEST_SUITE_P(Subtypes, SingleCamera,
                         ::testing::Values(SingleCase{5, 0, 0}, SingleCase{5, 3, 1}, SingleCase{0, 1, 1},
                                           SingleCase{1, 0, 0}));

TEST(CameraRig, PanoramaEyesAreShownWhereverTheViewTurns)
{
    CameraRig rig;
    rig.setGeometry({{0, panoramaEye(0)}, {1, panoramaEye(1)}});
    EXPECT_TRUE(rig.oppositePair().isEmpty());
    for (double yaw : {0.0, 90.0, -170.0}) {
        const auto lists = rig.selectSources(yaw, 30, 10);
        EXPECT_EQ(lists.first, Ids{0});
        EXPECT_EQ(lists.second, Ids{1});
    }
    EXPECT_EQ(rig.leftDirection(), QVector3D()) << "the directions are left as they were";
}

TEST(CameraRig, ARingGivesTheStereoPairOverTheOppositePair)
{
    CameraRig rig;
    rig.setGeometry(ring());
    // Eyes at yaw 37.5 and 7.5: camera 1 (45) for the left eye, camera 0 for the right, each on top.
    const auto lists = rig.selectSources(22.5, 0, 0);
    EXPECT_EQ(lists.first, (Ids{4, 0, 1}));
    EXPECT_EQ(lists.second, (Ids{4, 1, 0}));
    const float s = std::sin(37.5f * 3.14159265f / 180), c = std::cos(37.5f * 3.14159265f / 180);
    EXPECT_NEAR(rig.leftDirection().x(), s, 1e-5);
    EXPECT_NEAR(rig.leftDirection().z(), c, 1e-5);
    EXPECT_NEAR(rig.rightDirection().x(), std::sin(7.5f * 3.14159265f / 180), 1e-5);

    // Facing camera 6 (270): eyes at 285 and 255, pair (7, 6) over the opposite pair (0, 4).
    const auto back = rig.selectSources(-90 + 22.5, 0, 0);
    EXPECT_EQ(back.first.last(), 7);
    EXPECT_EQ(back.second.last(), 6);
    EXPECT_EQ(back.first.mid(0, 2), (Ids{4, 0}));
}

struct PairCase
{
    const char* name;
    QMap<quint8, CameraGeometry> rig;
    Ids left;
    Ids right;
};

class PairSearch : public ::testing::TestWithParam<PairCase>
{
};

TEST_P(PairSearch, ChoosesAPairTheNearestCameraOrTheOppositePair)
{
    CameraRig rig;
    rig.setGeometry(GetParam().rig);
    const auto lists = rig.selectSources(0, 0, 0);
    EXPECT_EQ(lists.first, GetParam().left);
    EXPECT_EQ(lists.second, GetParam().right);
}

// Looking along yaw 0 the eyes look along +15 and -15.
INSTANTIATE_TEST_SUITE_P(
    Rules, PairSearch,
    ::testing::Values(
        // The right camera 54 degrees off its eye: a pair.
        PairCase{"LargerAngleBelow55MakesAPair", {{0, fisheye(15)}, {1, fisheye(-69)}}, {1, 0}, {0, 1}},
        // 56 degrees: no pair, the camera nearest the view (15 degrees) alone.
        PairCase{"LargerAngle56FallsBackToTheNearestCamera", {{0, fisheye(15)}, {1, fisheye(-71)}}, {0}, {0}},
        // Both pairs have an eye 60 degrees or more off: the nearest camera, whatever the scores.
        PairCase{"NoPairBelow55TakesTheNearestCamera", {{0, fisheye(75)}, {1, fisheye(25)}}, {1}, {1}},
        // Nothing within 40 degrees and no pair: only the opposite pair, second id on top.
        PairCase{"NothingNearGivesTheOppositePairAlone", {{0, fisheye(60)}, {1, fisheye(240)}}, {1, 0}, {1, 0}},
        // Baseline across the eyes (one camera above the other) never pairs.
        PairCase{"CamerasAboveEachOtherDoNotPair", {{0, fisheye(0, -30)}, {1, fisheye(0, 35)}}, {0}, {0}}),
    [](const ::testing::TestParamInfo<PairCase>& info) { return std::string(info.param.name); });

} // namespace
