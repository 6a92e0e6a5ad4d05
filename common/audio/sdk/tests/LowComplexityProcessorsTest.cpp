/*
 * Tests the low-complexity processors for microphone arrays: type 4, which renders to two ears,
 * and type 6, which renders to loudspeakers. Tables of configurations check which arrays, input
 * counts and block sizes init accepts. Synthetic plane waves are then fed block by block, and the
 * output energy has to lean towards the source. For phone arrays, type 4 is also rebuilt from its
 * separate stages and compared sample for sample, which pins down the order of the stages and of
 * the channels.
 */
#include "MicArrayFixture.h"
#include "PhoneArrayFixture.h"
#include "encoder/SpacEncoder.h"
#include "encoder/SpacEncoderArrays.h"
#include "framework/AudioSdk.h"
#include "framework/BaseProcessor.h"
#include "gain/GainStage.h"
#include "processors/LcStages.h"
#include "processors/SpacProcessorLC.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using Signals = std::vector<std::vector<float>>;

// Two outputs and planar input suit type 4; phoneSpeakers below starts from this and changes the
// output count.
ProcessingConfig lcConfig(const std::string& device, int inputs, int block)
{
    ProcessingConfig config;
    config.inputs = inputs;
    config.outputs = 2;
    config.interleaved = 0;
    config.blockSize = block;
    config.sampleRate = 48000;
    config.deviceName = device;
    return config;
}

std::unique_ptr<vrprocessor::IProcessor> create(int type)
{
    audioSdkInitialize();
    return std::unique_ptr<vrprocessor::IProcessor>(audioSdkCreateProcessor(nullptr, type));
}

// A plane wave at a phone array's microphones, in device channel order (the order of the encoder's
// position tables).
Signals phoneWave(const char* device, float azimuthDeg, int length, int* mics)
{
    // This encoder exists only to look up the microphone positions. They are copied into local
    // arrays, so it can be freed before the wave is made.
    spac_encoder* e = nullptr;
    spac_encoder_create_for_device(&e, device);
    *mics = spac_encoder_mic_count(e);
    // Room for four microphones, the largest phone array used here.
    float az[4], el[4], r[4];
    spac_encoder_mic_positions(e, az, el, r, *mics);
    spac_encoder_free(e);
    const PhoneArrayFixture fixture(std::vector<float>(az, az + *mics), std::vector<float>(el, el + *mics),
                                    std::vector<float>(r, r + *mics), length);
    const Signals wave = fixture.planeWave(azimuthDeg, 0.0f, 17, 0.1f);
    return wave;
}

// One configuration and the status init must return for it; the name becomes part of the test's
// name.
struct RefusalCase
{
    std::string name;
    std::string device;
    int inputs;
    int block;
    int code;
};

class SpacProcessorLCConfigs : public testing::TestWithParam<RefusalCase>
{
};

TEST_P(SpacProcessorLCConfigs, AcceptsOnlyArraysWithAnAnalysis)
{
    const RefusalCase& c = GetParam();
    auto p = create(4);
    // The latency is reported before init, so it is the same for every array, even a refused one.
    EXPECT_EQ(p->latency(), 3712);
    EXPECT_EQ(p->init(lcConfig(c.device, c.inputs, c.block)), c.code);
    // A refused configuration must also leave the processor marked as not initialised.
    EXPECT_EQ(dynamic_cast<BaseProcessor*>(p.get())->isInitialized(), c.code == 0);
}

// In these rows camera arrays need eight inputs and take blocks of 512 or 1024, while phones need
// their own microphone count and a block of 1024. Each refused row breaks one condition. The names
// have to be unique and free of spaces or punctuation, as GoogleTest builds test names from them.
INSTANTIATE_TEST_SUITE_P(Arrays, SpacProcessorLCConfigs,
                         testing::Values(RefusalCase{"Mk0", "mk0", 8, 512, 0},
                                         RefusalCase{"Mk1At1024", "mk1", 8, 1024, 0},
                                         RefusalCase{"EqualisedMk1", "mk1AnalysisMicEq", 8, 512, 0},
                                         RefusalCase{"FourMicPhone", "ixa-phone-a4", 4, 1024, 0},
                                         RefusalCase{"ThreeMicPhone", "ixa-phone-c3", 3, 1024, 0},
                                         RefusalCase{"UnknownName", "ixa-phone-zz", 4, 1024, 1},
                                         RefusalCase{"CameraWithFourInputs", "mk1", 4, 512, 1},
                                         RefusalCase{"PhoneWithItsCountWrong", "ixa-phone-a4", 3, 1024, 1},
                                         RefusalCase{"PhoneWithEightInputs", "ixa-phone-a4", 8, 1024, 1},
                                         RefusalCase{"PhoneAtBlock512", "ixa-phone-a4", 4, 512, 1},
                                         RefusalCase{"NoName", "", 8, 512, 1},
                                         RefusalCase{"Block256", "mk1", 8, 256, 1}),
                         [](const testing::TestParamInfo<RefusalCase>& info) { return info.param.name; });

TEST(SpacProcessorLC, CameraArraysTransformAtTwiceTheBlock)
{
    for (int block : {512, 1024}) {
        auto p = create(4);
        ASSERT_EQ(p->init(lcConfig("mk1", 8, block)), 0);
        auto* lc = dynamic_cast<SpacProcessorLC*>(p.get());
        // A block of 512 gives a transform of 1024 and 513 bins, counting both zero and the
        // highest frequency.
        EXPECT_EQ(lc->transformSize(), 2 * block);
        EXPECT_EQ(lc->analysisBins(), block + 1);
    }
}

TEST(SpacProcessorLC, CameraCaptureFromTheLeftIsLouderOnTheLeft)
{
    // Both sides are tried, so a fixed bias towards one ear cannot pass.
    for (float azimuth : {90.0f, -90.0f}) {
        // 32 blocks of 512 use the 16384 samples exactly once, so the wrap-around in the copy
        // below is never reached.
        const MicArrayFixture fixture(1, 16384);
        const Signals wave = fixture.planeWave(azimuth, 0.0f, 5, 0.1f, MicArrayFixture::Order::CameraInputs);
        auto p = create(4);
        ASSERT_EQ(p->init(lcConfig("mk1", 8, 512)), 0);
        Signals block(8, std::vector<float>(512));
        std::vector<float*> pointers;
        for (auto& b : block) {
            pointers.push_back(b.data());
        }
        std::vector<float> out(1024);
        float* outPointer = out.data();
        p->setInput(pointers.data());
        p->setOutput(&outPointer);
        double left = 0.0, right = 0.0;
        for (int k = 0; k < 32; ++k) {
            for (int c = 0; c < 8; ++c) {
                for (int n = 0; n < 512; ++n) {
                    block[static_cast<size_t>(c)][static_cast<size_t>(n)] =
                        wave[static_cast<size_t>(c)][static_cast<size_t>((k * 512 + n) % 16384)];
                }
            }
            ASSERT_EQ(p->process(), 0);
            // The latency of 3712 samples is 7.25 blocks, so the first ten blocks are left out to
            // keep the silent start from counting.
            if (k >= 10) {
                for (int n = 0; n < 512; ++n) {
                    left += out[static_cast<size_t>(2 * n)] * out[static_cast<size_t>(2 * n)];
                    right += out[static_cast<size_t>(2 * n + 1)] * out[static_cast<size_t>(2 * n + 1)];
                }
            }
        }
        // The energy ratio in decibels is negative when the right is louder. The sign is turned
        // for the source on the right, so both cases need a lead of more than 2 dB, about 1.6
        // times the energy.
        const double balance = 10.0 * std::log10(left / right);
        EXPECT_GT(azimuth > 0 ? balance : -balance, 2.0) << azimuth << ": " << balance;
    }
}

// The phone path of type 4 built from its stages, with the encoder fed in a given channel order.
class PhonePath
{
public:
    // `order` names, for each encoder input, the device channel it receives. The stages are built
    // in order of need: the encoder supplies band edges, equalisation and positions, the band
    // configuration is made from the edges, and the synthesis and filterbanks are made from that
    // configuration.
    PhonePath(const char* device, int mics, const int* order)
        : count(mics)
        , feed(order, order + mics)
    {
        spac_encoder* e = nullptr;
        spac_encoder_create_for_device(&e, device);
        // Each raw pointer goes to its owner right after creation, so a later failure cannot leak
        // it; `e` stays usable as a borrowed pointer.
        encoder.reset(e);
        float edges[32], centres[32], eq[32], az[4], el[4], r[4];
        spac_encoder_band_upper_edges(e, edges, 32);
        spac_encoder_band_centres(e, centres, 32);
        spac_encoder_eq_for_frequencies(e, eq, centres, 32);
        spac_encoder_mic_positions(e, az, el, r, mics);
        lc_band_config* c = nullptr;
        lc_band_config_create(&c, mics, 1024, 32, edges, 48000.0f);
        config.reset(c);
        lc_spac_synth* s = nullptr;
        lc_spac_synth_create(&s, c, eq);
        synth.reset(s);
        lc_analysis_filterbank* a = nullptr;
        lc_analysis_filterbank_create(&a, c, 1);
        analysis.reset(a);
        lc_synthesis_filterbank* f = nullptr;
        lc_synthesis_filterbank_create(&f, c);
        synthesis.reset(f);
        lc_directions* d = nullptr;
        lc_directions_create(&d, mics, az, el, 1);
        directionsLc.reset(d);
        direction_table* t = nullptr;
        direction_table_create(&t, 32);
        table.reset(t);
        GainStage* g = nullptr;
        gain_stage_create(&g, 48000, 2);
        gain.reset(g);
        ears.assign(2, std::vector<float>(1024));
    }

    // Left and right interleaved, as the processor writes them with the plain output gain.
    std::vector<float> run(Signals& block)
    {
        // The update has to come first, since the next line reads the left and right microphones
        // it selects.
        lc_directions_update(directionsLc.get(), 0.0f, 0.0f, 0.0f);
        int pair[2] = {directionsLc->left, directionsLc->right};
        // Entries beyond the microphone count stay null; the encoder is told the count.
        const float* in[4] = {};
        for (int m = 0; m < count; ++m) {
            // Only the encoder sees the rearranged channels. The rendering below gets the block in
            // device order.
            in[m] = block[static_cast<size_t>(feed[static_cast<size_t>(m)])].data();
        }
        spac_encoder_process(encoder.get(), table.get(), in, count);
        // Whether the pair is mirrored is known only after the encoder has processed this block,
        // so the swap belongs between that call and the rendering.
        if (encoder->params.mirrored != 0) {
            std::swap(pair[0], pair[1]);
        }
        std::vector<float*> inputs;
        for (auto& b : block) {
            inputs.push_back(b.data());
        }
        float* earPointers[2] = {ears[0].data(), ears[1].data()};
        lc_render_block(config.get(), analysis.get(), synth.get(), synthesis.get(), inputs.data(), table.get(), pair,
                        0.0f, 0.0f, 0.0f, earPointers);
        // Works in place on the two ear buffers, so it must run before they are interleaved.
        gain_stage_process(gain.get(), earPointers, 0.7f, 1024, false);
        std::vector<float> out(2048);
        for (int n = 0; n < 1024; ++n) {
            out[static_cast<size_t>(2 * n)] = ears[0][static_cast<size_t>(n)];
            out[static_cast<size_t>(2 * n + 1)] = ears[1][static_cast<size_t>(n)];
        }
        return out;
    }

private:
    int count;
    std::vector<int> feed;
    SpacEncoderPtr encoder;
    // Declared ahead of the stages built from it, so it is destroyed after them.
    LcBandConfigPtr config;
    LcSpacSynthPtr synth;
    LcAnalysisPtr analysis;
    LcSynthesisPtr synthesis;
    LcDirectionsPtr directionsLc;
    DirectionTablePtr table;
    GainStagePtr gain;
    Signals ears;
};

TEST(SpacProcessorLC, PhoneArraysFeedTheEncoderInReverseOrder)
{
    int mics = 0;
    const Signals wave = phoneWave("ixa-phone-a4", 60.0f, 8192, &mics);
    ASSERT_EQ(mics, 4);
    auto p = create(4);
    ASSERT_EQ(p->init(lcConfig("ixa-phone-a4", 4, 1024)), 0);
    // Without the limiter, both sides apply plain gain and can be compared exactly.
    dynamic_cast<BaseProcessor*>(p.get())->agcControl()->setMode(0);
    // The encoder's first and third inputs trade places while the second and fourth keep theirs.
    // The natural order is there for contrast.
    const int reversed[4] = {2, 1, 0, 3}, natural[4] = {0, 1, 2, 3};
    PhonePath expected("ixa-phone-a4", 4, reversed), other("ixa-phone-a4", 4, natural);
    Signals block(4, std::vector<float>(1024)), copyA = block, copyB = block;
    std::vector<float*> pointers;
    for (auto& b : block) {
        pointers.push_back(b.data());
    }
    std::vector<float> out(2048);
    float* outPointer = out.data();
    bool orderMatters = false;
    for (int k = 0; k < 8; ++k) {
        for (int c = 0; c < 4; ++c) {
            std::copy(wave[static_cast<size_t>(c)].begin() + k * 1024,
                      wave[static_cast<size_t>(c)].begin() + (k + 1) * 1024, block[static_cast<size_t>(c)].begin());
        }
        // run() takes its block by non-const reference, so each path gets its own copy, made
        // before the processor touches the original.
        copyA = block;
        copyB = block;
        p->setInput(pointers.data());
        p->setOutput(&outPointer);
        ASSERT_EQ(p->process(), 0);
        // The stages keep state between blocks, so both sides must receive every block in the same
        // order. The comparison is exact.
        ASSERT_EQ(out, expected.run(copyA)) << k;
        // Shows that the channel order affects the result at all; otherwise the equality above
        // would prove nothing about it. Once a difference is found, the short circuit stops
        // running the second path.
        orderMatters = orderMatters || out != other.run(copyB);
    }
    EXPECT_TRUE(orderMatters);
}

ProcessingConfig phoneSpeakers(const std::string& device, int inputs, int outputs)
{
    ProcessingConfig config = lcConfig(device, inputs, 1024);
    config.outputs = outputs;
    return config;
}

TEST(MobileLsSpacProcessor, RefusesUnknownArraysWrongCountsAndTwoLfeChannels)
{
    auto p = create(6);
    // Zero before init and 512 after it, unlike type 4, whose latency is fixed from the start.
    EXPECT_EQ(p->latency(), 0);
    EXPECT_EQ(p->init(phoneSpeakers("ixa-phone-zz", 4, 5)), 1);
    EXPECT_EQ(p->init(phoneSpeakers("ixa-phone-a4", 3, 5)), 1);
    ProcessingConfig half = phoneSpeakers("ixa-phone-a4", 4, 5);
    // Everything else is valid here, so the refusal is due to the block size.
    half.blockSize = 512;
    EXPECT_EQ(p->init(half), 1);
    ProcessingConfig twoLfe = phoneSpeakers("ixa-phone-a4", 4, 6);
    twoLfe.layout = std::make_unique<SpeakerLayout>(6);
    const double azimuths[] = {30, -30, 0, 0, 110, -110};
    for (int i = 0; i < 6; ++i) {
        twoLfe.layout->setChannelDirection(i, azimuths[i], 0.0);
    }
    // Channels 2 and 3 are both made low-frequency channels. Two of them are refused with code 9,
    // the code for the layout, and not 1.
    twoLfe.layout->setChannelType(2, SpeakerLayout::kLowFrequency);
    twoLfe.layout->setChannelType(3, SpeakerLayout::kLowFrequency);
    EXPECT_EQ(p->init(twoLfe), 9);
    EXPECT_FALSE(dynamic_cast<BaseProcessor*>(p.get())->isInitialized());
    // The object that refused four configurations must still accept a valid one.
    ASSERT_EQ(p->init(phoneSpeakers("ixa-phone-a4", 4, 5)), 0);
    EXPECT_EQ(p->latency(), 512);
    auto* base = dynamic_cast<BaseProcessor*>(p.get());
    EXPECT_NE(base->outputControl(), nullptr);
    EXPECT_NE(base->agcControl(), nullptr);
    // Output and gain controls are offered, but input channels cannot be controlled, so this one
    // is null.
    EXPECT_EQ(base->inputControl(), nullptr);
}

TEST(MobileLsSpacProcessor, FivePresetIsLoudestOnTheLoudspeakerNearestTheSource)
{
    SpeakerLayout preset(5);
    // Both angles coincide with loudspeakers of the preset, one on each side, so the expected
    // winner changes with the source.
    for (float azimuth : {30.0f, -30.0f}) {
        int mics = 0;
        // 32 blocks of 1024 use up the 32768 samples exactly.
        const Signals wave = phoneWave("ixa-phone-a4", azimuth, 32768, &mics);
        auto p = create(6);
        ASSERT_EQ(p->init(phoneSpeakers("ixa-phone-a4", mics, 5)), 0);
        dynamic_cast<BaseProcessor*>(p.get())->agcControl()->setMode(0);
        Signals block(static_cast<size_t>(mics), std::vector<float>(1024));
        std::vector<float*> pointers;
        for (auto& b : block) {
            pointers.push_back(b.data());
        }
        std::vector<float> out(5 * 1024);
        float* outPointer = out.data();
        p->setInput(pointers.data());
        p->setOutput(&outPointer);
        std::vector<double> energy(5, 0.0);
        for (int k = 0; k < 32; ++k) {
            for (int c = 0; c < mics; ++c) {
                std::copy(wave[static_cast<size_t>(c)].begin() + k * 1024,
                          wave[static_cast<size_t>(c)].begin() + (k + 1) * 1024, block[static_cast<size_t>(c)].begin());
            }
            ASSERT_EQ(p->process(), 0);
            // The first eight blocks are left out, so that the start-up does not count towards the
            // energy.
            if (k >= 8) {
                for (int n = 0; n < 1024; ++n) {
                    for (int c = 0; c < 5; ++c) {
                        energy[static_cast<size_t>(c)] +=
                            out[static_cast<size_t>(n * 5 + c)] * out[static_cast<size_t>(n * 5 + c)];
                    }
                }
            }
        }
        int nearest = -1;
        for (int c = 0; c < 5; ++c) {
            double a = 0.0, e = 0.0;
            preset.channelDirection(c, &a, &e);
            // The winner's index is taken from the preset itself, and the assertion below stops
            // the test if no loudspeaker lies within one degree of the source.
            if (std::fabs(a - azimuth) < 1.0) {
                nearest = c;
            }
        }
        ASSERT_GE(nearest, 0);
        // Only the ranking matters, so the sums are compared without converting them to levels.
        const size_t loudest = static_cast<size_t>(std::max_element(energy.begin(), energy.end()) - energy.begin());
        EXPECT_EQ(loudest, static_cast<size_t>(nearest)) << azimuth;
    }
}

} // namespace
