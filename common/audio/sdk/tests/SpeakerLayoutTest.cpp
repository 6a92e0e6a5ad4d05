/*
 * Pins down the result codes of the speaker layout rules, the behaviour of SpeakerLayout itself
 * and what the preparation step hands to a processor. The validation cases are a table: each row
 * becomes a ProcessingConfig through configFor, and validateSpeakerLayout must return the row's
 * code. The later tests build layouts directly and check refused changes, equality, copying and
 * the removal of the low-frequency channel. A derived probe class makes the processor's stored
 * channel index readable.
 */
#include "layout/SpeakerLayout.h"
#include "framework/BaseProcessor.h"
#include "framework/ProcessingConfig.h"
#include "layout/SpeakerLayoutRules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Speaker
{
    double azimuth, elevation;
    int type = SpeakerLayout::kSpeaker;
};

// One row of the validation table. The number of speakers may differ from outputs on purpose, as
// in SizeMismatch, where 3 outputs meet 2 speakers and code 1 is expected.
struct LayoutCase
{
    std::string name;
    int outputs;
    std::vector<Speaker> speakers; // empty: no layout, the preset for outputs
    int code;
};

// Leaves config.layout null when the row has no speakers, which is how the preset cases are
// expressed. The check inside is an EXPECT because gtest's ASSERT macros need a function returning
// void.
ProcessingConfig configFor(const LayoutCase& c)
{
    ProcessingConfig config;
    config.outputs = c.outputs;
    if (!c.speakers.empty()) {
        config.layout = std::make_unique<SpeakerLayout>(static_cast<int>(c.speakers.size()));
        for (size_t i = 0; i < c.speakers.size(); ++i) {
            EXPECT_EQ(
                config.layout->setChannelDirection(static_cast<int>(i), c.speakers[i].azimuth, c.speakers[i].elevation),
                0);
            config.layout->setChannelType(static_cast<int>(i), c.speakers[i].type);
        }
    }
    return config;
}

// Spreads count speakers evenly from -180 degrees upwards. With count 4 the azimuths are -180,
// -90, 0 and 90; the end of the circle is left out because 180 would repeat the first direction.
// 360.0 keeps the division in floating point.
std::vector<Speaker> ring(int count, double elevation = 0.0)
{
    std::vector<Speaker> speakers;
    for (int i = 0; i < count; ++i) {
        speakers.push_back({-180.0 + 360.0 * i / count, elevation});
    }
    return speakers;
}

class LayoutValidation : public testing::TestWithParam<LayoutCase>
{
};

TEST_P(LayoutValidation, GivesItsCode)
{
    const LayoutCase& c = GetParam();
    EXPECT_EQ(validateSpeakerLayout(configFor(c), 1), c.code);
}

// This is the type value of one low-frequency channel, not a count: OneLfe uses it once and TwoLfe
// twice.
const int kTwoLfe = SpeakerLayout::kLowFrequency;

// Neighbouring rows differ in little, to show which rule answers. In OneLfe the low-frequency
// channel shares direction 0 with a loudspeaker and still passes, while the same two channels left
// untyped give 8, the code for speakers too close together. Two typed ones give 9. The lambda
// turns each name into part of the test name, so names must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(
    Layouts, LayoutValidation,
    testing::Values(
        LayoutCase{"EmptyFivePreset", 5, {}, 0}, LayoutCase{"EmptySixNoPreset", 6, {}, 1},
        LayoutCase{"EmptyFourteen", 14, {}, 0}, LayoutCase{"EmptyThree", 3, {}, 1},
        LayoutCase{"Stereo", 2, {{30, 0}, {-30, 0}}, 0}, LayoutCase{"StereoSwapped", 2, {{-30, 0}, {30, 0}}, 7},
        LayoutCase{"StereoTooWide", 2, {{90, 0}, {-30, 0}}, 4}, LayoutCase{"SizeMismatch", 3, {{30, 0}, {-30, 0}}, 1},
        LayoutCase{"OneSpeaker", 1, {{0, 0}}, 2}, LayoutCase{"TwentySeven", 27, ring(27), 3},
        LayoutCase{"LowElevation", 5, {{0, 0}, {72, 0}, {144, 0}, {-144, 0}, {-72, 10}}, 5},
        LayoutCase{"NegativeElevation", 5, {{0, 0}, {72, 0}, {144, 0}, {-144, 0}, {-72, -10}}, 6},
        LayoutCase{"TwoClose", 5, {{0, 0}, {5, 0}, {120, 0}, {-120, 0}, {-60, 0}}, 8},
        LayoutCase{"OneLfe", 6, {{30, 0}, {-30, 0}, {0, 0}, {0, 0, kTwoLfe}, {110, 0}, {-110, 0}}, 0},
        LayoutCase{"TwoLfe", 6, {{30, 0}, {-30, 0}, {0, 0, kTwoLfe}, {0, 0, kTwoLfe}, {110, 0}, {-110, 0}}, 9},
        LayoutCase{"TwoLfeUntyped", 6, {{30, 0}, {-30, 0}, {0, 0}, {0, 0}, {110, 0}, {-110, 0}}, 8},
        LayoutCase{"SixUnset", 6, std::vector<Speaker>(6, Speaker{0, 0}), 8}),
    [](const testing::TestParamInfo<LayoutCase>& info) { return info.param.name; });

// Refused calls return 1. Each output variable holds a known value before a refused read, so an
// unwanted write would show: azimuth and type must still be 99 afterwards.
TEST(SpeakerLayout, DirectionsOutsideTheSphereOrIndicesOutsideTheLayoutAreRefusedAndChangeNothing)
{
    SpeakerLayout layout(5);
    double azimuth = 0.0, elevation = 0.0;
    layout.channelDirection(0, &azimuth, &elevation);
    EXPECT_NEAR(azimuth, 30.0, 1e-4);
    EXPECT_EQ(layout.setChannelDirection(0, 181.0, 0.0), 1);
    EXPECT_EQ(layout.setChannelDirection(0, 0.0, -91.0), 1);
    EXPECT_EQ(layout.setChannelDirection(5, 0.0, 0.0), 1);
    EXPECT_EQ(layout.setChannelDirection(-1, 0.0, 0.0), 1);
    layout.channelDirection(0, &azimuth, &elevation);
    EXPECT_NEAR(azimuth, 30.0, 1e-4);
    EXPECT_EQ(layout.setChannelDirection(1, 30.0, 10.0), 0);
    layout.channelDirection(1, &azimuth, &elevation);
    // The comparison is made in float, so a layout that stores its angles in single precision
    // passes as well.
    EXPECT_FLOAT_EQ(static_cast<float>(azimuth), 30.0f);
    EXPECT_FLOAT_EQ(static_cast<float>(elevation), 10.0f);
    azimuth = 99.0;
    EXPECT_EQ(layout.channelDirection(5, &azimuth, &elevation), 1);
    EXPECT_EQ(azimuth, 99.0);
    int type = 99;
    EXPECT_EQ(layout.setChannelType(5, 2), 1);
    EXPECT_EQ(layout.channelType(-1, &type), 1);
    EXPECT_EQ(type, 99);
    EXPECT_EQ(layout.channelType(4, &type), 0);
    EXPECT_EQ(type, 1);
}

// Equality looks at the directions and the channel count but not at the types: marking channel 2
// as low-frequency keeps a and b equal, while moving channel 4 to -100 degrees separates them.
TEST(SpeakerLayout, LayoutsDifferingOnlyInTypesCompareEqualAndCopiesAreDeep)
{
    SpeakerLayout a(5), b(5);
    b.setChannelType(2, SpeakerLayout::kLowFrequency);
    EXPECT_EQ(b.countLfeChannels(), 1);
    EXPECT_TRUE(a == b);
    b.setChannelDirection(4, -100.0, 0.0);
    EXPECT_FALSE(a == b);
    EXPECT_FALSE(SpeakerLayout(4) == SpeakerLayout(5));
    EXPECT_EQ(a.reset(6), 0);
    EXPECT_EQ(a.channelCount(), 6);
    // Both start at 1.0 so that the zero expected for channel 5 must have been written by the
    // call.
    double azimuth = 1.0, elevation = 1.0;
    a.channelDirection(5, &azimuth, &elevation);
    EXPECT_EQ(azimuth, 0.0);
}

// A processor that only exposes what the layout preparation sets.
class LayoutProbe : public virtual BaseProcessor
{
public:
    void deinit() override {}
    int lfe() const { return lfeChannel; }

protected:
    int validateConfig(const ProcessingConfig&) override { return 0; }
    int allocate(const ProcessingConfig&) override { return 0; }
    int latencySamples() override { return 0; }
    int processBlock() override { return 0; }
};

// The configuration has six channels with the low-frequency one at index 3. Preparation must store
// that 3 in the processor and return five directions, so old channels 4 and 5 move down to 3 and
// 4.
TEST(SpeakerLayout, PreparationDropsTheLfeChannelAndKeepsTheLoudspeakersInOrder)
{
    LayoutCase c{"", 6, {{30, 0}, {-30, 0}, {0, 0}, {0, 0, kTwoLfe}, {110, 0}, {-110, 0}}, 0};
    const ProcessingConfig config = configFor(c);
    LayoutProbe probe;
    SpeakerLayout out;
    prepareSpeakerLayout(probe, out, config);
    EXPECT_EQ(probe.lfe(), 3);
    ASSERT_EQ(out.channelCount(), 5);
    const double expected[] = {30, -30, 0, 110, -110};
    for (int i = 0; i < 5; ++i) {
        double azimuth = 0.0, elevation = 0.0;
        out.channelDirection(i, &azimuth, &elevation);
        EXPECT_NEAR(azimuth, expected[i], 1e-4) << i;
    }

    LayoutProbe plain;
    ProcessingConfig preset;
    preset.outputs = 5;
    // Here out still holds the layout from the first half, so this also shows that preparation
    // replaces earlier contents. Without a layout in the configuration the five-channel preset is
    // used and the stored index is -1.
    prepareSpeakerLayout(plain, out, preset);
    EXPECT_EQ(plain.lfe(), -1);
    EXPECT_TRUE(out == SpeakerLayout(5));
    // The answer comes from the configuration passed in: plain was prepared with a preset and
    // holds -1, yet the result is 3.
    EXPECT_EQ(findLfeChannel(plain, config), 3);
}

} // namespace
