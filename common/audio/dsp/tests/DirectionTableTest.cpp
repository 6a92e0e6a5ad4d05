/*
 * Checks the table of source directions and the per-channel gains. Directions go in as degrees,
 * are held as radians, and a rotation fills separate rotated angles and Cartesian components from
 * them. The rotation is compared with an external reference process and with poses whose result is
 * known by hand. The gain test works through the C-style handle and shows how a stored gain and a
 * switch combine into the effective value.
 */
#include "core/DirectionTable.h"
#include "core/ChannelGains.h"
#include "layout/LayoutPresets.h"

#include "AudioReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;

DirectionTablePtr makeTable(int n)
{
    direction_table* raw = nullptr;
    direction_table_create(&raw, n);
    return DirectionTablePtr(raw);
}

TEST(DirectionTable, StartsAtThePresetOfItsCount)
{
    DirectionTablePtr seven = makeTable(7);
    float az[7], el[7];
    // The expected values come from the same preset function rather than from literals, so exact
    // equality is required; only the azimuth of entry 3, a quarter turn in radians, is pinned by
    // number.
    layout_from_preset(az, el, 7);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(seven->azimuth[static_cast<size_t>(i)], az[i]);
        EXPECT_EQ(seven->elevation[static_cast<size_t>(i)], el[i]);
        EXPECT_FLOAT_EQ(seven->directness[static_cast<size_t>(i)], 0.83f);
        EXPECT_FLOAT_EQ(seven->distance[static_cast<size_t>(i)], 1.0f);
    }
    EXPECT_NEAR(seven->azimuth[3], kPi / 2, 1e-6);
    DirectionTablePtr bands = makeTable(32);
    for (int i = 0; i < 32; ++i) {
        EXPECT_EQ(bands->azimuth[static_cast<size_t>(i)], 0.0f);
    }
    EXPECT_EQ(bands->microphoneBandEnergy.size(), 8u);
    EXPECT_EQ(bands->lagAC.size(), 32u);
    direction_table_free(nullptr);
}

TEST(DirectionTable, SetThenGetReturnsTheDegrees)
{
    DirectionTablePtr table = makeTable(2);
    // The angles pass through radians and back, so they are compared with a small tolerance, while
    // the distance needs no conversion and must return exactly.
    direction_table_set(table.get(), 1, -148.0f, 22.5f, 3.0f);
    float az, el, d;
    direction_table_get(table.get(), 1, &az, &el, &d);
    EXPECT_NEAR(az, -148.0f, 2e-5);
    EXPECT_NEAR(el, 22.5f, 2e-5);
    EXPECT_EQ(d, 3.0f);
}

TEST(DirectionTable, RotationMatchesScipyRotationAndKeepsTheZenith)
{
    std::string why;
    if (!audioReferenceAvailable(&why)) {
        GTEST_SKIP() << why;
    }
    struct Case
    {
        double yaw, pitch, roll;
        float az, el;
    };
    const std::vector<Case> cases = {
        {0, 0, 0, 200, 10},   {90, 0, 0, 90, 0},        {-45, 0, 0, 30, -20},    {0, 30, 0, 0, 0},    {0, 0, 40, 90, 0},
        {30, 20, 10, 60, 15}, {170, -35, 60, -120, 40}, {-90, 45, -30, 10, -60}, {10, 80, 0, 180, 5}, {0, 0, 0, 0, 89}};
    DirectionTablePtr table = makeTable(static_cast<int>(cases.size()));
    // The request is the case count followed by five numbers per case, the orientation in degrees
    // and the stored direction in radians. Ten cases make 51 numbers, and the reply holds an
    // azimuth and elevation for each, 20 in all.
    std::vector<double> request{static_cast<double>(cases.size())};
    for (size_t i = 0; i < cases.size(); ++i) {
        direction_table_set(table.get(), static_cast<int>(i), cases[i].az, cases[i].el, 1.0f);
        request.insert(request.end(),
                       {cases[i].yaw, cases[i].pitch, cases[i].roll, table->azimuth[i], table->elevation[i]});
    }
    const AudioReferenceResult reference = runAudioReference("rotate", request);
    ASSERT_TRUE(reference.ok) << reference.error;
    ASSERT_EQ(reference.values.size(), 2 * cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        float yawOut = 0.0f;
        // Each case has its own orientation: rotate that entry alone.
        DirectionTablePtr one = makeTable(1);
        one->azimuth[0] = table->azimuth[i];
        one->elevation[0] = table->elevation[i];
        direction_table_rotate(one.get(), cases[i].yaw, cases[i].pitch, cases[i].roll, 1, &yawOut);
        EXPECT_FLOAT_EQ(yawOut, static_cast<float>(cases[i].yaw * kPi / 180.0));
        const double refAz = reference.values[2 * i], refEl = reference.values[2 * i + 1];
        // Angles just either side of the half turn are nearly the same direction: 3.14 against
        // -3.14 differs by 6.28, which the remainder turns into about -0.003.
        double dAz = std::remainder(one->rotatedAzimuth[0] - refAz, 2 * kPi);
        if (std::fabs(refEl) > 1.5) {
            dAz = 0; // at the poles the azimuth is arbitrary
        }
        EXPECT_NEAR(dAz, 0.0, 2e-5) << "case " << i;
        EXPECT_NEAR(one->rotatedElevation[0], refEl, 2e-5) << "case " << i;
        // The Cartesian check also covers the poles, where the azimuth comparison above is
        // switched off.
        const double x = std::cos(refEl) * std::cos(refAz), y = std::cos(refEl) * std::sin(refAz), z = std::sin(refEl);
        EXPECT_NEAR(one->x[0], x, 2e-5);
        EXPECT_NEAR(one->y[0], y, 2e-5);
        EXPECT_NEAR(one->z[0], z, 2e-5);
    }
    EXPECT_EQ(table->rotatedAzimuth[0], 0.0f) << "rotating single entries left the shared table alone";
}

TEST(DirectionTable, ZenithStaysUnderAnyYawAndYawNinetyBringsNinetyToTheFront)
{
    DirectionTablePtr table = makeTable(2);
    direction_table_set(table.get(), 0, 0.0f, 90.0f, 1.0f);
    direction_table_set(table.get(), 1, 90.0f, 0.0f, 1.0f);
    for (double yaw : {0.0, 37.0, 90.0, -170.0}) {
        float yawOut;
        direction_table_rotate(table.get(), yaw, 0.0, 0.0, 2, &yawOut);
        EXPECT_NEAR(table->rotatedElevation[0], kPi / 2, 1e-6) << yaw;
        EXPECT_NEAR(table->z[0], 1.0f, 1e-6);
    }
    float yawOut;
    // Each rotation starts from the stored angles, not from the last result. If the yaws 0, 37,
    // 90, -170 and 90 accumulated to 47 degrees, entry 1 would end at 43 instead of 0.
    direction_table_rotate(table.get(), 90.0, 0.0, 0.0, 2, &yawOut);
    EXPECT_NEAR(table->rotatedAzimuth[1], 0.0f, 1e-6);
    direction_table_copy_unrotated(table.get(), 2);
    EXPECT_EQ(table->rotatedAzimuth[1], table->azimuth[1]);
}

TEST(ChannelGains, EffectiveGainFollowsGainAndSwitch)
{
    ChannelGains* raw = nullptr;
    channel_gains_create(&raw, 2);
    ChannelGainsPtr gains(raw);
    EXPECT_EQ(channel_gains_is_valid(gains.get()), 1);
    channel_gains_set_flag(gains.get(), 1, 1);
    channel_gains_set_gain(gains.get(), 1, 0.5);
    // With the switch on, the effective gain is zero although 0.5 is stored; switching it off
    // brings 0.5 back without setting it again.
    EXPECT_EQ(channel_gains_data(gains.get())[1], 0.0f);
    EXPECT_EQ(channel_gains_get_flag(gains.get(), 1), 1);
    channel_gains_set_flag(gains.get(), 1, 0);
    EXPECT_EQ(channel_gains_data(gains.get())[1], 0.5f);
    EXPECT_EQ(channel_gains_get_gain(gains.get(), 1), 0.5);
    // Indices 2 and -1 lie outside the two channels, so these writes must change nothing, and
    // reading such an index gives 0.
    channel_gains_set_gain(gains.get(), 2, 9.0);
    channel_gains_set_gain(gains.get(), -1, 9.0);
    EXPECT_EQ(channel_gains_get_gain(gains.get(), 2), 0.0);
    EXPECT_EQ(channel_gains_get_flag(nullptr, 0), 0);
    EXPECT_EQ(channel_gains_data(nullptr), nullptr);
    EXPECT_EQ(channel_gains_data(gains.get())[0], 1.0f);
}

} // namespace
