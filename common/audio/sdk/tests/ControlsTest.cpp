/*
 * Exercises the SDK's control objects and metadata records on their own, with no processor behind
 * them. Controls that only store values are written and read back, while the input and spatial
 * controls forward per-channel requests to a registered observer, so small recording observers
 * take the processor's place and log what gets through. Status 0 means accepted and 1 refused.
 * Out-variables start at values the call should not produce, which shows whether a call wrote to
 * them. The metadata tests then check copying, notification and the conversion between positions
 * and directions.
 */
#include "controls/AgcControl.h"
#include "controls/AnalysisMetadataControl.h"
#include "controls/GainEstimationControl.h"
#include "controls/InputControl.h"
#include "controls/InputSpatialControl.h"
#include "controls/ListenerControl.h"
#include "controls/OutputControl.h"
#include "controls/SynthesisMetadataControl.h"
#include "controls/VbapControl.h"
#include "core/SphericalCoordinates.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// Single precision, like the results it is compared with; EXPECT_FLOAT_EQ needs both sides to have
// been rounded to float.
constexpr float kHalfPi = 1.5707964f;

// Its answers depend on the index, so a request forwarded with the wrong channel shows in the
// value: channel 2 reads a gain of 0.25 * 3 = 0.75, and odd channels read as muted.
struct RecordingInputObserver : IInputControlObserver
{
    void channelGain(int index, double* out) override
    {
        asked.push_back(index);
        *out = 0.25 * (index + 1);
    }
    void setChannelGain(int index, double gain) override { gains.emplace_back(index, gain); }
    void channelMute(int index, bool* out) override
    {
        asked.push_back(index);
        *out = index % 2 == 1;
    }
    void setChannelMute(int index, bool mute) override { mutes.emplace_back(index, mute); }

    // Gain reads and mute reads share this log, so its size counts both kinds together.
    std::vector<int> asked;
    std::vector<std::pair<int, double>> gains;
    std::vector<std::pair<int, bool>> mutes;
};

// Reads give an azimuth of 10 times the index and a fixed, non-zero elevation and distance. A zero
// distance or elevation seen by the caller must therefore have been put there by the control.
struct RecordingSpatialObserver : ISpatialControlObserver
{
    struct Call
    {
        int index;
        double azimuth, elevation, distance;
    };
    void setChannelDirection(int index, double azimuth, double elevation, double distance) override
    {
        sets.push_back({index, azimuth, elevation, distance});
    }
    void channelDirection(int index, double* azimuth, double* elevation, double* distance) override
    {
        ++gets;
        *azimuth = 10.0 * index;
        *elevation = 5.0;
        *distance = 3.0;
    }
    void setChannelType(int index, int type) override { types.emplace_back(index, type); }

    std::vector<Call> sets;
    // Reads are only counted; the test compares the count before and after calls that must not
    // arrive.
    int gets = 0;
    std::vector<std::pair<int, int>> types;
};

TEST(Controls, AFreshAgcControlReadsLimiterModeAndUnitLevelAndKeepsAnyModeItIsGiven)
{
    AgcControl control;
    // Neither start value equals the expected default, so a getter that wrote nothing would fail
    // here.
    int mode = -1;
    double level = 0.0;
    EXPECT_EQ(control.mode(&mode), 0);
    EXPECT_EQ(control.level(&level), 0);
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(level, 1.0);
    // Modes are stored without a range check, unlike the smoothing value of the VBAP control.
    control.setMode(7);
    control.mode(&mode);
    EXPECT_EQ(mode, 7);
    EXPECT_EQ(control.setLevel(0.5), 0);
    control.level(&level);
    EXPECT_EQ(level, 0.5);
}

TEST(Controls, VbapSmoothingOutsideZeroToOneIsRefusedAndTheOldValueKept)
{
    struct Case
    {
        double value;
        int status;
        double reads;
    };
    // The rows run in order on one control, so a refused row reads back the last accepted value:
    // 1.5 leaves 0.4, -0.1 leaves 1.0 and NaN leaves 0.0. Both ends of the range are accepted. NaN
    // has its own row because every ordered comparison with it is false, so a test for "below 0 or
    // above 1" would let it in.
    const Case cases[] = {{0.4, 0, 0.4},  {1.5, 1, 0.4}, {1.0, 0, 1.0},
                          {-0.1, 1, 1.0}, {0.0, 0, 0.0}, {std::numeric_limits<double>::quiet_NaN(), 1, 0.0}};
    VbapControl control;
    for (const Case& c : cases) {
        EXPECT_EQ(control.setSmoothing(c.value), c.status) << c.value;
        double smoothing = -1.0;
        EXPECT_EQ(control.smoothing(&smoothing), 0);
        EXPECT_EQ(smoothing, c.reads) << c.value;
    }
}

TEST(Controls, ListenerAndGainEstimationControlsAreStores)
{
    ListenerControl listener;
    // Starting at 1.0 each, the angles would sum to 3 if the getters left them alone.
    double yaw = 1.0, pitch = 1.0, roll = 1.0;
    listener.yaw(&yaw);
    listener.pitch(&pitch);
    listener.roll(&roll);
    EXPECT_EQ(yaw + pitch + roll, 0.0);
    EXPECT_EQ(listener.setYaw(90.0), 0);
    EXPECT_EQ(listener.setPitch(-10.0), 0);
    EXPECT_EQ(listener.setRoll(5.0), 0);
    listener.yaw(&yaw);
    listener.pitch(&pitch);
    listener.roll(&roll);
    EXPECT_EQ(yaw, 90.0);
    EXPECT_EQ(pitch, -10.0);
    EXPECT_EQ(roll, 5.0);

    GainEstimationControl estimation;
    // A mode of -1 and a gain of -1.0 cannot be confused with the zero defaults expected below.
    int mode = -1;
    double gain = -1.0;
    estimation.mode(&mode);
    estimation.gain(&gain);
    EXPECT_EQ(mode, 0);
    EXPECT_EQ(gain, 0.0);
    estimation.setMode(2);
    estimation.setGain(0.3);
    estimation.mode(&mode);
    estimation.gain(&gain);
    EXPECT_EQ(mode, 2);
    EXPECT_EQ(gain, 0.3);
}

TEST(Controls, InputControlPerChannelRequestsNeedAnObserverWhileTheMasterValuesDoNot)
{
    // Four channels make 0 to 3 the valid indices; the loop further down tries the neighbours on
    // both sides.
    InputControl control(4);
    double out = 42.0;
    bool muted = true;
    // With nobody registered there is no source for a per-channel value, so the call returns 1 and
    // the 42.0 survives.
    EXPECT_EQ(control.channelGain(0, &out), 1);
    EXPECT_EQ(out, 42.0);
    EXPECT_EQ(control.setChannelGain(0, 0.5), 1);
    EXPECT_EQ(control.channelMute(0, &muted), 1);
    EXPECT_TRUE(muted);
    // The master gain and mute are kept in the control itself and work before any observer is set.
    EXPECT_EQ(control.setGain(0.3), 0);
    EXPECT_EQ(control.gain(&out), 0);
    EXPECT_EQ(out, 0.3);
    EXPECT_EQ(control.setMute(true), 0);
    control.mute(&muted);
    EXPECT_TRUE(muted);

    // The second observer is never registered; it serves to show that removal compares identity.
    RecordingInputObserver observer, stranger;
    control.setObserver(&observer);
    EXPECT_EQ(control.channelGain(2, &out), 0);
    EXPECT_EQ(out, 0.75);
    EXPECT_EQ(control.setChannelGain(1, 0.5), 0);
    EXPECT_EQ(control.channelMute(3, &muted), 0);
    EXPECT_TRUE(muted);
    EXPECT_EQ(control.setChannelMute(0, true), 0);
    // A hard assertion, because the next line indexes the first element and must not run on an
    // empty vector.
    ASSERT_EQ(observer.gains.size(), 1u);
    EXPECT_EQ(observer.gains[0], std::make_pair(1, 0.5));
    ASSERT_EQ(observer.mutes.size(), 1u);
    EXPECT_EQ(observer.mutes[0], std::make_pair(0, true));

    // Indices outside the channels reach nobody and write nothing.
    out = 42.0;
    for (int index : {-1, 4}) {
        EXPECT_EQ(control.channelGain(index, &out), 1);
        EXPECT_EQ(control.setChannelGain(index, 1.0), 1);
        EXPECT_EQ(control.channelMute(index, &muted), 1);
        EXPECT_EQ(control.setChannelMute(index, false), 1);
    }
    EXPECT_EQ(out, 42.0);
    // The two entries are the gain read of channel 2 and the mute read of channel 3; the refused
    // indices added none.
    EXPECT_EQ(observer.asked.size(), 2u);

    // Removing an observer that is not the registered one leaves forwarding in place, so the next
    // read still succeeds.
    control.removeObserver(&stranger);
    EXPECT_EQ(control.channelGain(0, &out), 0);
    control.removeObserver(&observer);
    EXPECT_EQ(control.channelGain(0, &out), 1);
}

TEST(Controls, SpatialControlHoldsTheDistanceOfDirectionalChannelsAtZeroAndRefusesChannelsWithoutDirection)
{
    // Every channel starts as type 1, directional. Type 0 passes its distance through, and type 2
    // has no direction at all. The test visits one channel of each kind.
    InputSpatialControl control(3);
    double azimuth = 7.0, elevation = 7.0, distance = 7.0;
    int type = -1;
    // Type and direction both depend on the observer here, so even the type cannot be read until
    // one is set.
    EXPECT_EQ(control.setChannelDirection(0, 30.0, 0.0, 2.0), 1);
    EXPECT_EQ(control.channelDirection(0, &azimuth, &elevation, &distance), 1);
    EXPECT_EQ(control.channelType(0, &type), 1);
    EXPECT_EQ(type, -1);

    RecordingSpatialObserver observer, stranger;
    control.setObserver(&observer);
    EXPECT_EQ(control.channelType(0, &type), 0);
    EXPECT_EQ(type, 1);
    EXPECT_EQ(control.setChannelDirection(0, 30.0, 10.0, 2.5), 0);
    ASSERT_EQ(observer.sets.size(), 1u);
    // The 2.5 handed in arrives as 0 because the channel is directional, while the azimuth passes
    // unchanged.
    EXPECT_EQ(observer.sets[0].distance, 0.0);
    EXPECT_EQ(observer.sets[0].azimuth, 30.0);

    EXPECT_EQ(control.setChannelType(1, 0), 0);
    EXPECT_EQ(control.setChannelDirection(1, -45.0, 5.0, 2.5), 0);
    EXPECT_EQ(observer.sets.back().distance, 2.5);
    EXPECT_EQ(control.channelDirection(1, &azimuth, &elevation, &distance), 0);
    EXPECT_EQ(distance, 3.0);
    // The observer answers 3.0 for this channel too, so the zero distance comes from the control.
    // The zero azimuth is the observer's own answer, 10 * 0.
    EXPECT_EQ(control.channelDirection(0, &azimuth, &elevation, &distance), 0);
    EXPECT_EQ(azimuth, 0.0);
    EXPECT_EQ(distance, 0.0);

    EXPECT_EQ(control.setChannelType(2, 2), 0);
    // Type changes are forwarded as well: one for channel 1 and one for channel 2.
    ASSERT_EQ(observer.types.size(), 2u);
    // Setting a direction on a type 2 channel is refused, yet reading one succeeds and gives
    // zeros. Had the read taken the observer's answer, the sum below would be 20 + 5 + 3 = 28.
    EXPECT_EQ(control.setChannelDirection(2, 30.0, 0.0, 1.0), 1);
    EXPECT_EQ(observer.sets.size(), 2u);
    EXPECT_EQ(control.channelDirection(2, &azimuth, &elevation, &distance), 0);
    EXPECT_EQ(azimuth + elevation + distance, 0.0);

    // Taken after the valid reads, so that any growth in the loop can only come from a refused
    // index.
    const int gets = observer.gets;
    for (int index : {-1, 3}) {
        EXPECT_EQ(control.channelDirection(index, &azimuth, &elevation, &distance), 1);
        EXPECT_EQ(control.setChannelDirection(index, 0.0, 0.0, 0.0), 1);
        EXPECT_EQ(control.setChannelType(index, 0), 1);
        EXPECT_EQ(control.channelType(index, &type), 1);
    }
    EXPECT_EQ(observer.gets, gets);
    EXPECT_EQ(observer.sets.size(), 2u);

    control.removeObserver(&stranger);
    EXPECT_EQ(control.channelType(0, &type), 0);
    control.removeObserver(&observer);
    EXPECT_EQ(control.channelType(0, &type), 1);
}

TEST(Controls, OutputControlKeepsMasterAndChannelValuesAndRefusesIndicesOutsideItsChannels)
{
    OutputControl control(2);
    // Both start values are the opposite of the defaults, 1.0 and unmuted.
    double gain = 0.0;
    bool muted = true;
    control.gain(&gain);
    control.mute(&muted);
    EXPECT_EQ(gain, 1.0);
    EXPECT_FALSE(muted);
    // No observer is involved: this control stores its channel values itself, so they can be read
    // straight back.
    EXPECT_EQ(control.setChannelGain(1, 0.5), 0);
    EXPECT_EQ(control.setChannelMute(1, true), 0);
    EXPECT_EQ(control.channelGain(1, &gain), 0);
    EXPECT_EQ(control.channelMute(1, &muted), 0);
    EXPECT_EQ(gain, 0.5);
    EXPECT_TRUE(muted);
    gain = 9.0;
    // The index just below the range and the one equal to the channel count.
    for (int index : {-1, 2}) {
        EXPECT_EQ(control.channelGain(index, &gain), 1);
        EXPECT_EQ(control.setChannelGain(index, 0.1), 1);
        EXPECT_EQ(control.channelMute(index, &muted), 1);
        EXPECT_EQ(control.setChannelMute(index, false), 1);
    }
    EXPECT_EQ(gain, 9.0);
}

// Keeps one pair per notification, so both the number of calls and the counts they carried can be
// checked.
struct CountingMetadataObserver : ISynthesisMetadataControlObserver
{
    void metadataConfigChanged(int bandCount, int channelCount) override
    {
        calls.emplace_back(bandCount, channelCount);
    }
    std::vector<std::pair<int, int>> calls;
};

TEST(Metadata, TheSynthesisControlHoldsCopiesAndTellsItsObserverOfEachNewConfigurationOnly)
{
    SynthesisMetadataControl control;
    // Null means "not set yet"; callers have to test for it before reading either record.
    EXPECT_EQ(control.metadataConfig(), nullptr);
    EXPECT_EQ(control.metadata(), nullptr);
    CountingMetadataObserver observer, stranger;
    control.setObserver(&observer);
    // If this removed the registered observer by mistake, the notification expected below would
    // not arrive.
    control.removeObserver(&stranger);

    MetadataConfig config(32, 1, 2);
    config.frequencies[5] = 700.0f;
    control.setMetadataConfig(config);
    ASSERT_NE(control.metadataConfig(), nullptr);
    // A configuration alone creates no frame; that stays null until setMetadata is called.
    EXPECT_EQ(control.metadata(), nullptr);
    ASSERT_EQ(observer.calls.size(), 1u);
    EXPECT_EQ(observer.calls[0], std::make_pair(32, 2));

    MetadataFrame frame(32, 1);
    frame.ratios[0][3] = 0.5f;
    control.setMetadata(frame);
    // Still one call: a new frame is stored without notifying anybody.
    EXPECT_EQ(observer.calls.size(), 1u);
    // The caller's objects are changed after being handed over. The control must keep reading 0.5
    // and 700, which it can only do if it holds deep copies and not references.
    frame.ratios[0][3] = 0.9f;
    config.frequencies[5] = 1.0f;
    EXPECT_EQ(control.metadata()->ratios[0][3], 0.5f);
    EXPECT_EQ(control.metadataConfig()->frequencies[5], 700.0f);

    control.removeObserver(&observer);
    // The configuration is accepted without an observer, and the removed one hears nothing.
    control.setMetadataConfig(config);
    EXPECT_EQ(observer.calls.size(), 1u);
}

TEST(Metadata, TheAnalysisControlIsEmptyUntilConfiguredWithZeroFilledRecords)
{
    AnalysisMetadataControl control;
    EXPECT_EQ(control.metadataConfig(), nullptr);
    EXPECT_EQ(control.metadata(), nullptr);
    // One call creates both records, here for 32 bands, a single row per parameter and 8 channels.
    EXPECT_EQ(control.configure(32, 1, 8), 0);
    ASSERT_NE(control.metadataConfig(), nullptr);
    ASSERT_NE(control.metadata(), nullptr);
    EXPECT_EQ(control.metadataConfig()->channelCount, 8);
    EXPECT_EQ(control.metadataConfig()->channelRadii, std::vector<float>(8, 0.0f));
    EXPECT_EQ(control.metadata()->bandCount, 32);
    EXPECT_EQ(control.metadata()->azimuths.size(), 1u);
}

TEST(Metadata, ChannelPositionsTurnIntoDirectionsAndBack)
{
    struct Case
    {
        // The position comes first, then the expected direction, with angles in radians.
        float x, y, z, azimuth, elevation, radius;
    };
    // A point straight up has no defined azimuth and must give 0, and the origin gives zeros
    // throughout. The negative zeros have a row because atan2 of two negative zeros is minus pi,
    // not 0. The last row is (1, 1, 0): a quarter of pi and a radius of sqrt(2).
    const Case cases[] = {
        {0.0f, 0.0f, 1.0f, 0.0f, kHalfPi, 1.0f},
        {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
        {-0.0f, -0.0f, 0.0f, 0.0f, 0.0f, 0.0f},
        {0.0f, 2.0f, 0.0f, kHalfPi, 0.0f, 2.0f},
        {1.0f, 1.0f, 0.0f, kHalfPi / 2, 0.0f, std::sqrt(2.0f)},
    };
    for (const Case& c : cases) {
        float azimuth = 9.0f, elevation = 9.0f, radius = 9.0f;
        // The radius is both returned and written through the pointer, so it is checked in both
        // places.
        EXPECT_FLOAT_EQ(cartesian_to_spherical(&azimuth, &elevation, &radius, c.x, c.y, c.z), c.radius);
        EXPECT_FLOAT_EQ(azimuth, c.azimuth);
        EXPECT_FLOAT_EQ(elevation, c.elevation);
        EXPECT_FLOAT_EQ(radius, c.radius);
    }
    // The second point has a radius of sqrt(0.0009 + 0.0016 + 0.0004), about 0.054. The round trip
    // goes through angles in float, hence a tolerance and not equality.
    const float x[] = {0.0f, 0.03f}, y[] = {0.0f, -0.04f}, z[] = {1.0f, 0.02f};
    MetadataConfig config(4, 1, 2);
    config.setChannelPositions(x, y, z);
    EXPECT_FLOAT_EQ(config.channelAzimuths[0], 0.0f);
    EXPECT_FLOAT_EQ(config.channelElevations[0], kHalfPi);
    EXPECT_FLOAT_EQ(config.channelRadii[0], 1.0f);
    float outX[2], outY[2], outZ[2];
    config.channelPositions(outX, outY, outZ);
    for (int c = 0; c < 2; ++c) {
        EXPECT_NEAR(outX[c], x[c], 1e-6f);
        EXPECT_NEAR(outY[c], y[c], 1e-6f);
        EXPECT_NEAR(outZ[c], z[c], 1e-6f);
    }
    // Directions are stored in this form already, so passing them to a second record loses nothing
    // and the radii compare exactly.
    float az[2], el[2], r[2];
    config.channelDirections(az, el, r);
    MetadataConfig copy(4, 1, 2);
    copy.setChannelDirections(az, el, r);
    EXPECT_EQ(copy.channelRadii, config.channelRadii);
    // One value per band, matching the 4 bands of the configuration. The two curves share no
    // value, so a swap would be noticed.
    const float first[] = {1, 2, 3, 4}, second[] = {5, 6, 7, 8};
    config.setCurves(first, second);
    float a[4], b[4];
    config.curves(a, b);
    EXPECT_EQ(config.curve1[3], 4.0f);
    EXPECT_EQ(config.curve2[0], 5.0f);
    EXPECT_EQ(a[2], 3.0f);
    EXPECT_EQ(b[1], 6.0f);
}

TEST(Metadata, FrameParametersGoIntoEveryRowAndTheLastRowIsReadBack)
{
    // Three bands and two rows: setting writes the same values to both rows, while reading takes
    // row 1 only.
    MetadataFrame frame(3, 2);
    const float azimuths[] = {0.1f, 0.2f, 0.3f}, elevations[] = {0.0f, 0.5f, 1.0f}, ratios[] = {1.0f, 0.5f, 0.0f};
    frame.setParameters(azimuths, elevations, ratios);
    EXPECT_EQ(frame.azimuths[0], frame.azimuths[1]);
    // The rows are made to differ after the common write, so the value read tells which row it
    // came from: 0.25 for the last, 0.75 for the first.
    frame.ratios[1][2] = 0.25f;
    frame.ratios[0][2] = 0.75f;
    float az[3], el[3], ratio[3];
    frame.parameters(az, el, ratio);
    EXPECT_EQ(ratio[2], 0.25f);
    EXPECT_EQ(az[1], 0.2f);
    // The copy owns its rows; clearing the original afterwards must not reach it.
    MetadataFrame copy(frame);
    frame.ratios[1][2] = 0.0f;
    EXPECT_EQ(copy.ratios[1][2], 0.25f);
}

} // namespace
