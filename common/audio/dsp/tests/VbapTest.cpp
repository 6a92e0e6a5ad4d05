/*
 * Checks the loudspeaker layout rules and the panning gain table. Layouts are parallel azimuth and
 * elevation lists in degrees; they go either into the layout check, whose code is compared, or
 * through a builder into a table that is then looked up by direction. Table cells lie 2 degrees
 * apart in azimuth and 5 in elevation, so a lookup answers for the nearest cell. Expected gains
 * come from plane geometry, from symmetry or from an external numpy solve, whose test is skipped
 * when the reference is unavailable.
 */
#include "layout/LayoutPresets.h"
#include "layout/Triangulation.h"
#include "layout/VbapTable.h"

#include "AudioReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <ostream>
#include <vector>

namespace {

struct CheckCase
{
    const char* what;
    std::vector<float> azimuths, elevations;
    int code;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// CheckCase; failures then show the case's name.
void PrintTo(const CheckCase& c, std::ostream* os)
{
    *os << c.what;
}

class LayoutCheck : public ::testing::TestWithParam<CheckCase>
{
};

TEST_P(LayoutCheck, GivesItsCode)
{
    const CheckCase& c = GetParam();
    EXPECT_EQ(layout_check(c.azimuths.data(), c.elevations.data(), static_cast<int>(c.azimuths.size())), c.code);
}

std::vector<float> ring(int n, float elevation)
{
    std::vector<float> v(static_cast<size_t>(n), elevation);
    return v;
}

// Starts at -180 and stops one step short of +180, which would repeat the first direction: 18
// speakers give -180, -160 and so on up to 160.
std::vector<float> ringAzimuths(int n)
{
    std::vector<float> v;
    for (int i = 0; i < n; ++i) {
        v.push_back(-180.0f + 360.0f * static_cast<float>(i) / static_cast<float>(n));
    }
    return v;
}

// Code 0 accepts the layout; the others name the rule that is broken. Azimuths 0, 170 and -100
// leave gaps of 170, 90 and 100 degrees, and 170 exceeds 160. A ring of 27 is one above the 26
// that a later test expects to be accepted.
INSTANTIATE_TEST_SUITE_P(
    Codes, LayoutCheck,
    ::testing::Values(CheckCase{"five-speaker preset", {30, -30, 0, 110, -110}, {0, 0, 0, 0, 0}, 0},
                      CheckCase{"one speaker", {0}, {0}, 1},
                      CheckCase{"twenty-seven speakers", ringAzimuths(27), ring(27, 0), 2},
                      CheckCase{"stereo at 85", {85, -85}, {0, 0}, 3},
                      CheckCase{"horizontal gap above 160", {0, 170, -100}, {0, 0, 0}, 3},
                      CheckCase{"only two horizontal", {0, 120, 240, 0}, {0, 0, 30, 60}, 3},
                      CheckCase{"elevation 10", {30, -30, 0, 110, -110, 45}, {0, 0, 0, 0, 0, 10}, 4},
                      CheckCase{"elevation -10", {30, -30, 0, 110, -110, 45}, {0, 0, 0, 0, 0, -10}, 5},
                      CheckCase{"stereo swapped", {-30, 30}, {0, 0}, 6},
                      CheckCase{"stereo raised", {30, -30}, {5, 0}, 6},
                      CheckCase{"two speakers 5 degrees apart", {30, -30, 0, 5, 110, -110}, {0, 0, 0, 0, 0, 0}, 7}));

VbapTablePtr makeTable(const std::vector<float>& az, const std::vector<float>& el, int virtualSpeakers)
{
    // Starting from null would let a builder that returns without writing pass the empty-holder
    // checks.
    vbap_table* raw = reinterpret_cast<vbap_table*>(0x1); // the builder must overwrite the holder
    vbap_table_create(&raw, az.data(), el.data(), static_cast<int>(az.size()), virtualSpeakers);
    return VbapTablePtr(raw);
}

std::vector<float> gainsOf(const vbap_table* table, float az, float el)
{
    // The -1 fill makes a speaker that the lookup skips stand out, as no valid gain is negative.
    std::vector<float> g(static_cast<size_t>(table->speakers), -1.0f);
    vbap_table_gains(table, az, el, g.data());
    return g;
}

TEST(VbapTable, FiveSpeakerPresetPansFifteenDegreesBetweenThirtyAndZeroOnly)
{
    const std::vector<float> az = {30, -30, 0, 110, -110}, el(5, 0.0f);
    ASSERT_EQ(layout_check(az.data(), el.data(), 5), 0);
    VbapTablePtr table = makeTable(az, el, 1);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->topMode, 2);
    EXPECT_EQ(table->bottomMode, 2);
    EXPECT_FLOAT_EQ(table->maxElevation, 0.0f);
    EXPECT_FLOAT_EQ(table->minElevation, 0.0f);
    // 15 degrees looks up the 16-degree column: plane VBAP between 30 and 0, to unit energy.
    const double p = 16.0 * M_PI / 180.0, s = 30.0 * M_PI / 180.0;
    // Solves for the weights that point the two speaker vectors at 16 degrees: g30 = 0.2756 / 0.5
    // = 0.5513 and g0 = 0.9613 - 0.5513 * 0.8660 = 0.4838. Their norm is 0.7335, so the speakers
    // get about 0.7516 and 0.6596.
    const double g30 = std::sin(p) / std::sin(s), g0 = std::cos(p) - g30 * std::cos(s);
    const double norm = std::hypot(g30, g0);
    for (float elevation : {0.0f, 40.0f, -60.0f}) {
        const std::vector<float> g = gainsOf(table.get(), 15.0f, elevation);
        EXPECT_NEAR(g[0], g30 / norm, 2e-4) << elevation;
        EXPECT_NEAR(g[2], g0 / norm, 2e-4) << elevation;
        EXPECT_FLOAT_EQ(g[1] + g[3] + g[4], 0.0f) << elevation;
    }
    for (float g : table->gains) {
        // Stored gains stop at a floor of 0.0001 instead of reaching zero; the 2e-4 tolerances
        // above leave room for it.
        EXPECT_GE(g, 0.0001f);
    }
}

TEST(VbapTable, StereoClampsToTheSpeakersAndFoldsTheRear)
{
    const std::vector<float> az = {30, -30}, el = {0, 0};
    VbapTablePtr table = makeTable(az, el, 1);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->twoD, 1);
    // 90 degrees lies outside the pair and clamps to the speaker at 30. Further down, 180 folds to
    // the front centre, where equal shares at unit energy are sqrt(0.5) = 0.7071.
    std::vector<float> g = gainsOf(table.get(), 90.0f, 0.0f);
    EXPECT_NEAR(g[0], 1.0f, 1e-6);
    EXPECT_NEAR(g[1], 0.0f, 1e-6);
    g = gainsOf(table.get(), 180.0f, 20.0f);
    EXPECT_NEAR(g[0], 0.7071f, 1e-4);
    EXPECT_NEAR(g[1], 0.7071f, 1e-4);
    const std::vector<float> swapped = {-30, 30};
    EXPECT_FALSE(makeTable(swapped, el, 1));
}

TEST(VbapTable, AzimuthsWrapIntoTheTableAndNonFiniteAnglesTakeTheFirstCell)
{
    EXPECT_EQ(vbap_table_azimuth_index(-30.0f), vbap_table_azimuth_index(330.0f));
    // 359 lies halfway between two columns and goes up to 360, which wraps to column 0, while 358
    // / 2 = 179 is the last of 180 columns.
    EXPECT_EQ(vbap_table_azimuth_index(359.0f), 0);
    EXPECT_EQ(vbap_table_azimuth_index(358.0f), 179);
    EXPECT_EQ(vbap_table_azimuth_index(-30.0f + 720.0f), vbap_table_azimuth_index(-30.0f));
    // -1e9 is exact in a float and leaves -280 after fmod, which is 80 degrees or column 40.
    EXPECT_EQ(vbap_table_azimuth_index(-1e9f), vbap_table_azimuth_index(std::fmod(-1e9f, 360.0f)));
    EXPECT_EQ(vbap_table_azimuth_index(NAN), 0);
    EXPECT_EQ(vbap_table_azimuth_index(INFINITY), 0);

    float az[14], el[14];
    layout_from_preset(az, el, 14);
    std::vector<float> azDeg, elDeg;
    for (int i = 0; i < 14; ++i) {
        azDeg.push_back(std::round(az[i] * 180.0f / 3.1415927f));
        elDeg.push_back(std::round(el[i] * 180.0f / 3.1415927f));
    }
    VbapTablePtr table = makeTable(azDeg, elDeg, 1);
    ASSERT_TRUE(table);
    EXPECT_EQ(gainsOf(table.get(), -30.0f, 10.0f), gainsOf(table.get(), 330.0f, 10.0f));
    EXPECT_EQ(gainsOf(table.get(), 359.0f, 0.0f), gainsOf(table.get(), 0.0f, 0.0f));
    EXPECT_EQ(gainsOf(table.get(), NAN, NAN), gainsOf(table.get(), 0.0f, -90.0f));
    // Rows run from 0 at -90 degrees to 36 at +90 in steps of 5, and finite angles beyond them
    // stop at the ends.
    EXPECT_EQ(vbap_table_elevation_index(table.get(), 1e30f), 36);
    EXPECT_EQ(vbap_table_elevation_index(table.get(), -1e30f), 0);
}

TEST(VbapTable, TenSpeakerPresetSpreadsTheVirtualTopOverItsNeighbours)
{
    const std::vector<float> az = {30, -30, 90, -90, 150, -150, 45, -45, 135, -135};
    const std::vector<float> el = {0, 0, 0, 0, 0, 0, 30, 30, 30, 30};
    VbapTablePtr table = makeTable(az, el, 1);
    ASSERT_TRUE(table);
    EXPECT_EQ(table->topMode, 1);
    EXPECT_EQ(table->bottomMode, 2);
    // Real speakers take 0 to 9, so the virtual one gets the next number. Its gain goes to the
    // four raised speakers, 1/4 each, and none to the horizontal ring.
    EXPECT_EQ(table->topIndex, 10);
    for (int j = 0; j < 6; ++j) {
        EXPECT_FLOAT_EQ(table->topSpread[static_cast<size_t>(j)], 0.0f) << j;
    }
    for (int j = 6; j < 10; ++j) {
        EXPECT_FLOAT_EQ(table->topSpread[static_cast<size_t>(j)], 0.25f) << j;
    }
    const std::vector<float> g = gainsOf(table.get(), 0.0f, 90.0f);
    // The virtual top speaker carries (almost) everything: equal shares on the four raised speakers,
    // besides the floor gains of the cell's other two entries.
    for (int j = 6; j < 10; ++j) {
        EXPECT_NEAR(g[static_cast<size_t>(j)], 0.25f, 2e-4) << j;
    }
    EXPECT_NEAR(std::accumulate(g.begin(), g.begin() + 6, 0.0f), 0.0f, 2.1e-4);
}

TEST(VbapTable, TwentySixSpeakersWithAVirtualTopStillTriangulate)
{
    std::vector<float> az = ringAzimuths(18), el = ring(18, 0.0f);
    for (int i = 0; i < 8; ++i) {
        az.push_back(-180.0f + 45.0f * static_cast<float>(i));
        el.push_back(30.0f);
    }
    // 18 horizontal and 8 raised speakers reach the largest accepted count, so the virtual one
    // makes the builder work with 27.
    ASSERT_EQ(layout_check(az.data(), el.data(), 26), 0);
    VbapTablePtr table = makeTable(az, el, 1);
    ASSERT_TRUE(table) << "26 real plus one virtual loudspeaker";
    EXPECT_EQ(table->topMode, 1);
    const std::vector<float> g = gainsOf(table.get(), 10.0f, 90.0f);
    EXPECT_NEAR(std::accumulate(g.begin() + 18, g.end(), 0.0f), 1.0f, 2e-3);
}

TEST(VbapTable, FailuresLeaveTheHolderNull)
{
    const std::vector<float> one = {0};
    EXPECT_FALSE(makeTable(one, one, 1));
    const std::vector<float> flat = {0, 0, 0, 0}, line = {0, 90, 180, 270};
    // Four speakers on one great circle give no triangle with volume.
    vbap_table* raw = reinterpret_cast<vbap_table*>(0x1);
    vbap_table_create_unrestricted(&raw, line.data(), flat.data(), 4);
    EXPECT_EQ(raw, nullptr);
    vbap_table_free(nullptr);
}

TEST(VbapTable, CellGainsMatchNumpySolveOfTheirTriplet)
{
    std::string why;
    if (!audioReferenceAvailable(&why)) {
        GTEST_SKIP() << why;
    }
    const std::vector<float> az = {30, -30, 90, -90, 150, -150, 45, -45, 135, -135, 45, -45, 135, -135};
    const std::vector<float> el = {0, 0, 0, 0, 0, 0, 30, 30, 30, 30, -25, -25, -25, -25};
    vbap_table* raw = nullptr;
    vbap_table_create_unrestricted(&raw, az.data(), el.data(), 14);
    VbapTablePtr table(raw);
    ASSERT_TRUE(table);
    const float directions[][2] = {{16, 10}, {70, 20}, {200, -15}, {100, 60}, {300, -5}};
    // The leading 5 is the number of directions and must follow that list. Each direction then
    // adds 12 values: three speaker vectors and the target vector.
    std::vector<double> request{5.0};
    std::vector<size_t> cells;
    for (const auto& d : directions) {
        const int a = vbap_table_azimuth_index(d[0]);
        const int e = vbap_table_elevation_index(table.get(), d[1]);
        // Cells are stored column by column, with 37 elevation rows per azimuth and 3 entries per
        // cell. For (16, 10), a = 8 and e = 20 give (8 * 37 + 20) * 3 = 948.
        const size_t cell = (static_cast<size_t>(a) * 37 + static_cast<size_t>(e)) * 3;
        cells.push_back(cell);
        for (int r = 0; r < 3; ++r) {
            const int s = table->indices[cell + static_cast<size_t>(r)];
            const SpeakerRecord rec = speaker_record(az[static_cast<size_t>(s)], el[static_cast<size_t>(s)]);
            request.insert(request.end(), {rec.x, rec.y, rec.z});
        }
        const SpeakerRecord p = speaker_record(static_cast<float>(2 * a), static_cast<float>(5 * e - 90));
        request.insert(request.end(), {p.x, p.y, p.z});
    }
    const AudioReferenceResult reference = runAudioReference("vbap", request);
    ASSERT_TRUE(reference.ok) << reference.error;
    ASSERT_EQ(reference.values.size(), 3 * cells.size());
    for (size_t i = 0; i < cells.size(); ++i) {
        for (size_t r = 0; r < 3; ++r) {
            const double expected = reference.values[3 * i + r];
            EXPECT_GT(expected, -1e-6) << "the chosen triplet encloses the direction";
            // On a triangle's edge the solve can give zero or a tiny negative weight, where the
            // table holds its floor.
            EXPECT_NEAR(table->gains[cells[i] + r], std::max(expected, 0.0001), 2e-6)
                << directions[i][0] << " " << directions[i][1];
        }
    }
}

} // namespace
