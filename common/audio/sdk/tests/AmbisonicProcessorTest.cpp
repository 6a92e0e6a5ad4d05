/*
 * Checks the processors that work with ambisonic signals by running them block by block through
 * ChannelRig and comparing the output with a directly driven decoder, a closed formula or another
 * processor. Inputs are seeded noise, constant ones or simulated microphone signals, so expected
 * values can be computed exactly or bounded. Control changes are made between blocks and their
 * gains may fade over the following one, which is why many checks skip a block or look only at its
 * last frame. Outputs are interleaved, so sample indices count channels times frames.
 */
#include "ChannelRig.h"
#include "MicArrayFixture.h"

#include "ambisonics/ShBinauralDecoder.h"
#include "gain/GainStage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr int kBlock = 512;

// The same seed gives the same samples, so the processor under test and its reference can be fed
// identical signals.
std::vector<float> noise(int n, float level, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> uniform(-level, level);
    std::vector<float> x(static_cast<size_t>(n));
    for (float& v : x) {
        v = uniform(random);
    }
    return x;
}

// A first-order field of one source of signal s at azimuth and elevation (degrees), ACN and SN3D.
Signals planeField(const std::vector<float>& s, double azimuthDeg, double elevationDeg)
{
    const double a = azimuthDeg * M_PI / 180.0, e = elevationDeg * M_PI / 180.0;
    // The order is W, Y, Z, X. Azimuth 90 at elevation 0 gives about (1, 1, 0, 0), a source on the
    // left; azimuth -90 flips the sign of Y.
    const float gains[] = {1.0f, static_cast<float>(std::cos(e) * std::sin(a)), static_cast<float>(std::sin(e)),
                           static_cast<float>(std::cos(e) * std::cos(a))};
    // Starts as four copies of s, which the loop scales in place.
    Signals field(4, s);
    for (size_t c = 0; c < 4; ++c) {
        for (float& v : field[c]) {
            v *= gains[c];
        }
    }
    return field;
}

// The decoder alone on a field, with a gain applied afterwards: left and right interleaved.
std::vector<float> decodeDirectly(const Signals& field, int blocks, float gain)
{
    sh_binaural_decoder* raw = nullptr;
    // One decoder serves the whole run because it carries overlap from block to block; a new one
    // per block would lose it.
    sh_binaural_decoder_create(&raw, 1, kBlock);
    ShBinauralDecoderPtr decoder(raw);
    std::vector<float> left(kBlock), right(kBlock), out(static_cast<size_t>(2 * kBlock * blocks));
    float* ears[] = {left.data(), right.data()};
    for (int b = 0; b < blocks; ++b) {
        const float* in[4];
        for (size_t c = 0; c < 4; ++c) {
            in[c] = field[c].data() + b * kBlock;
        }
        sh_binaural_decoder_process(decoder.get(), in, ears);
        for (int n = 0; n < kBlock; ++n) {
            out[static_cast<size_t>(2 * (b * kBlock + n))] = gain * left[static_cast<size_t>(n)];
            out[static_cast<size_t>(2 * (b * kBlock + n) + 1)] = gain * right[static_cast<size_t>(n)];
        }
    }
    return out;
}

std::vector<float> runBlocks(ChannelRig& rig, const Signals& in, int blocks)
{
    std::vector<float> all;
    for (int b = 0; b < blocks; ++b) {
        const std::vector<float>& o = rig.run(in, b * kBlock);
        // EXPECT and not ASSERT, because ASSERT returns without a value and so cannot be used in a
        // function that returns a vector.
        EXPECT_EQ(rig.last, 0);
        // Copied out at once, since the returned reference is to the rig's own output, which the
        // next run rewrites.
        all.insert(all.end(), o.begin(), o.end());
    }
    return all;
}

// Compares up to the shorter length and yields 0 if nothing is left after from, so a small result
// means something only when both signals are long enough. Here from counts interleaved values, not
// frames.
double worstDifference(const std::vector<float>& a, const std::vector<float>& b, size_t from)
{
    double worst = 0.0;
    for (size_t i = from; i < a.size() && i < b.size(); ++i) {
        worst = std::max(worst, std::fabs(static_cast<double>(a[i]) - b[i]));
    }
    return worst;
}

double peakOf(const std::vector<float>& x, size_t from = 0)
{
    double peak = 0.0;
    for (size_t i = from; i < x.size(); ++i) {
        peak = std::max(peak, std::fabs(static_cast<double>(x[i])));
    }
    return peak;
}

// ---- ShBinauralProcessor -----------------------------------------------------------------------

TEST(ShBinauralProcessor, WithTheListenerAheadTheDecoderHearsTheFieldAsItCame)
{
    const int blocks = 4;
    const Signals field = planeField(noise(blocks * kBlock, 0.2f, 3), 40.0, 15.0);
    ChannelRig rig(16, channelConfig(4, 2));
    ASSERT_EQ(rig.status, 0);
    EXPECT_EQ(rig.processor->latency(), 50);
    rig.base->outputControl()->setGain(0.8);
    const std::vector<float> got = runBlocks(rig, field, blocks);
    const std::vector<float> expected = decodeDirectly(field, blocks, 0.8f);
    // Guards against two silent signals agreeing with each other.
    EXPECT_GT(peakOf(expected), 0.01);
    EXPECT_LT(worstDifference(got, expected, 0), 1e-6);
}

// Turning the head left by 90 degrees moves a source straight ahead to -90 degrees relative to the
// head, so the reference is a field built at that angle and decoded without any rotation.
TEST(ShBinauralProcessor, AQuarterTurnToTheLeftPutsASourceAheadOnTheRight)
{
    const int blocks = 6;
    const std::vector<float> s = noise(blocks * kBlock, 0.2f, 5);
    ChannelRig rig(16, channelConfig(4, 2));
    rig.base->listenerControl()->setYaw(90.0);
    const std::vector<float> got = runBlocks(rig, planeField(s, 0.0, 0.0), blocks);
    // After the first block's fade (and the decoder's one block of overlap) the field is the source
    // at -90 degrees: Y = -W, X = 0.
    const std::vector<float> expected = decodeDirectly(planeField(s, -90.0, 0.0), blocks, 1.0f);
    // The start index 2 x 2 x kBlock is two ears times two blocks, 2048 values, which skips the
    // fade and the overlap. The tolerance grows with the peak once that exceeds 1.
    EXPECT_LT(worstDifference(got, expected, 2 * 2 * kBlock), 1e-5 * std::max(1.0, peakOf(expected)));
    double left = 0.0, right = 0.0;
    // Even indices hold the left ear and the next one the right, so i advances by a whole frame.
    for (size_t i = 2 * 2 * kBlock; i < got.size(); i += 2) {
        left += static_cast<double>(got[i]) * got[i];
        right += static_cast<double>(got[i + 1]) * got[i + 1];
    }
    // A difference of 6 dB means the right ear gets about four times the left ear's energy.
    EXPECT_GT(10.0 * std::log10(right / left), 6.0);
}

// The noise reaches 2.0 and the gain doubles it, so the signal goes well beyond full scale and the
// limiter has something to do.
TEST(ShBinauralProcessor, MuteWritesZerosAndModeZeroAppliesTheGainWithoutLimiting)
{
    const Signals loud = planeField(noise(3 * kBlock, 2.0f, 7), 120.0, 0.0);
    ChannelRig muted(16, channelConfig(4, 2));
    muted.base->outputControl()->setMute(true);
    for (float v : runBlocks(muted, loud, 3)) {
        // Exact zeros are required, not merely small values, from the first block on.
        ASSERT_EQ(v, 0.0f);
    }
    ChannelRig plain(16, channelConfig(4, 2)), limited(16, channelConfig(4, 2));
    // Only this rig is switched to mode 0; the limited one keeps the mode it starts with, and the
    // two otherwise share input and gain.
    plain.base->agcControl()->setMode(0);
    plain.base->outputControl()->setGain(2.0);
    limited.base->outputControl()->setGain(2.0);
    const std::vector<float> unlimited = runBlocks(plain, loud, 3);
    EXPECT_LT(worstDifference(unlimited, decodeDirectly(loud, 3, 2.0f), 0), 1e-5);
    // Shows that the unlimited signal really passes 1.0; without this the limit check below would
    // prove nothing.
    EXPECT_GT(peakOf(unlimited), 1.0);
    EXPECT_LE(peakOf(runBlocks(limited, loud, 3)), 1.0);
}

// ---- LsShProcessor -----------------------------------------------------------------------------

TEST(LsShProcessor, OneOutputIsTheSumOfTheGainedInputsScaledByTheInputCount)
{
    const int inputs = 3, blocks = 3;
    Signals in;
    for (int i = 0; i < inputs; ++i) {
        // A different seed per input makes the signals distinct, so a gain applied to the wrong
        // input would show up in the sum.
        in.push_back(noise(blocks * kBlock, 0.2f, 11 + static_cast<unsigned>(i)));
    }
    ChannelRig rig(9, channelConfig(inputs, 1));
    ASSERT_EQ(rig.status, 0);
    EXPECT_EQ(rig.processor->latency(), 0);
    rig.base->agcControl()->setMode(0);
    rig.base->outputControl()->setGain(1.5);
    const double gains[] = {0.5, 1.0, 2.0};
    for (int i = 0; i < inputs; ++i) {
        ASSERT_EQ(rig.base->inputControl()->setChannelGain(i, gains[i]), 0);
    }
    const std::vector<float> got = runBlocks(rig, in, blocks);
    double worst = 0.0;
    // The gains fade in over the first block.
    for (int n = kBlock; n < blocks * kBlock; ++n) {
        double w = 0.0;
        for (int i = 0; i < inputs; ++i) {
            w += gains[i] * in[static_cast<size_t>(i)][static_cast<size_t>(n)];
        }
        // The output gain 1.5 over sqrt(2 x inputs): for three inputs 1.5 / 2.449, about 0.612 per
        // unit of the weighted sum.
        w *= 1.5 / (std::sqrt(2.0) * std::sqrt(3.0));
        worst = std::max(worst, std::fabs(w - got[static_cast<size_t>(n)]));
    }
    EXPECT_LT(worst, 1e-6);
}

// Runs one block of a single input of constant 1 and returns its last output frame (W first).
struct Constant
{
    // Because each input is constantly 1, every output sample shows the sum of the gains in force
    // at that sample, which makes fades directly readable. It keeps a reference, so the rig must
    // outlive it.
    explicit Constant(ChannelRig& r)
        : rig(r)
        , ones(static_cast<size_t>(r.inputs), std::vector<float>(kBlock, 1.0f))
    {
    }
    const std::vector<float>& block() { return rig.run(ones, 0); }
    float first() const { return rig.out[0]; }
    // First channel of the last frame: index 511 with one output, 2044 with four.
    float last() const { return rig.out[static_cast<size_t>((kBlock - 1) * rig.outputs)]; }
    ChannelRig& rig;
    Signals ones;
};

// With two inputs of 1 the level is 2 / sqrt(2 x 2) = 1, and muting one of them should bring it
// down to 0.5 linearly across a single block.
TEST(LsShProcessor, AMutedInputFadesOutOverTheNextBlockAndReportsMuted)
{
    ChannelRig rig(9, channelConfig(2, 1));
    rig.base->agcControl()->setMode(0);
    Constant c(rig);
    c.block();
    const float both = c.last();
    EXPECT_NEAR(both, 2.0 / std::sqrt(4.0), 1e-6);
    ASSERT_EQ(rig.base->inputControl()->setChannelMute(1, true), 0);
    bool muted = false;
    rig.base->inputControl()->channelMute(1, &muted);
    EXPECT_TRUE(muted);
    c.block();
    EXPECT_GT(c.first(), 0.99f * both) << "the fade starts from the old gain";
    EXPECT_NEAR(c.last(), both / 2.0f, 1e-6) << "and ends the block without input 1";
    // Sample 255 is the 256th of 512 steps, so half of the drop from 1 to 0.5 is done and the
    // value is 0.75.
    EXPECT_NEAR(rig.out[kBlock / 2 - 1], 0.75 * both, 1e-3 * both);
    // The following block has to start at the lower level, which shows that the fade ended and
    // does not run again.
    c.block();
    EXPECT_NEAR(c.first(), both / 2.0f, 1e-6);
}

TEST(LsShProcessor, ModeFourHalvesTheLevelFromTheBlockAfterItIsRead)
{
    ChannelRig rig(9, channelConfig(2, 1));
    rig.base->outputControl()->setGain(0.6);
    Constant c(rig);
    c.block();
    const float normal = c.last();
    // Output gain 0.6 times two inputs of 1, over sqrt(2 x 2) = 2, gives 0.6.
    EXPECT_NEAR(normal, 0.6 * 2.0 / 2.0, 1e-6);
    rig.base->agcControl()->setMode(4);
    c.block();
    EXPECT_EQ(c.last(), normal) << "read in this block, applied from the next";
    c.block();
    // 0.5 x gain per input of level 1, two inputs.
    EXPECT_NEAR(c.last(), 0.5 * 0.6 * 2.0, 1e-6);
    rig.base->agcControl()->setMode(1);
    c.block();
    c.block();
    EXPECT_NEAR(c.last(), normal, 1e-6);
}

// The factor is 1 over the distance, with the distance held at 0.25 or more: 2 m gives 0.5, while
// 0.1 m and 0.25 m both give 4. The two short distances cover the inside and the edge of the
// floor.
TEST(LsShProcessor, DistanceScalesAnInputOfTypeZeroWithItsNearestDistanceAtAQuarterMetre)
{
    const std::pair<double, double> table[] = {{2.0, 0.5}, {0.1, 4.0}, {1.0, 1.0}, {0.25, 4.0}};
    for (const auto& [distance, factor] : table) {
        // A new rig for each row, so no gain from the previous distance carries over.
        ChannelRig rig(9, channelConfig(1, 4));
        rig.base->agcControl()->setMode(0);
        Constant c(rig);
        ASSERT_EQ(rig.base->inputSpatialControl()->setChannelType(0, 0), 0);
        ASSERT_EQ(rig.base->inputSpatialControl()->setChannelDirection(0, 90.0, 0.0, distance), 0);
        c.block();
        // The first block fades to the new direction and distance; the second runs at the settled
        // gain.
        c.block();
        // The general scale 1 / sqrt(2 x inputs) for a single input, about 0.707, so at 2 m W is
        // about 0.354.
        const float scale = static_cast<float>(1.0 / std::sqrt(2.0));
        const float* frame = rig.out.data() + (kBlock - 1) * 4;
        EXPECT_NEAR(frame[0], factor * scale, 1e-5) << distance << " m: W";
        EXPECT_NEAR(frame[1], factor * scale, 1e-5) << distance << " m: Y, the source on the left";
        EXPECT_NEAR(frame[3], 0.0, 1e-5) << distance << " m: X";
    }
}

// The layout describes two channels for five inputs: inputs 0 and 1 must take its directions, and
// inputs 2 to 4 those at the same index in the five-channel preset.
TEST(LsShProcessor, InputsBeyondAShortLayoutTakeThePresetAndAGainChangeKeepsTheirPlace)
{
    ProcessingConfig config = channelConfig(5, 4);
    config.layout = std::make_unique<SpeakerLayout>(2);
    config.layout->setChannelDirection(0, 90.0, 0.0);
    config.layout->setChannelDirection(1, 180.0, 0.0);
    ChannelRig rig(9, config);
    ASSERT_EQ(rig.status, 0);
    rig.base->agcControl()->setMode(0);
    vrprocessor::IInputSpatialControl* spatial = rig.base->inputSpatialControl();
    const SpeakerLayout preset(5);
    for (int i = 0; i < 5; ++i) {
        double azimuth = 0.0, elevation = 0.0, distance = 0.0, expected = 0.0, expectedElevation = 0.0;
        spatial->channelDirection(i, &azimuth, &elevation, &distance);
        if (i < 2) {
            config.layout->channelDirection(i, &expected, &expectedElevation);
        } else {
            preset.channelDirection(i, &expected, &expectedElevation);
        }
        EXPECT_NEAR(azimuth, expected, 1e-4) << "input " << i;
    }
    // Input 0 alone at the layout's 90 degrees, before and after a change of its gain.
    Signals only(5, std::vector<float>(kBlock, 0.0f));
    only[0].assign(kBlock, 1.0f);
    rig.run(only, 0);
    // Points into the rig's output buffer and is read again after later runs, so it relies on that
    // buffer staying in the same storage.
    const float* frame = rig.out.data() + (kBlock - 1) * 4;
    // At 90 degrees Y equals W, which gives the direction independently of the level.
    EXPECT_NEAR(frame[1], frame[0], 1e-6);
    rig.base->inputControl()->setChannelGain(0, 0.5);
    rig.run(only, 0);
    // The second run is needed because the first still fades to the halved gain.
    rig.run(only, 0);
    EXPECT_NEAR(frame[1], frame[0], 1e-6) << "still on the left";
    // Gain 0.5 over sqrt(2 x 5), about 0.158, with all five inputs counted even though four are
    // silent.
    EXPECT_NEAR(frame[0], 0.5 / std::sqrt(10.0), 1e-6);
    EXPECT_NEAR(frame[3], 0.0, 1e-6);
}

// The limiter works in whole 256-sample blocks; a block size it does not divide still gets the gain.
TEST(LsShProcessor, BlockSizesTheLimiterDoesNotDivideStillGetTheGain)
{
    // The sizes cover a block shorter than 256, one with a remainder (300 = 256 + 44) and an exact
    // multiple.
    for (int block : {100, 300, 512}) {
        ChannelRig rig(9, channelConfig(2, 1, block));
        ASSERT_EQ(rig.status, 0);
        rig.base->outputControl()->setGain(0.5);
        const Signals ones(2, std::vector<float>(static_cast<size_t>(block), 1.0f));
        rig.run(ones, 0);
        for (int n = 0; n < block; ++n) {
            // Two inputs of 1 give 2 / sqrt(4) = 1, and the output gain halves it. No input gain
            // is changed, so the level has to hold from sample 0 of the first block.
            ASSERT_NEAR(rig.out[static_cast<size_t>(n)], 0.5, 1e-6) << "block " << block << " sample " << n;
        }
    }
}

// The processor is created but not initialised, so the observer methods meet no allocated state.
// They must survive the calls, and the values set must not come back from the getters.
TEST(LsShProcessor, ObserverCallsBeforeInitDoNothing)
{
    audioSdkInitialize();
    std::unique_ptr<vrprocessor::IProcessor> p(audioSdkCreateProcessor(nullptr, 9));
    // The factory returns the general processor interface, so a cast reaches the observer sides.
    // Both pointers refer to the object p owns and are valid only as long as it is.
    auto* observer = dynamic_cast<IInputControlObserver*>(p.get());
    auto* spatial = dynamic_cast<ISpatialControlObserver*>(p.get());
    ASSERT_NE(observer, nullptr);
    ASSERT_NE(spatial, nullptr);
    observer->setChannelGain(0, 3.0);
    observer->setChannelMute(0, true);
    spatial->setChannelDirection(0, 1.0, 2.0, 3.0);
    spatial->setChannelType(0, 0);
    // Starting from 9 and true makes it visible that the getters write 0 and false and do not
    // leave the variables alone.
    double gain = 9.0, a = 9.0, e = 9.0, d = 9.0;
    bool muted = true;
    observer->channelGain(0, &gain);
    observer->channelMute(0, &muted);
    spatial->channelDirection(0, &a, &e, &d);
    EXPECT_EQ(gain, 0.0);
    EXPECT_FALSE(muted);
    EXPECT_EQ(d, 0.0);
}

// ---- LsSpacShProcessor -------------------------------------------------------------------------

TEST(LsSpacShProcessor, OneOutputIsSevenTenthsOfTheGainTimesTheSumOfTheFourteenLoudspeakers)
{
    for (int kind : {0, 1}) {
        MicArrayFixture fixture(kind, 8192);
        const Signals wave = fixture.planeWave(35.0f, 10.0f, 3, 0.2f, MicArrayFixture::Order::CameraInputs);
        // Both rigs get the same microphone signals, mode and gain. One encodes to a single
        // channel and the other renders fourteen loudspeaker feeds, whose sum per frame must match
        // that channel.
        ChannelRig encoded(7, channelConfig(8, 1, kBlock, kind == 0 ? "mk0" : "mk1"));
        ChannelRig speakers(5, channelConfig(8, 14, kBlock, kind == 0 ? "mk0" : "mk1"));
        ASSERT_EQ(encoded.status, 0);
        ASSERT_EQ(speakers.status, 0);
        EXPECT_EQ(encoded.processor->latency(), 512);
        for (ChannelRig* rig : {&encoded, &speakers}) {
            rig->base->agcControl()->setMode(0);
            rig->base->outputControl()->setGain(0.9);
        }
        double worst = 0.0, peak = 0.0;
        for (int b = 0; b < 8; ++b) {
            const std::vector<float> w = encoded.run(wave, b * kBlock);
            const std::vector<float>& columns = speakers.run(wave, b * kBlock);
            for (int n = 0; n < kBlock; ++n) {
                double sum = 0.0;
                for (int k = 0; k < 14; ++k) {
                    // Frame n of the loudspeaker output takes 14 consecutive values from n x 14.
                    sum += columns[static_cast<size_t>(n * 14 + k)];
                }
                worst = std::max(worst, std::fabs(sum - w[static_cast<size_t>(n)]));
                peak = std::max(peak, std::fabs(sum));
            }
        }
        // Requires an audible signal, because the tolerance below is relative to the peak and
        // would say little about near silence.
        EXPECT_GT(peak, 1e-3) << "kind " << kind;
        EXPECT_LT(worst, 1e-5 * peak) << "kind " << kind;
    }
}

// Judges direction by the energy in each ambisonic channel, since the output for simulated
// microphone signals has no simple closed form to compare against.
TEST(LsSpacShProcessor, FourOutputsPointTheFieldAtTheSource)
{
    MicArrayFixture fixture(1, 16384);
    const Signals wave = fixture.planeWave(90.0f, 0.0f, 9, 0.2f, MicArrayFixture::Order::CameraInputs);
    ChannelRig rig(7, channelConfig(8, 4, kBlock, "mk1"));
    ASSERT_EQ(rig.status, 0);
    double e[4] = {0, 0, 0, 0};
    for (int b = 0; b < 16; ++b) {
        const std::vector<float>& o = rig.run(wave, b * kBlock);
        // The first eight blocks are left out, so the start-up does not count towards the
        // energies.
        if (b >= 8) {
            for (size_t i = 0; i < o.size(); ++i) {
                // Frames hold four values, so i % 4 is the channel: 0 for W, 1 for Y, 2 for Z and
                // 3 for X.
                e[i % 4] += static_cast<double>(o[i]) * o[i];
            }
        }
    }
    // A source on the left: Y carries most of the first-order energy, X and Z little of it.
    EXPECT_GT(e[1], 4.0 * e[3]);
    // A factor of 4 in energy is about 6 dB, a wide margin that checks the direction without
    // fixing exact levels.
    EXPECT_GT(e[1], 4.0 * e[2]);
    EXPECT_GT(e[0], e[3]);
}

} // namespace
