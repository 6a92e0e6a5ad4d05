/*
 * Holds the SDK's type 3 processor, fed in camera input order, to the same DSP stages called one
 * by one in analysis-slot order, and checks types 3 and 5 for what a listener would notice: ear
 * balance, loudspeaker choice, muting. Rig owns the processor and its sample buffers; run() copies
 * a block in, processes it and hands back the interleaved output, and energy() sums that output
 * per channel. Controls are set through Rig's base pointer before run(), so they apply to the
 * block about to be rendered. Processors carry state from block to block, so the measurements of
 * level skip the first blocks.
 */
#include "SpacDirectChain.h"

#include "MicArrayFixture.h"
#include "framework/AudioSdk.h"
#include "framework/BaseProcessor.h"
#include "processors/LsSpacProcessor.h"
#include "processors/SpacProcessor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

using Order = MicArrayFixture::Order;
using Signals = std::vector<std::vector<float>>;
constexpr int kBlock = 512;

// The eight inputs are planar, as Rig passes one pointer per channel, while the output is read as
// interleaved frames. A kind other than 0 selects "mk1".
ProcessingConfig arrayConfig(int kind, int outputs = 2)
{
    ProcessingConfig config;
    config.inputs = 8;
    config.outputs = outputs;
    config.interleaved = 0;
    config.blockSize = kBlock;
    config.sampleRate = 48000;
    config.deviceName = kind == 0 ? "mk0" : "mk1";
    return config;
}

// A processor made by the SDK and fed looped blocks of eight signals in camera input order.
class Rig
{
public:
    Rig(int type, const ProcessingConfig& config)
        : processor(audioSdkCreateProcessor(nullptr, type))
        , base(dynamic_cast<BaseProcessor*>(processor.get()))
        , channels(config.outputs)
        , block(8, std::vector<float>(kBlock))
        , out(static_cast<size_t>(kBlock * config.outputs))
    {
        audioSdkInitialize();
        // A processor that could not be created leaves status at -1, so asserting that status is 0
        // covers creation as well as init.
        status = processor ? processor->init(config) : -1;
        for (auto& b : block) {
            // These pointers stay valid because the rows of block are filled in place and not
            // resized after this.
            pointers.push_back(b.data());
        }
    }

    // One block from sample `at` of the signals; the interleaved output.
    const std::vector<float>& run(const Signals& inputs, int at)
    {
        // The index wraps at the signal's end, so `at` may lie beyond it; a signal must not be
        // empty, since the wrap divides by its length.
        for (size_t c = 0; c < 8; ++c) {
            for (int n = 0; n < kBlock; ++n) {
                block[c][static_cast<size_t>(n)] = inputs[c][static_cast<size_t>(at + n) % inputs[c].size()];
            }
        }
        processor->setInput(pointers.data());
        float* outputs[] = {out.data()};
        processor->setOutput(outputs);
        EXPECT_EQ(processor->process(), 0);
        // The reference is to Rig's own buffer, which the next run() overwrites; a caller that
        // needs two blocks of one rig at once has to copy.
        return out;
    }

    // Energy per output channel over blocks [from, blocks).
    std::vector<double> energy(const Signals& inputs, int blocks, int from)
    {
        std::vector<double> e(static_cast<size_t>(channels), 0.0);
        for (int b = 0; b < blocks; ++b) {
            const std::vector<float>& o = run(inputs, b * kBlock);
            // Blocks before `from` are still rendered, so filters and smoothers have settled when
            // counting starts.
            if (b < from) {
                continue;
            }
            for (size_t i = 0; i < o.size(); ++i) {
                // Output is interleaved, so the remainder is the channel: with five channels,
                // sample 7 belongs to channel 2.
                e[i % static_cast<size_t>(channels)] += static_cast<double>(o[i]) * o[i];
            }
        }
        return e;
    }

    std::unique_ptr<vrprocessor::IProcessor> processor;
    BaseProcessor* base;
    int status = -1;
    int channels;
    Signals block;
    std::vector<float*> pointers;
    std::vector<float> out;
};

// Positive when the first channel is the stronger; twice the energy is about 3 dB. Both energies
// must be above zero for a finite result.
double balanceDb(const std::vector<double>& e)
{
    return 10.0 * std::log10(e[0] / e[1]);
}

// The processor in camera order against the stages driven directly in analysis-slot order, control
// values and automatic gain mode changed on the way; equal to the last bit.
void expectSameAsDirectChain(int kind, float level, const std::vector<int>& controlModes, int* mismatchedBlocks,
                             bool resetEveryBlock = false)
{
    MicArrayFixture fixture(kind, 8192);
    const Signals camera = fixture.planeWave(50.0f, 15.0f, 5, level, Order::CameraInputs);
    const Signals slots = fixture.planeWave(50.0f, 15.0f, 5, level, Order::AnalysisSlots);
    Rig rig(3, arrayConfig(kind));
    // A failed assertion returns from this helper alone. It comes before the count is zeroed, so
    // the caller's initial -1 survives and fails the caller's own check too.
    ASSERT_EQ(rig.status, 0);
    SpacDirectChain direct(kind);
    direct.resetEveryBlock = resetEveryBlock;
    std::vector<float> expected(2 * kBlock);
    std::vector<const float*> slotPointers(8);
    *mismatchedBlocks = 0;
    for (size_t b = 0; b < controlModes.size(); ++b) {
        const int at = static_cast<int>(b) * kBlock;
        // Yaw moves seven degrees a block and the gain halves from block 3 on, so block 4 runs at
        // 28 degrees and gain 0.5. Agreement therefore covers changing controls and not just a
        // steady state.
        const double yaw = 7.0 * static_cast<double>(b);
        const double gain = b < 3 ? 1.0 : 0.5;
        rig.base->listenerControl()->setYaw(yaw);
        rig.base->outputControl()->setGain(gain);
        rig.base->agcControl()->setMode(controlModes[b]);
        const std::vector<float>& got = rig.run(camera, at);
        Signals slotBlock(8, std::vector<float>(kBlock));
        for (size_t s = 0; s < 8; ++s) {
            for (int n = 0; n < kBlock; ++n) {
                slotBlock[s][static_cast<size_t>(n)] = slots[s][static_cast<size_t>(at + n) % slots[s].size()];
            }
            // The pointers are renewed on each pass because slotBlock lives for one iteration.
            slotPointers[s] = slotBlock[s].data();
        }
        // The direct chain takes the DSP's numbering of the gain modes, so the control mode is
        // translated here; the processor was given the control's own number.
        direct.process(slotPointers.data(), gain, false, yaw, SpacProcessor::dspAgcMode(controlModes[b]),
                       expected.data());
        *mismatchedBlocks += got == expected ? 0 : 1;
    }
}

TEST(SpacProcessor, RendersBitForBitAsTheStagesCalledDirectlyInAnalysisSlotOrder)
{
    for (int kind : {0, 1}) {
        int mismatched = -1;
        // Visits the four control modes in one run; in DSP numbering the blocks use 2, 2, 2, 0, 0,
        // 1, 3, 3. The change at block 3 falls together with the gain step.
        expectSameAsDirectChain(kind, 0.1f, {1, 1, 1, 3, 3, 2, 0, 0}, &mismatched);
        EXPECT_EQ(mismatched, 0) << "kind " << kind;
    }
}

TEST(SpacProcessor, ChangingTheAutomaticGainModeFromFullToLimiterReconfiguresTheDspControlOnce)
{
    // Loud enough for the limiter to hold back the output, so that a reset on every block would show.
    const std::vector<int> modes = {3, 3, 3, 3, 1, 1, 1, 1, 1, 1};
    int mismatched = -1;
    expectSameAsDirectChain(1, 3.0f, modes, &mismatched);
    EXPECT_EQ(mismatched, 0);
    int resetting = -1;
    // The same run against a chain that resets its gain control on each block must differ
    // somewhere. Without this, the zero above could merely mean that the signal doesn't reveal
    // resets.
    expectSameAsDirectChain(1, 3.0f, modes, &resetting, true);
    EXPECT_GT(resetting, 0) << "the comparison cannot tell a reset on every block";

    SpacDirectChain direct(1);
    // A chain that has processed nothing sits at DSP mode 3, off, so the DSP mode 0 of the first
    // block above is already a change.
    EXPECT_EQ(direct.agc()->mode, 3);
}

TEST(SpacProcessor, ControlModesMapToTheSpectralAutomaticGainModesAndUnknownOnesSwitchItOff)
{
    // For 0 to 3 the DSP mode is 3 minus the control mode; numbers on either side of that range
    // give 3, off.
    const int table[][2] = {{0, 3}, {1, 2}, {2, 1}, {3, 0}, {7, 3}, {-1, 3}};
    for (const auto& row : table) {
        EXPECT_EQ(SpacProcessor::dspAgcMode(row[0]), row[1]) << "control mode " << row[0];
    }
}

TEST(SpacProcessor, AnUnknownAutomaticGainModeRendersAsOff)
{
    MicArrayFixture fixture(1, 8192);
    const Signals wave = fixture.planeWave(-40.0f, 0.0f, 9, 0.5f, Order::CameraInputs);
    Rig off(3, arrayConfig(1)), unknown(3, arrayConfig(1));
    off.base->agcControl()->setMode(0);
    unknown.base->agcControl()->setMode(7);
    for (int b = 0; b < 6; ++b) {
        const std::vector<float> a = off.run(wave, b * kBlock);
        EXPECT_EQ(a, unknown.run(wave, b * kBlock)) << "block " << b;
    }
}

TEST(SpacProcessor, ASourceOnTheLeftIsLouderAtTheLeftEarAndAQuarterTurnBringsItAhead)
{
    for (int kind : {0, 1}) {
        MicArrayFixture fixture(kind, 16384);
        const Signals wave = fixture.planeWave(90.0f, 0.0f, 17, 0.1f, Order::CameraInputs);
        Rig still(3, arrayConfig(kind));
        ASSERT_EQ(still.status, 0);
        // Sixteen blocks with the first eight discarded; 3 dB asks for about twice the energy at
        // the left ear.
        EXPECT_GT(balanceDb(still.energy(wave, 16, 8)), 3.0) << "kind " << kind;
        Rig turned(3, arrayConfig(kind));
        // The yaw equals the source's azimuth, so the source should end up straight ahead with the
        // ears nearly level.
        turned.base->listenerControl()->setYaw(90.0);
        // The "mk0" array's analysis leans about 1.1 dB here, as the DSP chain alone does.
        EXPECT_LT(std::fabs(balanceDb(turned.energy(wave, 32, 16))), kind == 0 ? 1.5 : 1.0) << "kind " << kind;
    }
}

TEST(SpacProcessor, MuteSilencesTheOutputOnceTheTailsHavePassed)
{
    MicArrayFixture fixture(0, 8192);
    const Signals wave = fixture.planeWave(20.0f, 10.0f, 3, 0.2f, Order::CameraInputs);
    Rig rig(3, arrayConfig(0));
    // Run for its effect on the processor's state: four audible blocks fill the filters, and the
    // returned energies are dropped.
    rig.energy(wave, 4, 0);
    rig.base->outputControl()->setMute(true);
    int silentFrom = -1;
    for (int b = 0; b < 12; ++b) {
        const std::vector<float>& o = rig.run(wave, (4 + b) * kBlock);
        double e = 0.0;
        for (float v : o) {
            e += static_cast<double>(v) * v;
        }
        if (e == 0.0 && silentFrom < 0) {
            silentFrom = b;
        }
        // Silence has to last: after the first block of exactly zero energy, later ones must be
        // zero too, although the input keeps playing.
        if (silentFrom >= 0) {
            EXPECT_EQ(e, 0.0) << "block " << b;
        }
    }
    EXPECT_GE(silentFrom, 1) << "the tails of the earlier blocks are still heard";
    // A first silent block of 10 at the latest leaves block 11 to confirm it. If silence never
    // came, silentFrom is still -1 and the lower bound fails.
    EXPECT_LE(silentFrom, 10);
}

TEST(LsSpacProcessor, PresetFivePutsASourceAtThirtyDegreesLoudestOnTheFirstLoudspeaker)
{
    MicArrayFixture fixture(1, 16384);
    const Signals wave = fixture.planeWave(30.0f, 0.0f, 23, 0.1f, Order::CameraInputs);
    // No layout is set in the configuration, so five outputs select the preset whose angles are
    // checked below.
    Rig rig(5, arrayConfig(1, 5));
    ASSERT_EQ(rig.status, 0);
    const std::vector<double> e = rig.energy(wave, 16, 8);
    for (size_t c = 1; c < e.size(); ++c) {
        EXPECT_GT(e[0], 2.0 * e[c]) << "loudspeaker " << c;
    }
    auto* speakers = dynamic_cast<LsSpacProcessor*>(rig.processor.get());
    ASSERT_NE(speakers, nullptr);
    EXPECT_NEAR(speakers->speakerAzimuth(0), 30.0 / 180.0 * M_PI, 1e-5);
    EXPECT_NEAR(speakers->speakerAzimuth(4), -110.0 / 180.0 * M_PI, 1e-5);
    // Index 5 is one past the last of the five loudspeakers and reads as elevation zero.
    EXPECT_EQ(speakers->speakerElevation(5), 0.0f);
}

TEST(LsSpacProcessor, AnLfeChannelStaysSilentAndTheLoudspeakersFillTheOtherColumnsInOrder)
{
    MicArrayFixture fixture(0, 8192);
    const Signals wave = fixture.planeWave(-100.0f, 5.0f, 29, 0.3f, Order::CameraInputs);
    ProcessingConfig withLfe = arrayConfig(0, 6);
    withLfe.layout = std::make_unique<SpeakerLayout>(6);
    const double azimuths[] = {30, -30, 0, 0, 110, -110};
    for (int i = 0; i < 6; ++i) {
        withLfe.layout->setChannelDirection(i, azimuths[i], 0.0);
    }
    // Channel 3 shares azimuth 0 with the centre channel 2, so its type alone keeps it out of the
    // panning.
    withLfe.layout->setChannelType(3, SpeakerLayout::kLowFrequency);
    // The same five loudspeakers without the LFE channel, set the same way.
    ProcessingConfig withoutLfe = arrayConfig(0, 5);
    withoutLfe.layout = std::make_unique<SpeakerLayout>(5);
    const double five[] = {30, -30, 0, 110, -110};
    for (int i = 0; i < 5; ++i) {
        withoutLfe.layout->setChannelDirection(i, five[i], 0.0);
    }
    Rig lfe(5, withLfe), plain(5, withoutLfe);
    ASSERT_EQ(lfe.status, 0);
    ASSERT_EQ(plain.status, 0);
    lfe.base->outputControl()->setGain(0.8);
    plain.base->outputControl()->setGain(0.8);
    double heard = 0.0;
    for (int b = 0; b < 8; ++b) {
        const std::vector<float> six = lfe.run(wave, b * kBlock);
        const std::vector<float>& fiveColumns = plain.run(wave, b * kBlock);
        // Maps loudspeaker s to its column among six, stepping over the LFE: s = 3 sits in column
        // 4, so in frame 2 sample 16 of six is compared with sample 13 of fiveColumns.
        const int column[] = {0, 1, 2, 4, 5};
        for (int n = 0; n < kBlock; ++n) {
            ASSERT_EQ(six[static_cast<size_t>(n * 6 + 3)], 0.0f);
            for (int s = 0; s < 5; ++s) {
                ASSERT_EQ(six[static_cast<size_t>(n * 6 + column[s])], fiveColumns[static_cast<size_t>(n * 5 + s)])
                    << "block " << b << " frame " << n << " loudspeaker " << s;
                heard += std::fabs(fiveColumns[static_cast<size_t>(n * 5 + s)]);
            }
        }
    }
    // Two silent outputs would also be equal, so some sound must have been rendered.
    EXPECT_GT(heard, 0.0);
}

TEST(LsSpacProcessor, MuteSilencesTheLoudspeakersOnceTheTailsHavePassed)
{
    MicArrayFixture fixture(1, 8192);
    const Signals wave = fixture.planeWave(60.0f, 0.0f, 31, 0.2f, Order::CameraInputs);
    Rig rig(5, arrayConfig(1, 5));
    rig.energy(wave, 4, 0);
    rig.base->outputControl()->setMute(true);
    double last = 1.0;
    for (int b = 0; b < 10; ++b) {
        // Restarted for each block, so the final check concerns the tenth muted block and leaves
        // open when the tails end.
        last = 0.0;
        for (float v : rig.run(wave, (4 + b) * kBlock)) {
            last += static_cast<double>(v) * v;
        }
    }
    EXPECT_EQ(last, 0.0);
}

} // namespace
