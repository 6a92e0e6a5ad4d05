/*
 * Drives the loudspeaker processors, types 17, 11 and 18, through the SDK's public interface and
 * checks their samples, gains and published metadata. A processor is created and initialised, Rig
 * gives it input and output buffers, and process() then consumes one block per call, with controls
 * changed between blocks. Panning gains ramp across a block, so levels are read at its last frame,
 * 511. State carries over between blocks, which is why tests start from fresh processors and why
 * the number of process() calls matters.
 */
#include "AudioReference.h"

#include "controls/ISpatialControlObserver.h"
#include "framework/AudioSdk.h"
#include "framework/BaseProcessor.h"
#include "framework/ProcessingConfig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using ProcessorPtr = std::unique_ptr<vrprocessor::IProcessor>;

// The SDK is initialised before every creation, so each test can run alone or in any order. The
// returned pointer owns the processor.
ProcessorPtr create(int type)
{
    audioSdkInitialize();
    return ProcessorPtr(audioSdkCreateProcessor(nullptr, type));
}

// A borrowed view that reaches the controls. The cast gives null for anything not derived from
// BaseProcessor, and the callers use the result unchecked.
BaseProcessor* base(const ProcessorPtr& p)
{
    return dynamic_cast<BaseProcessor*>(p.get());
}

// No layout is set, which leaves the processor to use its preset for the channel count; tests that
// need another add one afterwards. The planar setting matches the input side of Rig.
ProcessingConfig vbapConfig(int inputs, int outputs, int block = 512)
{
    ProcessingConfig config;
    config.inputs = inputs;
    config.outputs = outputs;
    config.sampleFormat = 1;
    config.interleaved = 0;
    config.blockSize = block;
    config.sampleRate = 48000;
    return config;
}

// Planar input channels and one interleaved output buffer, wired to a processor.
struct Rig
{
    Rig(vrprocessor::IProcessor* p, int inputs, int outputs, int block)
        : input(static_cast<size_t>(inputs), std::vector<float>(static_cast<size_t>(block), 0.0f))
        , output(static_cast<size_t>(outputs * block), 0.0f)
        , block(block)
        , channels(outputs)
    {
        // The pointer list is finished before its address is passed on, since push_back may move
        // it. process() takes no arguments and works through these addresses, so the channel
        // vectors must not be resized and the Rig has to stay alive and in place while blocks are
        // processed.
        for (auto& channel : input) {
            inputPointers.push_back(channel.data());
        }
        outputPointer = output.data();
        p->setInput(inputPointers.data());
        p->setOutput(&outputPointer);
    }
    float at(int frame, int channel) const { return output[static_cast<size_t>(frame * channels + channel)]; }
    // Sum of squares over one block, not divided by its length; fit for comparison, not as a
    // level.
    double power(int channel) const
    {
        double sum = 0.0;
        for (int n = 0; n < block; ++n) {
            sum += static_cast<double>(at(n, channel)) * at(n, channel);
        }
        return sum;
    }

    std::vector<std::vector<float>> input;
    std::vector<float*> inputPointers;
    std::vector<float> output;
    float* outputPointer = nullptr;
    int block;
    int channels;
};

void fill(std::vector<float>& channel, float value)
{
    std::fill(channel.begin(), channel.end(), value);
}

// The mode is changed after init and before the first block, so no block runs with the default
// limiter mode.
ProcessorPtr initialisedVbap(const ProcessingConfig& config)
{
    ProcessorPtr p = create(17);
    EXPECT_EQ(p->init(config), 0);
    base(p)->agcControl()->setMode(0); // plain gain, so that levels are exact
    return p;
}

TEST(VbapProcessor, LayoutRulesFollowTheOutputCount)
{
    // Three outputs without a layout are refused, while five are accepted.
    EXPECT_EQ(create(17)->init(vbapConfig(1, 3)), 1);
    ProcessorPtr five = create(17);
    ASSERT_EQ(five->init(vbapConfig(1, 5)), 0);
    EXPECT_EQ(five->latency(), 512);

    ProcessingConfig lfe = vbapConfig(1, 6);
    lfe.layout = std::make_unique<SpeakerLayout>(6);
    // The fourth entry shares azimuth 0 with the third; it becomes the low-frequency channel
    // below.
    const double azimuths[] = {30, -30, 0, 0, 110, -110};
    for (int i = 0; i < 6; ++i) {
        lfe.layout->setChannelDirection(i, azimuths[i], 0.0);
    }
    lfe.layout->setChannelType(3, SpeakerLayout::kLowFrequency);
    // A layout with a low-frequency channel has its own code, 9, distinct from the general
    // refusal, 1.
    EXPECT_EQ(create(17)->init(lfe), 9);
}

TEST(VbapProcessor, FivePresetPansAFrontSourceToTheCentreLoudspeaker)
{
    ProcessorPtr p = initialisedVbap(vbapConfig(1, 5));
    Rig rig(p.get(), 1, 5, 512);
    // A constant input makes the output equal to the gain times 0.5. With the make-up gain of 0.5,
    // the centre must reach 0.25.
    fill(rig.input[0], 0.5f);
    for (int b = 0; b < 2; ++b) {
        ASSERT_EQ(p->process(), 0);
    }
    // The preset's loudspeaker at 0 degrees carries the source alone once the ramp has arrived.
    SpeakerLayout preset(5);
    // The centre's index is looked up and not assumed. The azimuth starts at 1.0, so a lookup that
    // wrote nothing could not pass for 0 degrees.
    int centre = -1;
    for (int k = 0; k < 5; ++k) {
        double azimuth = 1.0, elevation = 0.0;
        preset.channelDirection(k, &azimuth, &elevation);
        if (std::fabs(azimuth) < 1e-6) {
            centre = k;
        }
    }
    ASSERT_GE(centre, 0);
    for (int k = 0; k < 5; ++k) {
        EXPECT_NEAR(rig.at(511, k), k == centre ? 0.25f : 0.0f, 1e-4f) << k;
    }
}

TEST(VbapProcessor, TheFirstBlockRampsFromSilenceToThePanningLikeTheNumpyModel)
{
    std::string why;
    // The model runs outside the test program, so its absence skips the test and does not fail it.
    if (!audioReferenceAvailable(&why)) {
        GTEST_SKIP() << why;
    }
    ProcessorPtr p = initialisedVbap(vbapConfig(1, 2));
    Rig rig(p.get(), 1, 2, 512);
    // Five header numbers, the block length first, followed by the 512 input samples.
    std::vector<double> request = {512, 0.5, 0.0, 30.0, -30.0};
    for (int n = 0; n < 512; ++n) {
        rig.input[0][static_cast<size_t>(n)] = std::sin(0.05f * static_cast<float>(n)) * 0.8f;
        // The stored float is sent, not the exact sine, so model and processor start from
        // identical samples.
        request.push_back(rig.input[0][static_cast<size_t>(n)]);
    }
    ASSERT_EQ(p->process(), 0);
    const AudioReferenceResult model = runAudioReference("vbap_ramp", request);
    ASSERT_TRUE(model.ok) << model.error;
    ASSERT_EQ(model.values.size(), 1024u);
    for (int k = 0; k < 2; ++k) {
        for (int n = 0; n < 512; ++n) {
            // The model returns one channel after the other, k * 512 + n, while the processor's
            // output is interleaved.
            ASSERT_FLOAT_EQ(rig.at(n, k), static_cast<float>(model.values[static_cast<size_t>(k * 512 + n)]))
                << k << " " << n;
        }
    }
    // A source straight ahead lies midway between the two loudspeakers, so both end at the same
    // gain.
    EXPECT_FLOAT_EQ(rig.at(511, 0), rig.at(511, 1));
}

TEST(VbapProcessor, HalfSmoothingMovesHalfWayPerBlockAtUnitPower)
{
    ProcessorPtr p = initialisedVbap(vbapConfig(1, 2));
    Rig rig(p.get(), 1, 2, 512);
    fill(rig.input[0], 1.0f);
    // The source sits exactly on the left loudspeaker, giving the gain pair (1, 0) as a known
    // start.
    base(p)->inputSpatialControl()->setChannelDirection(0, 30.0, 0.0, 1.0);
    ASSERT_EQ(p->process(), 0);
    EXPECT_NEAR(rig.at(511, 0), 0.5f, 1e-5f); // all on the left loudspeaker, times the make-up 0.5
    EXPECT_NEAR(rig.at(511, 1), 0.0f, 1e-6f);

    base(p)->vbapControl()->setSmoothing(0.5);
    base(p)->inputSpatialControl()->setChannelDirection(0, -30.0, 0.0, 1.0);
    ASSERT_EQ(p->process(), 0);
    // Half of (1, 0) and half of (0, 1), renormalised: equal gains of 1/sqrt(2).
    // (The ramp's 512 float sums may drift by a few parts in 10^5.)
    EXPECT_NEAR(rig.at(511, 0) / 0.5f, 1.0f / std::sqrt(2.0f), 1e-4f);
    EXPECT_NEAR(rig.at(511, 1) / 0.5f, 1.0f / std::sqrt(2.0f), 1e-4f);
    // From (0.707, 0.707), half way to (0, 1) is (0.354, 0.854), and dividing by its length 0.924
    // gives about (0.383, 0.924). The right side now leads, and the squares still sum to 1.
    ASSERT_EQ(p->process(), 0);
    const float left = rig.at(511, 0) / 0.5f, right = rig.at(511, 1) / 0.5f;
    EXPECT_LT(left, right);
    EXPECT_NEAR(left * left + right * right, 1.0f, 1e-4f);
}

TEST(VbapProcessor, PointSourcesFallWithDistanceAndOutOfRangeIndicesChangeNothing)
{
    ProcessorPtr p = initialisedVbap(vbapConfig(2, 2));
    Rig rig(p.get(), 2, 2, 512);
    fill(rig.input[0], 1.0f);
    vrprocessor::IInputSpatialControl* spatial = base(p)->inputSpatialControl();
    // A directional channel (the default type) keeps its level.
    spatial->setChannelDirection(0, 30.0, 0.0, 4.0);
    ASSERT_EQ(p->process(), 0);
    EXPECT_NEAR(rig.at(511, 0), 0.5f, 1e-5f);

    // As a point source the channel is divided by its distance, so 4.0 turns 0.5 into 0.125. The
    // direction is sent again after the type change, because the earlier call was made while the
    // channel was still directional.
    ASSERT_EQ(spatial->setChannelType(0, 0), 0);
    spatial->setChannelDirection(0, 30.0, 0.0, 4.0);
    ASSERT_EQ(p->process(), 0);
    EXPECT_NEAR(rig.at(511, 0), 0.5f / 4.0f, 1e-5f);

    // The processor itself ignores an index of `inputs`, whoever asks.
    auto* observer = dynamic_cast<ISpatialControlObserver*>(p.get());
    ASSERT_NE(observer, nullptr);
    // At a distance of 0.1 on the other side, a stray write would change the output clearly.
    observer->setChannelDirection(2, -30.0, 0.0, 0.1);
    double azimuth = 7.0, elevation = 7.0, distance = 7.0;
    observer->channelDirection(2, &azimuth, &elevation, &distance);
    EXPECT_DOUBLE_EQ(azimuth, 7.0);
    ASSERT_EQ(p->process(), 0);
    EXPECT_NEAR(rig.at(511, 0), 0.5f / 4.0f, 1e-5f);
    observer->channelDirection(0, &azimuth, &elevation, &distance);
    EXPECT_DOUBLE_EQ(azimuth, 30.0);
    EXPECT_DOUBLE_EQ(distance, 4.0);
    // A channel that was never given a direction is straight ahead at distance 1, not 0.
    observer->channelDirection(1, &azimuth, &elevation, &distance);
    EXPECT_DOUBLE_EQ(azimuth, 0.0);
    EXPECT_DOUBLE_EQ(distance, 1.0);
}

TEST(VbapProcessor, ChannelGainAndMuteReachTheMix)
{
    ProcessorPtr p = initialisedVbap(vbapConfig(1, 2));
    Rig rig(p.get(), 1, 2, 512);
    fill(rig.input[0], 1.0f);
    vrprocessor::IInputChannelControl* input = base(p)->inputControl();
    ASSERT_EQ(input->setChannelGain(0, 0.5), 0);
    ASSERT_EQ(p->process(), 0);
    ASSERT_EQ(p->process(), 0);
    // The channel gain 0.5 and the make-up 0.5 multiply, and a front source splits by 1/sqrt(2) to
    // each side: about 0.177.
    EXPECT_NEAR(rig.at(511, 0), 0.5f * 0.5f / std::sqrt(2.0f), 1e-5f);
    ASSERT_EQ(input->setChannelMute(0, true), 0);
    bool muted = false;
    input->channelMute(0, &muted);
    EXPECT_TRUE(muted);
    ASSERT_EQ(p->process(), 0);
    // One block is enough for the mute to arrive: the last frame is already silent.
    EXPECT_NEAR(rig.at(511, 0), 0.0f, 1e-6f);
}

TEST(VbapProcessor, FullSmoothingFromSilenceStaysFiniteAtZero)
{
    ProcessorPtr p = initialisedVbap(vbapConfig(1, 2));
    Rig rig(p.get(), 1, 2, 512);
    fill(rig.input[0], 1.0f);
    // Smoothing is the weight of the old gains, so 1.0 never takes in new ones. From silence the
    // blend stays (0, 0), whose length is 0, and renormalising by it would give NaN. Hence the
    // checks for finite values and for exact zero.
    base(p)->vbapControl()->setSmoothing(1.0);
    for (int b = 0; b < 3; ++b) {
        ASSERT_EQ(p->process(), 0);
        for (float v : rig.output) {
            ASSERT_TRUE(std::isfinite(v));
            ASSERT_EQ(v, 0.0f);
        }
    }
}

ProcessingConfig lsAnalysisConfig(int inputs)
{
    ProcessingConfig config = vbapConfig(inputs, 2);
    return config;
}

// Noise on one channel of a loudspeaker feed, the others silent.
std::vector<std::vector<float>> oneSpeaker(int channels, int speaker, int length)
{
    std::vector<std::vector<float>> feed(static_cast<size_t>(channels),
                                         std::vector<float>(static_cast<size_t>(length)));
    // Unsigned arithmetic wraps, so this generator gives the same noise on each run. The top 24
    // bits divided by 2^23 lie in 0 to just under 2, which becomes -0.1 to 0.1 after the shift and
    // scaling.
    unsigned state = 12345u;
    for (float& v : feed[static_cast<size_t>(speaker)]) {
        state = state * 1664525u + 1013904223u;
        v = 0.1f * (static_cast<float>(state >> 8) / 8388608.0f - 1.0f);
    }
    return feed;
}

TEST(LsAnalysisProcessor, RefusesAndPublishesAsConfigured)
{
    ProcessorPtr p = create(11);
    // The latency is known before init and is the same afterwards.
    EXPECT_EQ(p->latency(), 603);
    // For this processor the layout describes the inputs, so six loudspeakers do not fit five
    // channels.
    ProcessingConfig sixForFive = lsAnalysisConfig(5);
    sixForFive.layout = std::make_unique<SpeakerLayout>(6);
    EXPECT_EQ(p->init(sixForFive), 1);
    ProcessingConfig named = lsAnalysisConfig(5);
    named.deviceName = "mk1";
    EXPECT_EQ(p->init(named), 1);
    ProcessingConfig eight = lsAnalysisConfig(5);
    // The accepted configurations have two outputs; eight are refused.
    eight.outputs = 8;
    EXPECT_EQ(p->init(eight), 1);

    // The same object has just failed three times; a refused init must not prevent a later valid
    // one.
    ASSERT_EQ(p->init(lsAnalysisConfig(5)), 0);
    EXPECT_EQ(p->latency(), 603);
    const MetadataConfig* published = base(p)->analysisMetadataControl()->metadataConfig();
    ASSERT_NE(published, nullptr);
    EXPECT_EQ(published->bandCount, 32);
    EXPECT_EQ(published->directionCount, 1);
    EXPECT_EQ(published->channelCount, 2);
    EXPECT_GT(published->frequencies[31], published->frequencies[0]);
    // This processor offers no input control, so callers have to expect null here.
    EXPECT_EQ(base(p)->inputControl(), nullptr);
}

TEST(LsAnalysisProcessor, AnEmptyLayoutAnalysesThePresetAndFindsTheLoudspeaker)
{
    const int length = 512 * 12;
    SpeakerLayout preset(5);
    int rearLeft = -1;
    for (int k = 0; k < 5; ++k) {
        double azimuth = 0.0, elevation = 0.0;
        preset.channelDirection(k, &azimuth, &elevation);
        // Positive azimuths are on the left, so more than 90 degrees means left and behind.
        if (azimuth > 90.0) {
            rearLeft = k;
        }
    }
    ASSERT_GE(rearLeft, 0);
    double rearAzimuth = 0.0, rearElevation = 0.0;
    preset.channelDirection(rearLeft, &rearAzimuth, &rearElevation);
    const auto feed = oneSpeaker(5, rearLeft, length);

    // One processor is left to choose its own layout and the other is told the preset, so equal
    // outputs show that the two are the same.
    ProcessorPtr empty = create(11);
    ProcessorPtr given = create(11);
    ProcessingConfig withLayout = lsAnalysisConfig(5);
    withLayout.layout = std::make_unique<SpeakerLayout>(preset);
    ASSERT_EQ(empty->init(lsAnalysisConfig(5)), 0);
    ASSERT_EQ(given->init(withLayout), 0);
    Rig a(empty.get(), 5, 2, 512), b(given.get(), 5, 2, 512);
    for (int k = 0; k < 12; ++k) {
        for (int c = 0; c < 5; ++c) {
            // Samples are overwritten in place because the processors hold the addresses of these
            // buffers.
            std::copy(feed[static_cast<size_t>(c)].begin() + k * 512,
                      feed[static_cast<size_t>(c)].begin() + (k + 1) * 512, a.input[static_cast<size_t>(c)].begin());
            b.input[static_cast<size_t>(c)] = a.input[static_cast<size_t>(c)];
        }
        ASSERT_EQ(empty->process(), 0);
        ASSERT_EQ(given->process(), 0);
        // Compared exactly and after each block; both run the same arithmetic, so no tolerance is
        // needed.
        ASSERT_EQ(a.output, b.output) << k;
    }
    EXPECT_GT(a.power(0) + a.power(1), 0.0);
    const MetadataFrame* frame = base(empty)->analysisMetadataControl()->metadata();
    EXPECT_EQ(frame->ratios, base(given)->analysisMetadataControl()->metadata()->ratios);
    // Mid bands point at the loudspeaker.
    int near = 0;
    for (int band = 8; band < 20; ++band) {
        // Frame angles are in radians, while the layout uses degrees.
        const float degrees = frame->azimuths[0][static_cast<size_t>(band)] * 180.0f / 3.1415927f;
        near += std::fabs(degrees - static_cast<float>(rearAzimuth)) < 20.0f ? 1 : 0;
    }
    // Nine of the twelve bands from 8 to 19 are enough, which leaves room for a few stray
    // estimates.
    EXPECT_GE(near, 9);
}

TEST(GainEstimationProcessor, SilenceAllowsTheMostAndAPeakLowersTheGainForGood)
{
    ProcessingConfig config = vbapConfig(2, 2);
    ProcessorPtr p = create(18);
    ASSERT_EQ(p->init(config), 0);
    // It only measures and delays nothing.
    EXPECT_EQ(p->latency(), 0);
    Rig rig(p.get(), 2, 2, 512);
    vrprocessor::IGainEstimationControl* control = base(p)->gainEstimationControl();
    ASSERT_EQ(p->process(), 0);
    double gain = 0.0;
    control->gain(&gain);
    EXPECT_DOUBLE_EQ(gain, 10.0);

    // A single sample of 0.5 can be raised by 2 before it reaches 1.0, so the gain must fall from
    // 10 to 2 or below.
    rig.input[0][100] = 0.5f;
    ASSERT_EQ(p->process(), 0);
    rig.input[0][100] = 0.0f;
    // The peak is gone, but the gain must not climb back above 2 in the silent blocks that follow.
    for (int b = 0; b < 4; ++b) {
        ASSERT_EQ(p->process(), 0);
        control->gain(&gain);
        EXPECT_LE(gain, 2.0 + 1e-6) << b;
    }
    for (float v : rig.output) {
        ASSERT_EQ(v, 0.0f); // nothing is written
    }
}

TEST(GainEstimationProcessor, ModesOneAndTwoJudgeTheLoudestChannel)
{
    // Two equal channels: their summed power is sqrt(2) louder than either, so the per-channel modes
    // allow a higher gain than mode 0 once the level rules.
    auto gainFor = [](int mode) {
        // Each mode gets a fresh processor, because a gain once lowered stays low and would carry
        // over to the next measurement.
        ProcessorPtr p = create(18);
        EXPECT_EQ(p->init(vbapConfig(2, 2)), 0);
        Rig rig(p.get(), 2, 2, 512);
        for (int n = 0; n < 512; ++n) {
            const float v = 0.2f * std::sin(0.1f * static_cast<float>(n));
            rig.input[0][static_cast<size_t>(n)] = v;
            rig.input[1][static_cast<size_t>(n)] = v;
        }
        base(p)->gainEstimationControl()->setMode(mode);
        for (int b = 0; b < 20; ++b) {
            EXPECT_EQ(p->process(), 0);
        }
        double gain = 0.0;
        base(p)->gainEstimationControl()->gain(&gain);
        return gain;
    };
    const double summed = gainFor(0);
    // Below the maximum of 10, so the level really decides; at the limit the ratios would say
    // nothing.
    EXPECT_LT(summed, 10.0);
    EXPECT_NEAR(gainFor(1) / summed, std::sqrt(2.0), 1e-3);
    EXPECT_NEAR(gainFor(2) / summed, std::sqrt(2.0), 1e-3);
}

} // namespace
