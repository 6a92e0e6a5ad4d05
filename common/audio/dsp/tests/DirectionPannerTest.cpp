/*
 * Checks how a direction is turned into three loudspeaker or microphone members with gains, and
 * how two sets of directions are paired with each other. The panner tests go from creation through
 * lookup to the bare picking step, using hand-made gains, a marked grid and an outside numerical
 * reference. The later tests cover the helpers for wrapping and sorting angles, then the matching
 * functions. Small layouts are used so that the expected indices can be worked out by hand.
 */
#include "layout/DirectionPanner.h"
#include "layout/DirectionMatch.h"

#include "AudioReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// The camera's lower and upper rings of four microphones (first kind of array).
const std::vector<float> kRingAzimuths = {0, 90, 180, -90, 0, 90, 180, -90};
const std::vector<float> kRingElevations = {-35.26f, -35.26f, -35.26f, -35.26f, 35.26f, 35.26f, 35.26f, 35.26f};

// The pointer starts as a non-null dummy so that a refusal which forgot to write null would show
// up as a panner. Both vectors must have the same length, as only the size of az is passed.
DirectionPannerPtr makePanner(const std::vector<float>& az, const std::vector<float>& el)
{
    direction_panner* raw = reinterpret_cast<direction_panner*>(0x1); // must be overwritten
    direction_panner_create(&raw, az.data(), el.data(), static_cast<int>(az.size()));
    return DirectionPannerPtr(raw);
}

// Azimuth 0 gives (1, 0, 0), azimuth 90 gives (0, 1, 0) and elevation 90 gives (0, 0, 1), so the
// dot product of two such vectors is the cosine of the angle between them.
std::vector<float> unitOf(float azDeg, float elDeg)
{
    const double a = azDeg * M_PI / 180.0, e = elDeg * M_PI / 180.0;
    return {static_cast<float>(std::cos(a) * std::cos(e)), static_cast<float>(std::sin(a) * std::cos(e)),
            static_cast<float>(std::sin(e))};
}

TEST(DirectionPanner, TwoMembersGiveTheNearerFirstWithEqualGainsAndNoGrid)
{
    DirectionPannerPtr panner = makePanner({30, -30}, {0, 0});
    ASSERT_TRUE(panner);
    EXPECT_EQ(panner->twoMember, 1);
    EXPECT_TRUE(panner->grid.empty());
    EXPECT_FALSE(panner->table);
    // Members 0 and 1 lie at 30 and -30. Azimuth 170 is 140 degrees from the first and 160 from
    // the second, so member 0 comes first even behind the listener.
    const struct
    {
        float az, el;
        int32_t first, second;
    } cases[] = {{20, 0, 0, 1}, {-50, 10, 1, 0}, {170, -40, 0, 1}, {-100, 80, 1, 0}};
    for (const auto& c : cases) {
        // Filled with -1 so that a slot the lookup leaves unwritten is noticed; the unused third
        // slot must come back as member 0 with gain 0.
        float g[3] = {-1, -1, -1};
        int32_t m[3] = {-1, -1, -1};
        direction_panner_lookup(panner.get(), c.az, c.el, g, m);
        EXPECT_EQ(m[0], c.first) << c.az;
        EXPECT_EQ(m[1], c.second) << c.az;
        EXPECT_EQ(m[2], 0) << c.az;
        // Two gains of sqrt(0.5) have squares that add up to 1, so the total power is that of a
        // single member at full gain.
        EXPECT_FLOAT_EQ(g[0], std::sqrt(0.5f));
        EXPECT_FLOAT_EQ(g[1], std::sqrt(0.5f));
        EXPECT_EQ(g[2], 0.0f);
    }
}

TEST(DirectionPanner, RefusesSetsThatCannotBePanned)
{
    // A single direction leaves nothing to pan between.
    EXPECT_FALSE(makePanner({10}, {0}));
    EXPECT_FALSE(makePanner({0, 90, 180}, {0, 0, 0})); // three on one great circle: no triangle
}

// The column is the azimuth in whole degrees from 0 to 359, and the row is the elevation plus 90,
// from 0 to 180.
struct LookupCase
{
    float azimuth, elevation;
    int column, row;
};

class DirectionPannerLookup : public ::testing::TestWithParam<LookupCase>
{
};

// The grid is marked so that each point's members tell its column and row.
TEST_P(DirectionPannerLookup, ReadsTheGridPointOfTheWrappedAndClampedDirection)
{
    const LookupCase& c = GetParam();
    DirectionPannerPtr panner = makePanner(kRingAzimuths, kRingElevations);
    ASSERT_TRUE(panner);
    ASSERT_EQ(panner->grid.size(), 360u * 181u * 3u);
    // The marks are taken modulo the member count because the lookup uses them as member indices,
    // and a larger number would point past the gains.
    const int n = panner->memberCount;
    for (int a = 0; a < 360; ++a) {
        for (int r = 0; r < 181; ++r) {
            // The rows of one azimuth lie next to each other, three members to a point. With eight
            // members, column 45 is marked 5 and 5, and row 180 is marked 4.
            int32_t* point = panner->grid.data() + (a * 181 + r) * 3;
            point[0] = a % n;
            point[1] = (a / n) % n;
            point[2] = r % n;
        }
    }
    float g[3];
    int32_t m[3];
    direction_panner_lookup(panner.get(), c.azimuth, c.elevation, g, m);
    EXPECT_EQ(m[0], c.column % n);
    EXPECT_EQ(m[1], (c.column / n) % n);
    EXPECT_EQ(m[2], c.row % n);
    // The gains are those of the members at the exact direction.
    std::vector<float> all(static_cast<size_t>(n));
    // The gains must follow the direction itself and not the rounded grid point, with a non-finite
    // angle counting as 0.
    vbap_table_gains(panner->table.get(), std::isfinite(c.azimuth) ? c.azimuth : 0.0f,
                     std::isfinite(c.elevation) ? c.elevation : 0.0f, all.data());
    for (int i = 0; i < 3; ++i) {
        EXPECT_FLOAT_EQ(g[i], all[static_cast<size_t>(m[i])]);
    }
}

// 359.6 rounds to 360 and wraps to column 0, while 359.4 stays at 359. -370.2 becomes 349.8 and
// rounds to column 350, and elevation 10.6 rounds to 11, which is row 101. Elevations of 95 and
// -95 stop at rows 180 and 0.
INSTANTIATE_TEST_SUITE_P(Columns, DirectionPannerLookup,
                         ::testing::Values(LookupCase{-0.4f, 0, 0, 90}, LookupCase{359.6f, 0, 0, 90},
                                           LookupCase{359.4f, 0, 359, 90}, LookupCase{45.2f, 95, 45, 180},
                                           LookupCase{45.7f, -95, 46, 0}, LookupCase{-370.2f, 10.6f, 350, 101},
                                           LookupCase{720.0f, -89.6f, 0, 0}, LookupCase{NAN, 20, 0, 110},
                                           LookupCase{INFINITY, NAN, 0, 90}));

TEST(DirectionPannerPick, TakesTheThreeLargestGainsAndMemberZeroOnceNoneIsLeft)
{
    // Members on the horizon every 45 degrees; the grid direction at 40 degrees.
    std::vector<float> vectors;
    for (int i = 0; i < 8; ++i) {
        for (float v : unitOf(45.0f * i, 0.0f)) {
            vectors.push_back(v);
        }
    }
    // Members 1, 0 and 2 lie 5, 40 and 50 degrees from this direction, which fixes their order by
    // closeness whatever their gains are.
    const std::vector<float> p = unitOf(40.0f, 0.0f);
    {
        std::vector<float> gains = {0, 0.9f, 0.3f, 0, 0, 0, 0, 0};
        int32_t out[3];
        direction_panner_pick(gains.data(), 8, vectors.data(), p.data(), out);
        // Picks 1, 2, then 0 for want of any gain; ordered by closeness to 40 degrees: 1, 0, 2.
        EXPECT_EQ(out[0], 1);
        EXPECT_EQ(out[1], 0);
        EXPECT_EQ(out[2], 2);
    }
    {
        // Only two members have a gain here, so the third pick has nothing left to take.
        std::vector<float> gains = {0.6f, 0.8f, 0, 0, 0, 0, 0, 0};
        int32_t out[3];
        direction_panner_pick(gains.data(), 8, vectors.data(), p.data(), out);
        // Member 0 is picked twice: once for its gain, once as the fallback.
        EXPECT_EQ(out[0], 1);
        EXPECT_EQ(out[1], 0);
        EXPECT_EQ(out[2], 0);
    }
}

TEST(DirectionPannerPick, BreaksAClosenessTieByTheLargerGain)
{
    std::vector<float> vectors;
    // The first two members lie 20 degrees either side of the direction and are equally close; the
    // third is 90 degrees away and must come last.
    for (float az : {20.0f, -20.0f, 90.0f}) {
        for (float v : unitOf(az, 0.0f)) {
            vectors.push_back(v);
        }
    }
    const std::vector<float> p = unitOf(0.0f, 0.0f);
    // Both orders of the two gains are tried, so that a result decided by the member index alone
    // would fail one of them.
    for (const auto& g : {std::vector<float>{0.5f, 0.7f, 0.1f}, std::vector<float>{0.7f, 0.5f, 0.1f}}) {
        // A copy, so that g still holds the original gains for the comparison below.
        std::vector<float> gains = g;
        int32_t out[3];
        direction_panner_pick(gains.data(), 3, vectors.data(), p.data(), out);
        const int32_t louder = g[0] > g[1] ? 0 : 1;
        EXPECT_EQ(out[0], louder);
        EXPECT_EQ(out[1], 1 - louder);
        EXPECT_EQ(out[2], 2);
    }
}

// On the VBAP table's own cells the three members are the triangle around the direction (checked
// with numpy's solver), nearest first.
TEST(DirectionPanner, MembersEncloseTheDirectionNearestFirst)
{
    // The reference runs outside this program, so the test is skipped with the reason when it is
    // not available.
    std::string why;
    if (!audioReferenceAvailable(&why)) {
        GTEST_SKIP() << why;
    }
    // The first layout has its members at 0, 90, 180 and -90, and the second is the same turned by
    // 45 degrees.
    for (const std::vector<float>& az : {kRingAzimuths, std::vector<float>{45, 135, -135, -45, 45, 135, -135, -45}}) {
        DirectionPannerPtr panner = makePanner(az, kRingElevations);
        ASSERT_TRUE(panner);
        std::vector<double> input;
        std::vector<std::vector<int32_t>> members;
        std::vector<std::vector<float>> points;
        int cases = 0;
        // Gives 17 azimuths from 0 to 352 and 12 elevations from -85 to 80, which is 204 cases for
        // each layout. Whole degrees fall exactly on grid points, so rounding cannot move a
        // direction into a neighbouring triangle.
        for (int a = 0; a < 360; a += 22) {
            for (int e = -85; e <= 85; e += 15) {
                float g[3];
                int32_t m[3];
                direction_panner_lookup(panner.get(), static_cast<float>(a), static_cast<float>(e), g, m);
                // A repeated member would not span a triangle, and the reference could not solve
                // for its gains.
                ASSERT_NE(m[0], m[1]);
                ASSERT_NE(m[1], m[2]);
                ASSERT_NE(m[0], m[2]);
                // Each case adds twelve numbers to the input: the three member vectors in the
                // order of the lookup, then the direction.
                for (int i = 0; i < 3; ++i) {
                    for (float v : unitOf(az[static_cast<size_t>(m[i])], kRingElevations[static_cast<size_t>(m[i])])) {
                        input.push_back(v);
                    }
                }
                const std::vector<float> p = unitOf(static_cast<float>(a), static_cast<float>(e));
                input.insert(input.end(), p.begin(), p.end());
                members.push_back({m[0], m[1], m[2]});
                points.push_back(p);
                ++cases;
            }
        }
        // The number of cases goes in front once it is known, so the reference can tell how many
        // groups of twelve follow.
        input.insert(input.begin(), cases);
        const AudioReferenceResult gains = runAudioReference("vbap", input);
        ASSERT_TRUE(gains.ok) << gains.error;
        ASSERT_EQ(gains.values.size(), static_cast<size_t>(cases) * 3);
        for (int c = 0; c < cases; ++c) {
            double closeness[3];
            for (int i = 0; i < 3; ++i) {
                // A direction inside the triangle is a sum of its members with no negative weight.
                // The small allowance covers directions on an edge, where rounding can push a zero
                // gain just below zero.
                EXPECT_GE(gains.values[static_cast<size_t>(3 * c + i)], -1e-4) << "case " << c;
                const int32_t m = members[static_cast<size_t>(c)][static_cast<size_t>(i)];
                const std::vector<float> v =
                    unitOf(az[static_cast<size_t>(m)], kRingElevations[static_cast<size_t>(m)]);
                const std::vector<float>& p = points[static_cast<size_t>(c)];
                closeness[i] = v[0] * p[0] + v[1] * p[1] + v[2] * p[2];
            }
            // Closeness is a cosine, so larger means nearer. The allowance of 0.001 lets members
            // at equal distance come in either order.
            EXPECT_GE(closeness[0], closeness[1] - 0.001) << "case " << c;
            EXPECT_GE(closeness[1], closeness[2] - 0.001) << "case " << c;
        }
    }
}

struct WrapCase
{
    float angle, wrapped;
};

class WrapDegrees : public ::testing::TestWithParam<WrapCase>
{
};

// The range leaves out -180 and includes 180, so -180 and 540 both become 180, while -190 becomes
// 170 and 725 becomes 5.
TEST_P(WrapDegrees, MovesIntoTheHalfOpenTurn)
{
    EXPECT_FLOAT_EQ(wrap_degrees(GetParam().angle), GetParam().wrapped);
}

INSTANTIATE_TEST_SUITE_P(Angles, WrapDegrees,
                         ::testing::Values(WrapCase{180, 180}, WrapCase{-180, 180}, WrapCase{540, 180},
                                           WrapCase{-190, 170}, WrapCase{-179, -179}, WrapCase{725, 5}));

TEST(SortDirections, SortsByAzimuthKeepingTheInputOrderOfEqualOnes)
{
    // The two entries at -90 and the two at 30 have different elevations, which shows whether
    // equal azimuths kept their order.
    const float az[] = {30, -90, 30, 0, -90};
    const float el[] = {1, 2, 3, 4, 5};
    float sortedAz[5], sortedEl[5];
    int32_t order[5];
    sort_directions_by_azimuth(az, el, sortedAz, sortedEl, order, 5);
    // Each entry is the input index of the member at that sorted place: -90 at 1 and 4, 0 at 3,
    // then 30 at 0 and 2.
    const int32_t expected[] = {1, 4, 3, 0, 2};
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(order[k], expected[k]);
        EXPECT_EQ(sortedAz[k], az[expected[k]]);
        EXPECT_EQ(sortedEl[k], el[expected[k]]);
    }
    const int32_t keys[] = {7, 3, 12, 0};
    int32_t keyOrder[4];
    sort_indices_by_key(keys, keyOrder, 4);
    // The keys in rising order are 0, 3, 7 and 12, found at indices 3, 1, 0 and 2.
    const int32_t expectedKeys[] = {3, 1, 0, 2};
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(keyOrder[k], expectedKeys[k]);
    }
}

TEST(DirectionMatch, EqualSetsPairEveryMemberWithItsNearest)
{
    // Each A member has one B member 5 degrees away; 180 goes with 175, and -90 with -85.
    std::vector<float> azA = {0, 90, 180, -90}, elA = {0, 0, 0, 0};
    std::vector<float> azB = {-85, 175, 5, 95}, elB = {0, 0, 0, 0};
    int32_t outA[4], outB[4];
    direction_match(azA.data(), elA.data(), 4, azB.data(), elB.data(), 4, outA, outB, 4);
    const int32_t partner[4] = {2, 3, 1, 0}; // B member of each A member
    // The order of the pairs is left open, so the test checks the partner of each pair and that
    // every A member is used exactly once.
    std::vector<int> seen(4, 0);
    for (int p = 0; p < 4; ++p) {
        EXPECT_EQ(outB[p], partner[outA[p]]) << p;
        seen[static_cast<size_t>(outA[p])]++;
    }
    EXPECT_EQ(seen, std::vector<int>(4, 1));
}

TEST(DirectionMatch, RepairsMirrorImageLoudspeakersGivenNonMirrorMicrophones)
{
    // Greedy: -30 takes -31 (nearest), 30 takes 28; -28 is left over and mirrors 28, so it replaces -31.
    std::vector<float> azA = {28, -31, -28}, elA = {0, 0, 0};
    std::vector<float> azB = {30, -30}, elB = {0, 0};
    int32_t outA[2], outB[2];
    direction_match(azA.data(), elA.data(), 3, azB.data(), elB.data(), 2, outA, outB, 2);
    // -30 was 1 degree from its first partner and 30 is 2 degrees from its own, so -30 leads. The
    // repair changes only the A member of that pair, not the order.
    EXPECT_EQ(outB[0], 1);
    EXPECT_EQ(outA[0], 2);
    EXPECT_EQ(outB[1], 0);
    EXPECT_EQ(outA[1], 0);
    // Without a mirror left over nothing changes.
    std::vector<float> azA2 = {28, -31, -100}, azB2 = {30, -30};
    // With -100 in place of -28 there is no spare mirror of 28, so -31 keeps its place beside -30.
    direction_match(azA2.data(), elA.data(), 3, azB2.data(), elB.data(), 2, outA, outB, 2);
    EXPECT_EQ(outA[0], 1);
    EXPECT_EQ(outA[1], 0);
}

TEST(DirectionMatch, FewerAMembersBreakANearTieByElevation)
{
    // Both B members lie 10 degrees from the A member; the one at its elevation wins, wherever it is
    // in the input.
    for (bool swapped : {false, true}) {
        // The two candidates trade places between the runs, so a winner chosen by input position
        // would fail one of them. The member at 150 is far from both and never competes.
        std::vector<float> azA = {0}, elA = {0};
        std::vector<float> azB = swapped ? std::vector<float>{10, 0, 150} : std::vector<float>{0, 10, 150};
        std::vector<float> elB = swapped ? std::vector<float>{0, 10, 0} : std::vector<float>{10, 0, 0};
        int32_t outA[1], outB[1];
        direction_match(azA.data(), elA.data(), 1, azB.data(), elB.data(), 3, outA, outB, 1);
        EXPECT_EQ(outA[0], 0);
        EXPECT_EQ(outB[0], swapped ? 0 : 1);
    }
    // Two A members against five B members leave three of B unpaired; 40 goes to 30 and -120 to
    // -110.
    std::vector<float> azA = {40, -120}, elA = {0, 0};
    std::vector<float> azB = {30, -30, 0, 110, -110}, elB(5, 0.0f);
    int32_t outA[2], outB[2];
    direction_match(azA.data(), elA.data(), 2, azB.data(), elB.data(), 5, outA, outB, 2);
    EXPECT_EQ(outA[0], 1); // -120 is 10 degrees from -110, the closest pair
    EXPECT_EQ(outB[0], 4);
    EXPECT_EQ(outA[1], 0);
    EXPECT_EQ(outB[1], 0);
}

TEST(DirectionMatch, WrapsAzimuthsInPlaceAndClampsThePairCount)
{
    std::vector<float> azA = {-180, 540}, elA = {0, 0};
    std::vector<float> azB = {-190, 10}, elB = {0, 0};
    // Three pairs are asked for although each set has two members, so the third slot of both
    // outputs must keep its -1.
    int32_t outA[3] = {-1, -1, -1}, outB[3] = {-1, -1, -1};
    direction_match(azA.data(), elA.data(), 2, azB.data(), elB.data(), 2, outA, outB, 3);
    // The caller's azimuth arrays are overwritten with the wrapped angles, so code that needs the
    // original values has to keep a copy.
    EXPECT_EQ(azA, (std::vector<float>{180, 180}));
    EXPECT_EQ(azB, (std::vector<float>{170, 10}));
    EXPECT_NE(outA[0], -1);
    EXPECT_NE(outA[1], -1);
    EXPECT_EQ(outA[2], -1);
    EXPECT_EQ(outB[2], -1);
}

TEST(DirectionMatchTwo, KeepsTheOrderOfAFullSetAndSeedsAPartialOne)
{
    // The references stand at 90 and -90, and side tells which of the two is nearer to each chosen
    // member.
    const float refAz[2] = {90, -90}, refEl[2] = {0, 0};
    const float az[] = {0, 45, 90, 135, 180, -135, -90, -45};
    const float el[8] = {};
    int32_t side[12], member[12];
    // Asking for as many pairs as there are members uses them all, so they stay in input order.
    direction_match_two(refAz, refEl, az, el, 8, side, member, 8);
    for (int p = 0; p < 8; ++p) {
        EXPECT_EQ(member[p], p);
    }
    EXPECT_EQ(side[2], 0);
    EXPECT_EQ(side[6], 1);
    EXPECT_EQ(side[0], 0); // a tie stays with reference 0
    // Seeds (30, 0), (-150, 0), (-30, 0), (150, 0): nearest free members 45, -135, -45, 135.
    direction_match_two(refAz, refEl, az, el, 8, side, member, 4);
    // Each seed lies 15 degrees from the member it takes and 30 from the next candidate, so no
    // choice here rests on a tie.
    const int32_t expected[4] = {1, 5, 7, 3};
    const int32_t expectedSide[4] = {0, 1, 1, 0};
    for (int p = 0; p < 4; ++p) {
        EXPECT_EQ(member[p], expected[p]) << p;
        EXPECT_EQ(side[p], expectedSide[p]) << p;
    }
    // More pairs than members or seeds are not asked for.
    int32_t few[3] = {-1, -1, -1}, fewSide[3];
    // Only the first two members are offered but three pairs are requested, so the last slot stays
    // as it was.
    direction_match_two(refAz, refEl, az, el, 2, fewSide, few, 3);
    EXPECT_EQ(few[2], -1);
}

} // namespace
