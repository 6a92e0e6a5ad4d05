/*
 * Checks the processor of type 0, which passes channels straight through and then applies output
 * gain, mute and limiter. The routing and the plain gain are compared exactly with values worked
 * out from the input, and the limiter with an external numerical model that gets the same samples.
 * The limiter's gain carries over from block to block, so its blocks have to run in order on a
 * fresh rig.
 */
#include "AudioReference.h"
#include "ChannelRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr int kBlock = 512;

// No sample is zero, and at any frame the channels lie 0.1 apart, so a swapped or missing channel
// cannot pass for the right one. Frame 0 of channel 1 is 0.001 + 0.1 = 0.101.
Signals ramps(int channels, int frames)
{
    Signals s(static_cast<size_t>(channels), std::vector<float>(static_cast<size_t>(frames)));
    for (int c = 0; c < channels; ++c) {
        for (int n = 0; n < frames; ++n) {
            s[static_cast<size_t>(c)][static_cast<size_t>(n)] = 0.001f * static_cast<float>(n + 1) + 0.1f * c;
        }
    }
    return s;
}

struct RoutingCase
{
    int inputs, outputs;
};

// Empty, since the fixture only carries the parameter to the test.
class BypassRouting : public testing::TestWithParam<RoutingCase>
{
};

TEST_P(BypassRouting, PassesTheSharedChannelsZeroesTheOutputsBeyondTheInputsAndDropsSurplusInputs)
{
    const RoutingCase c = GetParam();
    ChannelRig rig(0, channelConfig(c.inputs, c.outputs));
    ASSERT_EQ(rig.status, 0);
    rig.base->agcControl()->setMode(0);
    // Halving a float of this size is exact, so the outputs can be compared without a tolerance.
    rig.base->outputControl()->setGain(0.5);
    const Signals in = ramps(c.inputs, kBlock);
    const std::vector<float>& out = rig.run(in, 0);
    ASSERT_EQ(rig.last, 0);
    ASSERT_EQ(out.size(), static_cast<size_t>(kBlock * c.outputs));
    for (int n = 0; n < kBlock; ++n) {
        for (int k = 0; k < c.outputs; ++k) {
            const float expected = k < c.inputs ? in[static_cast<size_t>(k)][static_cast<size_t>(n)] * 0.5f : 0.0f;
            ASSERT_EQ(out[static_cast<size_t>(n * c.outputs + k)], expected) << "frame " << n << " channel " << k;
        }
    }
}

// In turn: outputs 2 and 3 silent, inputs 2 and 3 dropped, equal counts, and one input with five
// silent outputs.
INSTANTIATE_TEST_SUITE_P(Channels, BypassRouting,
                         testing::Values(RoutingCase{2, 4}, RoutingCase{4, 2}, RoutingCase{2, 2}, RoutingCase{1, 6}));

TEST(BypassProcessor, MuteSilencesAndProcessWaitsForItsInput)
{
    ChannelRig rig(0, channelConfig(2, 2));
    std::vector<float> out(2 * kBlock, 3.0f);
    float* outputs[] = {out.data()};
    rig.processor->setOutput(outputs);
    // Only the output is set so far, so process returns 1 and has to leave the 3.0 in the buffer
    // untouched.
    EXPECT_EQ(rig.processor->process(), 1);
    EXPECT_EQ(out[0], 3.0f);
    rig.base->outputControl()->setMute(true);
    // The ramps are a temporary, but run copies them and returns the rig's own buffer, so the loop
    // may read it after they are gone.
    for (float v : rig.run(ramps(2, kBlock), 0)) {
        ASSERT_EQ(v, 0.0f);
    }
}

// Automatic gain mode 0 only multiplies, even far above full scale; any other mode runs the limiter,
// held here to a numpy model of it over a loud 256-sample block and the quiet ones after it.
TEST(BypassProcessor, TheLimiterTurnsALoudBlockDownAndRecoversAsTheModelOfTheGainStageDoes)
{
    std::string why;
    if (!audioReferenceAvailable(&why)) {
        GTEST_SKIP() << why;
    }
    const int frames = 2 * kBlock;
    Signals in(2, std::vector<float>(static_cast<size_t>(frames)));
    for (int n = 0; n < frames; ++n) {
        // With the gain of 1.25 the left channel peaks at about 2.0 in the loud part and 0.375
        // after it; the right is half as loud and inverted.
        const float level = n < 256 ? 1.6f : 0.3f;
        in[0][static_cast<size_t>(n)] = level * std::sin(0.05f * static_cast<float>(n));
        in[1][static_cast<size_t>(n)] = -0.5f * in[0][static_cast<size_t>(n)];
    }
    const double gain = 1.25;

    ChannelRig plain(0, channelConfig(2, 2));
    plain.base->agcControl()->setMode(0);
    plain.base->outputControl()->setGain(gain);
    const std::vector<float> multiplied = plain.run(in, 0);
    EXPECT_EQ(multiplied[2 * 100], in[0][100] * 1.25f);
    // Frame 31 lies near the top of the sine, sin(1.55), and so comes out close to 2.0.
    EXPECT_GT(multiplied[2 * 31], 1.0f) << "mode 0 does not limit";

    for (int mode : {1, 2, 3, 7}) {
        ChannelRig rig(0, channelConfig(2, 2));
        rig.base->agcControl()->setMode(mode);
        rig.base->outputControl()->setGain(gain);
        // The request is the channel count, the frame count and the gain, then all of the left
        // channel and all of the right. It carries no mode, so every mode in the list is held to
        // the same result.
        std::vector<double> request = {2, static_cast<double>(frames), static_cast<double>(static_cast<float>(gain))};
        for (const auto& channel : in) {
            request.insert(request.end(), channel.begin(), channel.end());
        }
        const AudioReferenceResult model = runAudioReference("gain_stage", request);
        ASSERT_TRUE(model.ok) << model.error;
        ASSERT_EQ(model.values.size(), static_cast<size_t>(2 * frames));
        double worst = 0.0;
        for (int b = 0; b < 2; ++b) {
            const std::vector<float>& out = rig.run(in, b * kBlock);
            for (int n = 0; n < kBlock; ++n) {
                for (int c = 0; c < 2; ++c) {
                    // The model answers in planar order: the first frame of block 1 on the right
                    // is value 1024 + 512 = 1536.
                    const double expected = model.values[static_cast<size_t>(c * frames + b * kBlock + n)];
                    worst = std::max(worst, std::fabs(out[static_cast<size_t>(2 * n + c)] - expected));
                    ASSERT_LE(std::fabs(out[static_cast<size_t>(2 * n + c)]), 1.0f);
                }
            }
        }
        EXPECT_LT(worst, 2e-6) << "mode " << mode;
        // The loud block ends at full scale and the quiet ones come back only part of the way at a time.
    }
}

} // namespace
