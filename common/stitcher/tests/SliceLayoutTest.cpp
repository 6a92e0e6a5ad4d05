/*
 * Builds slice layouts from fixed spans and slice counts and checks which cameras each slice
 * joins, its yaw, its flags, its partner and its baseline. Expected slices are written as Row
 * tables that expectRows compares entry by entry, and raiseCode turns a refused count into a plain
 * number. Most tests call SliceLayout::build directly, while the store test goes through
 * Datastorage, where cameras are set first and updateSliceLayout is called after. The last test
 * covers the separate function blendRamp.
 */
#include "SliceLayout.h"
#include "CameraParameters.h"
#include "Datastorage.h"
#include "StitcherException.h"
#include "StitcherParameters.h"

#include "MessageCapture.h"

#include <gtest/gtest.h>

namespace {

struct Row
{
    int cameraA;
    int cameraB;
    float yaw;
    int flags[4];
    // Index, in the same list, of the slice with the two cameras swapped: 0 and 1 name each other,
    // as do 2 and 3.
    int reverseIndex;
};

void expectRows(const QVector<Slice>& slices, const std::vector<Row>& rows, const char* what)
{
    // An ASSERT leaves only this helper, not the calling test; here it keeps the loop from
    // indexing past a list that is too short.
    ASSERT_EQ(slices.size(), int(rows.size())) << what;
    for (size_t i = 0; i < rows.size(); ++i) {
        const Slice& s = slices[int(i)];
        const Row& r = rows[i];
        SCOPED_TRACE(std::string(what) + " slice " + std::to_string(i));
        EXPECT_EQ(s.cameraA, r.cameraA);
        EXPECT_EQ(s.cameraB, r.cameraB);
        EXPECT_FLOAT_EQ(s.angles.x(), r.yaw);
        EXPECT_EQ(s.angles.y(), 0.0f);
        EXPECT_EQ(s.angles.z(), 0.0f);
        for (int f = 0; f < 4; ++f) {
            EXPECT_EQ(s.directionFlags[f], r.flags[f]) << "flag " << f;
        }
        EXPECT_EQ(s.reverseIndex, r.reverseIndex);
        // Both directions of a pair look the same way.
        EXPECT_EQ(s.reverseAngles, s.angles);
    }
}

int32_t raiseCode(int count)
{
    MessageCapture quiet;
    try {
        SliceLayout::build({}, false, 90, -90, count);
    } catch (const StitcherException& e) {
        return e.code;
    }
    return 0;
}

} // namespace

TEST(SliceLayout, TheStagesSpanGivesSixMainSlicesBetweenNeighbours)
{
    // Six slices are three pairs, so each pair gets 180 / 3 = 60 degrees and looks at its middle:
    // 90 - 30 = 60, then 0, then -60.
    const SliceLayout layout = SliceLayout::build({}, false, 90, -90, 6);
    expectRows(layout.slices,
               {{0, 1, 60, {0, 1, 0, 0}, 1},
                {1, 0, 60, {1, 0, 0, 0}, 0},
                {1, 2, 0, {0, 1, 0, 0}, 3},
                {2, 1, 0, {1, 0, 0, 0}, 2},
                {2, 3, -60, {0, 1, 0, 0}, 5},
                {3, 2, -60, {1, 0, 0, 0}, 4}},
               "main");
    EXPECT_TRUE(layout.extraSlices.isEmpty());
    EXPECT_EQ(layout.sliceCount, 6);
    EXPECT_EQ(layout.startAngle, 90.0f);
    EXPECT_EQ(layout.endAngle, -90.0f);
    const Slice identity = layout.identitySlice();
    EXPECT_EQ(identity.cameraA, -1);
    EXPECT_EQ(identity.cameraB, -1);
    EXPECT_EQ(identity.reverseIndex, 0);
    EXPECT_EQ(identity.angles, QVector3D());
    EXPECT_EQ(identity.directionFlags[1], 0);
}

TEST(SliceLayout, AFullTurnClosesTheRing)
{
    // Four pairs share 360 degrees at 90 each, with middles at 135, 45, -45 and -135. The fourth
    // pair joins camera 3 to camera 0 instead of going on to 4.
    const SliceLayout layout = SliceLayout::build({}, false, 180, -180, 8);
    expectRows(layout.slices,
               {{0, 1, 135, {0, 1, 0, 0}, 1},
                {1, 0, 135, {1, 0, 0, 0}, 0},
                {1, 2, 45, {0, 1, 0, 0}, 3},
                {2, 1, 45, {1, 0, 0, 0}, 2},
                {2, 3, -45, {0, 1, 0, 0}, 5},
                {3, 2, -45, {1, 0, 0, 0}, 4},
                {3, 0, -135, {0, 1, 0, 0}, 7},
                {0, 3, -135, {1, 0, 0, 0}, 6}},
               "ring");
}

TEST(SliceLayout, ExtraFlowsPairEveryRadialCameraWithTopAndBottom)
{
    const SliceLayout layout = SliceLayout::build({}, true, 90, -90, 6);
    EXPECT_EQ(layout.slices.size(), 6);
    std::vector<Row> rows;
    const int pairs[12][3] = {{0, 4, 60}, {0, 6, 60}, {1, 4, 30},  {1, 6, 30},  {1, 5, 0},   {1, 7, 0},
                              {2, 4, 0},  {2, 6, 0},  {2, 5, -30}, {2, 7, -30}, {3, 5, -60}, {3, 7, -60}};
    // Pair p fills entries 2p and 2p + 1, which point at each other; the pair {3, 5}, at p = 10,
    // gives entries 20 and 21.
    for (int p = 0; p < 12; ++p) {
        const int a = pairs[p][0];
        const int b = pairs[p][1];
        const float yaw = float(pairs[p][2]);
        // Top pairs are (0, 1) outward, bottom pairs (1, 0).
        const bool top = b == 4 || b == 5;
        rows.push_back({a, b, yaw, {0, 0, top ? 0 : 1, top ? 1 : 0}, 2 * p + 1});
        rows.push_back({b, a, yaw, {0, 0, top ? 1 : 0, top ? 0 : 1}, 2 * p});
    }
    expectRows(layout.extraSlices, rows, "extra");
}

TEST(SliceLayout, BaselinesJoinTheCameraCentresInTheSlicesDirection)
{
    QVector<CameraParameters> cameras(4);
    cameras[1].cameraCentre = QVector3D(0.06f, 0, 0);
    cameras[2].cameraCentre = QVector3D(0.06f, 0, 0);
    cameras[3].cameraCentre = QVector3D(0.06f, 0, 0.06f);
    // Start 150 with one pair: slice yaw 90.
    const SliceLayout turned = SliceLayout::build(cameras, false, 180, 0, 2);
    ASSERT_FLOAT_EQ(turned.slices[0].angles.x(), 90.0f);
    // Seen from yaw 90, the step of 0.06 along x from camera 0 to camera 1 lies along z, and the
    // reverse slice has it negated.
    EXPECT_NEAR(turned.slices[0].baseline.x(), 0.0f, 1e-6f);
    EXPECT_NEAR(turned.slices[0].baseline.y(), 0.0f, 1e-6f);
    EXPECT_NEAR(turned.slices[0].baseline.z(), 0.06f, 1e-6f);
    EXPECT_NEAR(turned.slices[1].baseline.z(), -0.06f, 1e-6f);

    const SliceLayout stage = SliceLayout::build(cameras, true, 90, -90, 6);
    // Cameras 1 and 2 share a centre.
    EXPECT_EQ(stage.slices[2].baseline, QVector3D());
    // Slice 4 looks at -60: (0, 0, 0.06) seen from there.
    const QVector3D b = stage.slices[4].baseline;
    EXPECT_NEAR(b.length(), 0.06f, 1e-6f);
    // 0.06 x sin 60 is about 0.052. With the length fixed at 0.06, that leaves 0.03 for the size
    // of z.
    EXPECT_NEAR(b.x(), 0.06f * std::sin(60.0f * 3.14159265f / 180.0f), 1e-6f);
    // Extra slices to cameras the list lacks measure from the origin.
    EXPECT_NEAR(stage.extraSlices[0].baseline.length(), 0.0f, 1e-6f);
    EXPECT_NEAR(stage.extraSlices[20].baseline.length(), QVector3D(0.06f, 0, 0.06f).length(), 1e-6f);
}

TEST(SliceLayout, CountsWithoutAReverseForEverySliceAreRefused)
{
    // Odd counts leave a slice without a partner (7 is three pairs and one over), and 0 and -2
    // give no slices at all.
    for (int count : {0, 1, 3, 7, -2}) {
        EXPECT_EQ(raiseCode(count), 1) << count;
    }
    EXPECT_EQ(raiseCode(2), 0);
}

TEST(SliceLayout, TheStoreRebuildsItsLayoutFromTheCurrentCameras)
{
    StitcherParameters parameters;
    Datastorage store(&parameters);
    EXPECT_TRUE(store.sliceLayout().slices.isEmpty());
    EXPECT_EQ(store.sliceLayout().sliceCount, 0);
    for (int i = 0; i < 4; ++i) {
        store.setCameraParameters(i, 0, 0, 0, 1024, 1024, 0, 0, 0, 195, 800, 800, 0, 0, 0, 0);
    }
    // Camera 1 moves 60 mm along x between two frames.
    store.updateSliceLayout(false, 90, -90, 6);
    // All four cameras were set alike, so their centres coincide.
    EXPECT_EQ(store.sliceLayout().slices[0].baseline, QVector3D());
    store.setCameraParameters(1, 0, 0, 0, 1024, 1024, 60, 0, 0, 195, 800, 800, 0, 0, 0, 0);
    store.updateSliceLayout(true, 90, -90, 6);
    const SliceLayout& layout = store.sliceLayout();
    EXPECT_EQ(layout.extraSlices.size(), 24);
    EXPECT_NEAR(layout.slices[0].baseline.length(), 0.06f, 1e-6f);
    EXPECT_NEAR((layout.slices[0].baseline + layout.slices[1].baseline).length(), 0.0f, 1e-6f);
}

TEST(SliceLayout, BlendRampFallsFromOneToZeroOverHalfAUnit)
{
    // The cases follow 1 - 2x held between 0 and 1: 0.1 gives 0.8, 0.25 gives 0.5, and -1 and 2
    // stop at the ends.
    const std::pair<float, float> cases[] = {{-1.0f, 1.0f}, {0.0f, 1.0f}, {0.1f, 0.8f},
                                             {0.25f, 0.5f}, {0.5f, 0.0f}, {2.0f, 0.0f}};
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(blendRamp(c.first), c.second) << c.first;
    }
}
