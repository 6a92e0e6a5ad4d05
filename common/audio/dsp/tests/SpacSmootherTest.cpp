/*
 * Checks two units that run block after block and react to the head yaw. The smoother turns each
 * band's directness and energy into a new and an old gain weight, chosen by the yaw step since the
 * previous call; with refinement on it also rewrites the directness in the table. The selector
 * gives each diffuse channel a loudspeaker near a fixed scene direction, holds it through small
 * turns and pairs channels with microphones. Both carry state from call to call, so the order of
 * calls within a test matters.
 */
#include "core/DirectionTable.h"
#include "spac/DiffuseFilterSelector.h"
#include "spac/SpacParamSmoother.h"
#include "spac/SpacSynth.h"
#include "tables/DspTables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <vector>

namespace {

constexpr float kDegree = 3.1415927f / 180.0f;

// Ratio and energy differ in every band, so a weight taken from the wrong band shows up. Band 0
// has ratio 0.25 and energy 2, which gives sqrt(0.25) * 2 = 1.0.
DirectionTablePtr bandTable()
{
    direction_table* raw = nullptr;
    direction_table_create(&raw, 32);
    for (int b = 0; b < 32; ++b) {
        raw->directness[static_cast<size_t>(b)] = 0.25f + 0.02f * b;
        raw->bandEnergy[static_cast<size_t>(b)] = 2.0f + b;
    }
    return DirectionTablePtr(raw);
}

SpacParamSmootherPtr makeSmoother(int refine = 0)
{
    spac_param_smoother* raw = nullptr;
    spac_param_smoother_create(&raw, 32, refine);
    return SpacParamSmootherPtr(raw);
}

// The four weight sets a yaw step can select. Steady and Turning are read per band from the
// smoother, while Fast and Instant are the same in all bands.
enum class Weights
{
    Steady,
    Turning,
    Fast,
    Instant
};

struct YawCase
{
    float fromDeg, toDeg;
    Weights weights;
};

void PrintTo(const YawCase& c, std::ostream* os)
{
    *os << c.fromDeg << " to " << c.toDeg;
}

class SpacParamSmootherYaw : public ::testing::TestWithParam<YawCase>
{
};

// The first call only gives the smoother a yaw to measure from; the second overwrites its weights
// and sees the step under test. In band 0 a steady head has alpha 0.05 and s = 1.0, so the new
// weight is 0.05 and the old one 0.95.
TEST_P(SpacParamSmootherYaw, PicksTheWeightsOfTheHeadsTurn)
{
    const YawCase& c = GetParam();
    SpacParamSmootherPtr smoother = makeSmoother();
    ASSERT_TRUE(smoother);
    DirectionTablePtr d = bandTable();
    std::vector<float> newWeight(32), oldWeight(32);
    spac_param_smoother_process(smoother.get(), d.get(), c.fromDeg * kDegree, newWeight.data(), oldWeight.data());
    spac_param_smoother_process(smoother.get(), d.get(), c.toDeg * kDegree, newWeight.data(), oldWeight.data());
    for (int b = 0; b < 32; ++b) {
        const size_t k = static_cast<size_t>(b);
        const float s = std::sqrt(d->directness[k]) * d->bandEnergy[k];
        float alpha = 0.0f, keep = 0.0f;
        switch (c.weights) {
        case Weights::Steady:
            alpha = smoother->steady_weight[k];
            keep = 1.0f - alpha;
            break;
        case Weights::Turning:
            alpha = smoother->turning_weight[k];
            keep = 1.0f - alpha;
            break;
        case Weights::Fast:
            alpha = 0.9f;
            keep = 0.1f;
            break;
        case Weights::Instant:
            alpha = 0.99f;
            keep = 0.01f;
            break;
        }
        EXPECT_FLOAT_EQ(newWeight[k], alpha * s) << b;
        EXPECT_FLOAT_EQ(oldWeight[k], keep) << b;
    }
    // The switch above reads its per-band alphas from the smoother itself, so a wrong table would
    // still match there. These spot values pin the tables down.
    EXPECT_FLOAT_EQ(smoother->steady_weight[0], 0.05f);
    EXPECT_FLOAT_EQ(smoother->steady_weight[14], 0.1801f);
    EXPECT_FLOAT_EQ(smoother->turning_weight[5], 0.3499f);
    EXPECT_FLOAT_EQ(smoother->turning_weight[31], 0.7f);
}

// Steps of 1, 2, 3 and 4 degrees select the four sets in turn. From 179 to -179 is a step of 2
// once wrapped; unwrapped it would be 358 and select Instant.
INSTANTIATE_TEST_SUITE_P(Steps, SpacParamSmootherYaw,
                         ::testing::Values(YawCase{10, 10, Weights::Steady}, YawCase{0, 1, Weights::Steady},
                                           YawCase{0, 2, Weights::Turning}, YawCase{0, 3, Weights::Fast},
                                           YawCase{0, 4, Weights::Instant}, YawCase{179, -179, Weights::Turning},
                                           YawCase{-90, -94, Weights::Instant}));

TEST(SpacParamSmoother, RefinementLowersTheRatioOfAWanderingDirectionOnly)
{
    for (bool wandering : {false, true}) {
        SpacParamSmootherPtr smoother = makeSmoother(1);
        DirectionTablePtr d = bandTable();
        std::vector<float> newWeight(32), oldWeight(32);
        for (int block = 0; block < 40; ++block) {
            for (int b = 0; b < 32; ++b) {
                // The smoother writes its lowered ratio back into the table, so the analysed value
                // must be put in again before each block, or the reduction would feed on itself.
                d->directness[static_cast<size_t>(b)] = 0.6f;
                d->rotatedAzimuth[static_cast<size_t>(b)] = wandering && block % 2 ? 3.0f : 0.0f;
            }
            spac_param_smoother_process(smoother.get(), d.get(), 0.0f, newWeight.data(), oldWeight.data());
        }
        // The weights keep the analysed ratio.
        EXPECT_FLOAT_EQ(newWeight[20], 0.25f * std::sqrt(0.6f) * d->bandEnergy[20]);
        if (wandering) {
            EXPECT_LT(d->directness[20], 0.3f);
        } else {
            EXPECT_NEAR(d->directness[20], 0.6f, 1e-3f);
        }
    }
    // The pointer starts as a non-null dummy that is not dereferenced, so the null check proves
    // that a refused create clears its output.
    spac_param_smoother* raw = reinterpret_cast<spac_param_smoother*>(0x1);
    spac_param_smoother_create(&raw, 33, 0);
    EXPECT_EQ(raw, nullptr);
}

// A pair is one lower and one upper diffuse channel, with nine candidates per ring. The candidate
// azimuths come from set_directions, so it has to run before the first update.
DiffuseFilterSelectorPtr makeSelector(int pairs)
{
    diffuse_filter_selector* raw = nullptr;
    diffuse_filter_selector_create(&raw, pairs, 9, 0);
    float az[kVirtualSpeakerCount], el[kVirtualSpeakerCount];
    dsp_tables_virtual_speaker_radians(az, el);
    diffuse_filter_selector_set_directions(raw, az);
    return DiffuseFilterSelectorPtr(raw);
}

// Rounding to a tenth of a degree absorbs the float error of the conversion, so the lists can be
// compared exactly.
std::vector<float> degrees(const std::vector<float>& radians)
{
    std::vector<float> out;
    for (float r : radians) {
        out.push_back(std::round(r / kDegree * 10.0f) / 10.0f);
    }
    return out;
}

// For three and four pairs, directions in a ring stand 360 / pairs degrees apart, with the upper
// ones halfway between the lower. A fifth pair repeats the four-pair directions from 67.5.
TEST(DiffuseFilterSelector, AnchorsThePairsAroundTheScene)
{
    DiffuseFilterSelectorPtr three = makeSelector(3);
    EXPECT_EQ(degrees(three->lower_direction), (std::vector<float>{0, 120, -120}));
    EXPECT_EQ(degrees(three->upper_direction), (std::vector<float>{60, 180, -60}));
    DiffuseFilterSelectorPtr four = makeSelector(4);
    EXPECT_EQ(degrees(four->lower_direction), (std::vector<float>{67.5f, 157.5f, -112.5f, -22.5f}));
    EXPECT_EQ(degrees(four->upper_direction), (std::vector<float>{22.5f, 112.5f, -157.5f, -67.5f}));
    DiffuseFilterSelectorPtr five = makeSelector(5);
    EXPECT_EQ(degrees(five->lower_direction), (std::vector<float>{67.5f, 157.5f, -112.5f, -22.5f, 67.5f}));
    EXPECT_FLOAT_EQ(four->lower_candidates[0], -30.0f / 180.0f * 3.1415927f);
    EXPECT_FLOAT_EQ(four->upper_candidates[8], 32.0f / 180.0f * 3.1415927f);
    EXPECT_EQ(four->lower_pick_yaw, std::vector<float>(4, 100.0f));
}

// Receives the results of update, lower channels first. The start values, -1 for an index and 9
// for a flag, are no valid result, so an entry left unwritten stands out.
struct Targets
{
    std::vector<int32_t> current, previous;
    std::vector<uint8_t> changed;
    explicit Targets(int channels)
        : current(static_cast<size_t>(channels), -1)
        , previous(static_cast<size_t>(channels), -1)
        , changed(static_cast<size_t>(channels), 9)
    {
    }
};

// Channel 0 looks for 67.5 degrees: the candidate at 51 is 16.5 away and the one at 96 is 28.5, so
// candidate 7 wins and is reported as 3 + 7 = 10.
TEST(DiffuseFilterSelector, FirstUpdatePicksTheNearestRingLoudspeakersAndKeepsPickZeroUnchanged)
{
    DiffuseFilterSelectorPtr selector = makeSelector(4);
    Targets t(8);
    diffuse_filter_selector_update(selector.get(), 0.0f, t.current.data(), t.previous.data(), t.changed.data());
    // Lower ring (entries 3-11): -30 -68 -107 -151 167 128 96 51 11; upper (24-32): -10 -48 -86 -127
    // -170 148 110 72 32. Lower 67.5 157.5 -112.5 -22.5, upper 22.5 112.5 -157.5 -67.5.
    EXPECT_EQ(t.current, (std::vector<int32_t>{10, 7, 5, 3, 32, 30, 28, 26}));
    EXPECT_EQ(t.previous, std::vector<int32_t>(8, -1));
    // -22.5 is nearest candidate 0, the pick it already had: no change, and its pick yaw stays.
    EXPECT_EQ(t.changed, (std::vector<uint8_t>{1, 1, 1, 0, 1, 1, 1, 1}));
    EXPECT_EQ(selector->lower_pick_yaw[3], 100.0f);
    EXPECT_EQ(selector->lower_pick_yaw[0], 0.0f);
}

// Successive calls are at most 3 degrees apart, so a move at 11 degrees shows that the turn is
// measured from the yaw of the last pick and not from the previous call.
TEST(DiffuseFilterSelector, MovesAChannelOnlyOnceTheHeadHasTurnedMoreThanTenDegrees)
{
    DiffuseFilterSelectorPtr selector = makeSelector(4);
    Targets t(8);
    diffuse_filter_selector_update(selector.get(), 0.0f, t.current.data(), t.previous.data(), t.changed.data());
    const std::vector<int32_t> start = t.current;
    for (float yaw : {3.0f, 6.0f, 9.0f}) {
        diffuse_filter_selector_update(selector.get(), yaw * kDegree, t.current.data(), t.previous.data(),
                                       t.changed.data());
        EXPECT_EQ(t.current, start) << yaw;
        EXPECT_EQ(t.previous, start) << yaw;
        EXPECT_EQ(t.changed, std::vector<uint8_t>(8, 0)) << yaw;
    }
    // At 11 degrees every channel is searched again; it reports a change where another loudspeaker is
    // now nearest its scene direction seen from the head.
    diffuse_filter_selector_update(selector.get(), 11.0f * kDegree, t.current.data(), t.previous.data(),
                                   t.changed.data());
    float az[kVirtualSpeakerCount], el[kVirtualSpeakerCount];
    dsp_tables_virtual_speaker_radians(az, el);
    int moved = 0;
    for (int c = 0; c < 8; ++c) {
        // A head turn lowers the direction seen from the head by the same angle. Channel 1 goes
        // from 157.5 to 146.5, which is 18.5 from the candidate at 128 but 20.5 from the one at
        // 167, so it moves from 7 to 8.
        const float scene = c < 4 ? selector->lower_direction[static_cast<size_t>(c)]
                                  : selector->upper_direction[static_cast<size_t>(c - 4)];
        const int base = c < 4 ? 3 : 24;
        int nearest = base;
        float best = 10.0f;
        for (int k = 0; k < 9; ++k) {
            float gap = scene - 11.0f * kDegree - az[base + k];
            // One wrap is enough for these angles: -157.5 - 11 - 148 = -316.5 becomes 43.5.
            gap = gap > 3.1415927f ? gap - 2 * 3.1415927f : (gap < -3.1415927f ? gap + 2 * 3.1415927f : gap);
            if (std::fabs(gap) < best) {
                best = std::fabs(gap);
                nearest = base + k;
            }
        }
        EXPECT_EQ(t.current[static_cast<size_t>(c)], nearest) << c;
        EXPECT_EQ(t.changed[static_cast<size_t>(c)], nearest != start[static_cast<size_t>(c)] ? 1 : 0) << c;
        EXPECT_EQ(t.previous[static_cast<size_t>(c)], start[static_cast<size_t>(c)]);
        moved += t.changed[static_cast<size_t>(c)];
    }
    EXPECT_GT(moved, 0);
}

SpacConfigPtr makeConfig(int kind)
{
    spac_config* raw = nullptr;
    spac_config_create(&raw, 32, 8, 36, 20, 1024, kind, 48000);
    return SpacConfigPtr(raw);
}

TEST(DiffuseFilterSelector, PreparePairsMicrophonesWithDiffuseChannelsOneToOne)
{
    for (int kind : {0, 1}) {
        for (int pairs : {4, 3}) {
            SpacConfigPtr config = makeConfig(kind);
            DiffuseFilterSelectorPtr selector = makeSelector(pairs);
            spac_synth* raw = nullptr;
            spac_synth_create(&raw, 36, 2 * pairs, 8, 32, 15, 513, 1, 1, kind);
            SpacSynthPtr synth(raw);
            // -1 marks a channel without a microphone, so an entry that prepare leaves unset fails
            // the check below before it is used as an index.
            std::fill(synth->diffuse_mic.begin(), synth->diffuse_mic.end(), -1);
            diffuse_filter_selector_prepare(selector.get(), config.get(), synth.get());
            std::vector<int> used(8, 0);
            for (int c = 0; c < 2 * pairs; ++c) {
                const int mic = synth->diffuse_mic[static_cast<size_t>(c)];
                ASSERT_GE(mic, 0) << "kind " << kind << " channel " << c;
                used[static_cast<size_t>(mic)]++;
                // Lower channels take lower-ring microphones, upper ones upper.
                EXPECT_EQ(config->mic_z[static_cast<size_t>(mic)] > 0.0f, c >= pairs) << kind << " " << c;
            }
            int fed = 0;
            for (int u : used) {
                EXPECT_LE(u, 1);
                fed += u;
            }
            EXPECT_EQ(fed, 2 * pairs); // with six channels two microphones feed none
        }
    }
}

} // namespace
