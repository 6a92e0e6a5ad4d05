/*
 * Checks the type-10 array processor and the type-14 phone processor against the C stages and
 * configurations they must agree with. A rig builds the processor and owns its buffers; a test
 * feeds it a plane wave block by block, then compares the interleaved output and the metadata
 * frame with a reference given the same blocks. Processor and reference must advance in step,
 * since a frame can describe an earlier block. Channel order needs the most care: inputs arrive in
 * device order, while the analysis uses its own.
 */
#include "MicArrayFixture.h"
#include "PhoneArrayFixture.h"
#include "core/DirectionTable.h"
#include "encoder/SpacEncoder.h"
#include "framework/AudioSdk.h"
#include "framework/BaseProcessor.h"
#include "spac/MicEq.h"
#include "spac/SpacConfig.h"
#include "spac/SpacSynth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using Order = MicArrayFixture::Order;
using Signals = std::vector<std::vector<float>>;
constexpr int kBlock = 512;
constexpr int kBands = 32;

ProcessingConfig analysisConfig(const std::string& device, int outputs)
{
    ProcessingConfig config;
    config.inputs = 8;
    config.outputs = outputs;
    config.interleaved = 0;
    config.blockSize = kBlock;
    config.sampleRate = 48000;
    config.deviceName = device;
    return config;
}

// A type-10 processor fed looped blocks of eight signals in camera input order, with the plain output
// gain (no limiter) so that its signals can be compared exactly.
class AnalysisRig
{
public:
    // Does not assert: the result of init is left in status, which tests check before they call
    // run. The AGC control is fetched only after a successful init, when it exists.
    AnalysisRig(const std::string& device, int outputs)
        : channels(outputs)
        , block(8, std::vector<float>(kBlock))
        , out(static_cast<size_t>(kBlock * outputs))
    {
        audioSdkInitialize();
        processor.reset(audioSdkCreateProcessor(nullptr, 10));
        base = dynamic_cast<BaseProcessor*>(processor.get());
        status = processor->init(analysisConfig(device, outputs));
        if (status == 0) {
            base->agcControl()->setMode(0);
        }
        for (auto& b : block) {
            // These pointers are taken once, so run writes into the vectors in place and must not
            // resize or replace them.
            pointers.push_back(b.data());
        }
    }

    // Takes 512 samples per input starting at at and wraps at the signal's end: with 8192 samples
    // and at = 7936, n = 256 reads sample 0 again. inputs needs eight non-empty signals. The
    // result refers to the rig's own buffer, which the next run overwrites.
    const std::vector<float>& run(const Signals& inputs, int at)
    {
        for (size_t c = 0; c < 8; ++c) {
            for (int n = 0; n < kBlock; ++n) {
                block[c][static_cast<size_t>(n)] = inputs[c][static_cast<size_t>(at + n) % inputs[c].size()];
            }
        }
        processor->setInput(pointers.data());
        float* outputs[] = {out.data()};
        processor->setOutput(outputs);
        EXPECT_EQ(processor->process(), 0);
        return out;
    }

    MetadataFrame& frame() { return *base->analysisMetadataControl()->metadata(); }
    MetadataConfig& published() { return *base->analysisMetadataControl()->metadataConfig(); }

    std::unique_ptr<vrprocessor::IProcessor> processor;
    BaseProcessor* base = nullptr;
    int status = -1;
    int channels;
    Signals block;
    std::vector<float*> pointers;
    std::vector<float> out;
};

// c stays null if creation does not set it, so callers assert on the result, and they release it
// with spac_config_free. The tests pair kind 1 with mk1 and kind 2 with mk1AnalysisMicEq.
spac_config* kindConfig(int kind)
{
    spac_config* c = nullptr;
    spac_config_create(&c, kBands, 8, 36, 20, 1024, kind, 48000);
    return c;
}

TEST(SpacAnalysisProcessor, TransportMetadataTrailsTheAnalysisByOneBlock)
{
    const MicArrayFixture fixture(1, 8192);
    const Signals wave = fixture.planeWave(60.0f, 10.0f, 3, 0.1f, Order::CameraInputs);
    AnalysisRig transport("mk1", 2);
    AnalysisRig full("mk1", 8);
    ASSERT_EQ(transport.status, 0);
    ASSERT_EQ(full.status, 0);
    EXPECT_EQ(transport.processor->latency(), 512);
    EXPECT_EQ(full.processor->latency(), 0);

    // The first transport block has no earlier analysis to report, so it must carry a neutral
    // frame: both angles 0 and ratio 1.
    transport.run(wave, 0);
    for (int b = 0; b < kBands; ++b) {
        EXPECT_EQ(transport.frame().azimuths[0][static_cast<size_t>(b)], 0.0f);
        EXPECT_EQ(transport.frame().elevations[0][static_cast<size_t>(b)], 0.0f);
        EXPECT_EQ(transport.frame().ratios[0][static_cast<size_t>(b)], 1.0f);
    }
    // The transport rig is kept one block ahead. At k = 0 the full rig analyses samples 0 to 511,
    // and the transport rig, now given 512 to 1023, must report exactly that frame, in line with
    // its latency of 512.
    for (int k = 0; k < 4; ++k) {
        full.run(wave, k * kBlock);
        const MetadataFrame expected = full.frame();
        transport.run(wave, (k + 1) * kBlock);
        EXPECT_EQ(transport.frame().azimuths, expected.azimuths) << k;
        EXPECT_EQ(transport.frame().elevations, expected.elevations) << k;
        EXPECT_EQ(transport.frame().ratios, expected.ratios) << k;
    }
    // The source at 60 degrees is found in the mid bands.
    EXPECT_NEAR(transport.frame().azimuths[0][12] * 180.0f / 3.1415927f, 60.0f, 15.0f);
}

// Mute must reach the analysis but not the signals: the output still equals the input sample for
// sample, while ratios and azimuths equal those of a second rig fed zeros.
TEST(SpacAnalysisProcessor, MutedFullArrayStillOutputsItsMicrophonesInAnalysisOrder)
{
    const MicArrayFixture fixture(1, 8192);
    const Signals wave = fixture.planeWave(-45.0f, 0.0f, 5, 0.1f, Order::CameraInputs);
    AnalysisRig muted("mk1", 8);
    AnalysisRig silent("mk1", 8);
    ASSERT_EQ(muted.status, 0);
    muted.base->outputControl()->setMute(true);
    const Signals zeros(8, std::vector<float>(kBlock, 0.0f));
    spac_config* order = kindConfig(1);
    ASSERT_NE(order, nullptr);
    for (int k = 0; k < 3; ++k) {
        const std::vector<float>& out = muted.run(wave, k * kBlock);
        for (int c = 0; c < 8; ++c) {
            // mic_order[c] is the analysis slot of camera input c, so that input is looked for at
            // this slot of the interleaved output, not at c.
            const int slot = order->mic_order[static_cast<size_t>(c)];
            for (int n = 0; n < kBlock; ++n) {
                ASSERT_EQ(out[static_cast<size_t>(n * 8 + slot)],
                          wave[static_cast<size_t>(c)][static_cast<size_t>(k * kBlock + n)])
                    << c << " " << n;
            }
        }
        // Runs once per block beside the muted rig, so both have the same number of blocks behind
        // them when their frames are compared.
        silent.run(zeros, 0);
        EXPECT_EQ(muted.frame().ratios, silent.frame().ratios);
        EXPECT_EQ(muted.frame().azimuths, silent.frame().azimuths);
    }
    spac_config_free(order);
}

TEST(SpacAnalysisProcessor, PublishesBandEdgesCurvesAndTheTransportMicrophones)
{
    spac_config* reference = kindConfig(1);
    ASSERT_NE(reference, nullptr);
    for (int outputs : {2, 8}) {
        AnalysisRig rig("mk1", outputs);
        ASSERT_EQ(rig.status, 0);
        const MetadataConfig& published = rig.published();
        ASSERT_EQ(published.bandCount, kBands);
        ASSERT_EQ(published.directionCount, 1);
        ASSERT_EQ(published.channelCount, outputs);
        for (int b = 0; b < kBands; ++b) {
            // A band ends half a bin above its last bin, and bins are 48000 / 1024 = 46.875 Hz
            // apart: a last bin of 3 would give 3.5 * 46.875 = 164.0625 Hz.
            const float edge =
                (static_cast<float>(reference->band_last_bin[static_cast<size_t>(b)]) + 0.5f) * 48000.0f / 1024.0f;
            EXPECT_FLOAT_EQ(published.frequencies[static_cast<size_t>(b)], edge) << b;
        }
        // With two outputs the published directions must be those of microphones 0 and 6, in that
        // order; with eight they follow the slots.
        const std::vector<int> mics = outputs == 2 ? std::vector<int>{0, 6} : std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7};
        for (size_t j = 0; j < mics.size(); ++j) {
            const size_t m = static_cast<size_t>(mics[j]);
            EXPECT_NEAR(published.channelAzimuths[j], std::atan2(reference->mic_y[m], reference->mic_x[m]), 1e-5f) << j;
            // Elevation is the angle above the horizontal plane, so z is set against the length of
            // (x, y): x = 3, y = 4, z = 5 gives atan2(5, 5), about 0.785 radians.
            const float horizontal = std::hypot(reference->mic_x[m], reference->mic_y[m]);
            EXPECT_NEAR(published.channelElevations[j], std::atan2(reference->mic_z[m], horizontal), 1e-5f) << j;
        }
        float direct[kBands], diffuse[kBands], array[kBands];
        spac_synth_builtin_curves(1, direct, diffuse, array);
        for (int b = 0; b < kBands; ++b) {
            EXPECT_FLOAT_EQ(published.curve1[static_cast<size_t>(b)], direct[b] * array[b]);
            EXPECT_FLOAT_EQ(published.curve2[static_cast<size_t>(b)], diffuse[b] * array[b]);
        }
    }
    spac_config_free(reference);
}

TEST(SpacAnalysisProcessor, EqualisedArrayFiltersThroughTheMicrophoneEqualiser)
{
    const MicArrayFixture fixture(1, 8192);
    const Signals wave = fixture.planeWave(20.0f, 0.0f, 9, 0.1f, Order::CameraInputs);
    AnalysisRig rig("mk1AnalysisMicEq", 8);
    ASSERT_EQ(rig.status, 0);
    mic_eq* eq = nullptr;
    mic_eq_create(&eq, 8, kBlock);
    ASSERT_NE(eq, nullptr);
    spac_config* order = kindConfig(2);
    ASSERT_NE(order, nullptr);
    Signals slots(8, std::vector<float>(kBlock));
    std::vector<const float*> in(8);
    std::vector<float*> filtered(8);
    bool differs = false;
    for (int k = 0; k < 3; ++k) {
        for (int c = 0; c < 8; ++c) {
            // The reference equaliser has to see the signals in analysis slots, the order in which
            // the processor outputs them, so each camera input is moved to its slot first.
            const size_t slot = static_cast<size_t>(order->mic_order[static_cast<size_t>(c)]);
            std::copy(wave[static_cast<size_t>(c)].begin() + k * kBlock,
                      wave[static_cast<size_t>(c)].begin() + (k + 1) * kBlock, slots[slot].begin());
        }
        for (size_t s = 0; s < 8; ++s) {
            // Input and output pointers name the same buffers, so filtering happens in place and
            // slots then holds the expected output. It is refilled from the wave for the next
            // block.
            in[s] = slots[s].data();
            filtered[s] = slots[s].data();
        }
        // One eq serves the three blocks in order, so what it carries from block to block matches
        // the processor's own equaliser.
        mic_eq_process(eq, in.data(), filtered.data());
        const std::vector<float>& out = rig.run(wave, k * kBlock);
        for (int s = 0; s < 8; ++s) {
            for (int n = 0; n < kBlock; ++n) {
                ASSERT_EQ(out[static_cast<size_t>(n * 8 + s)], slots[static_cast<size_t>(s)][static_cast<size_t>(n)])
                    << s << " " << n;
                differs = differs || slots[static_cast<size_t>(s)][static_cast<size_t>(n)] !=
                                         wave[static_cast<size_t>(0)][static_cast<size_t>(k * kBlock + n)];
            }
        }
    }
    EXPECT_TRUE(differs);
    // Without the array equaliser in its curves: the filter has done that part.
    float direct[kBands], diffuse[kBands], array[kBands];
    spac_synth_builtin_curves(2, direct, diffuse, array);
    EXPECT_FLOAT_EQ(rig.published().curve1[0], direct[0]);
    mic_eq_free(eq);
    spac_config_free(order);
}

// A phone processor made by the SDK and the plane wave it hears, in device channel order.
struct PhoneRig
{
    // The encoder is made first because the microphone count, and later the positions, come from
    // it, so device must be a name it knows. init is left to the tests, which may change config
    // before calling it.
    explicit PhoneRig(const std::string& device, int type = 14)
    {
        spac_encoder* e = nullptr;
        spac_encoder_create_for_device(&e, device.c_str());
        encoder.reset(e);
        mics = spac_encoder_mic_count(e);
        audioSdkInitialize();
        processor.reset(audioSdkCreateProcessor(nullptr, type));
        base = dynamic_cast<BaseProcessor*>(processor.get());
        config.inputs = mics;
        config.outputs = 2;
        config.interleaved = 0;
        config.blockSize = 1024;
        config.sampleRate = 48000;
        config.deviceName = device;
        block.assign(static_cast<size_t>(mics), std::vector<float>(1024));
        for (auto& b : block) {
            pointers.push_back(b.data());
        }
        out.assign(2048, 0.0f);
    }

    // The wave of a plane wave at the device's channels (the encoder's position tables are in device
    // channel order).
    Signals wave(float azimuthDeg, unsigned seed) const
    {
        float az[4], el[4], r[4];
        spac_encoder_mic_positions(encoder.get(), az, el, r, mics);
        const PhoneArrayFixture fixture(std::vector<float>(az, az + mics), std::vector<float>(el, el + mics),
                                        std::vector<float>(r, r + mics), 8192);
        return fixture.planeWave(azimuthDeg, 0.0f, seed, 0.1f);
    }

    // Unlike AnalysisRig::run this does not wrap, so at + 1024 must stay within the signals: with
    // 8192 samples the last usable start is 7168.
    void load(const Signals& signals, int at)
    {
        for (size_t c = 0; c < block.size(); ++c) {
            std::copy(signals[c].begin() + at, signals[c].begin() + at + 1024, block[c].begin());
        }
    }

    SpacEncoderPtr encoder;
    int mics = 0;
    std::unique_ptr<vrprocessor::IProcessor> processor;
    BaseProcessor* base = nullptr;
    ProcessingConfig config;
    Signals block;
    std::vector<float*> pointers;
    std::vector<float> out;
};

TEST(MobileAnalysisProcessor, RefusesUnknownArraysWrongCountsAndOtherBlocks)
{
    PhoneRig rig("ixa-phone-a4");
    ASSERT_EQ(rig.mics, 4);
    EXPECT_EQ(rig.processor->latency(), 0);
    // Each refusal starts from a copy of the good config with one field changed. The same
    // processor must then accept the unchanged config, so a refused init has to leave it usable.
    ProcessingConfig c = rig.config;
    c.inputs = 3;
    EXPECT_EQ(rig.processor->init(c), 1);
    c = rig.config;
    c.deviceName = "ixa-phone-zz";
    EXPECT_EQ(rig.processor->init(c), 1);
    c = rig.config;
    c.blockSize = 512;
    EXPECT_EQ(rig.processor->init(c), 1);
    c = rig.config;
    c.outputs = 4;
    EXPECT_EQ(rig.processor->init(c), 1);
    ASSERT_EQ(rig.processor->init(rig.config), 0);
    const MetadataConfig* published = rig.base->analysisMetadataControl()->metadataConfig();
    float edges[32];
    ASSERT_EQ(spac_encoder_band_upper_edges(rig.encoder.get(), edges, 32), 0);
    EXPECT_EQ(published->frequencies, std::vector<float>(edges, edges + 32));
    EXPECT_EQ(published->curve1, published->curve2);
    EXPECT_EQ(published->channelCount, 2);
}

TEST(MobileAnalysisProcessor, FeedsTheEncoderInReverseOrderAndPassesTheFirstPair)
{
    for (const char* device : {"ixa-phone-a4", "ixa-phone-c3", "ixa-phone-d3m"}) {
        PhoneRig rig(device);
        ASSERT_EQ(rig.processor->init(rig.config), 0) << device;
        rig.base->outputControl()->setGain(0.5);
        const Signals wave = rig.wave(70.0f, 4);
        // Two reference encoders hear the same blocks: direct in the order the processor must use,
        // plain in device order. Each has its own instance, apart from rig.encoder too, so nothing
        // kept between blocks is shared.
        direction_table* reversed = nullptr;
        direction_table* natural = nullptr;
        direction_table_create(&reversed, 32);
        direction_table_create(&natural, 32);
        spac_encoder* direct = nullptr;
        spac_encoder* plain = nullptr;
        spac_encoder_create_for_device(&direct, device);
        spac_encoder_create_for_device(&plain, device);
        const bool mirrored = rig.encoder->params.mirrored != 0;
        bool orderMatters = false;
        for (int k = 0; k < 4; ++k) {
            rig.load(wave, k * 1024);
            rig.processor->setInput(rig.pointers.data());
            float* outputs[] = {rig.out.data()};
            rig.processor->setOutput(outputs);
            ASSERT_EQ(rig.processor->process(), 0);
            // The first three channels go in back to front and a fourth stays last: 2, 1, 0, 3.
            // With three microphones the fourth pointer is null and the count passed is 3.
            const float* in[4] = {rig.block[2].data(), rig.block[1].data(), rig.block[0].data(),
                                  rig.mics == 4 ? rig.block[3].data() : nullptr};
            const float* asGiven[4] = {rig.block[0].data(), rig.block[1].data(), rig.block[2].data(),
                                       rig.mics == 4 ? rig.block[3].data() : nullptr};
            spac_encoder_process(direct, reversed, in, rig.mics);
            spac_encoder_process(plain, natural, asGiven, rig.mics);
            const MetadataFrame* frame = rig.base->analysisMetadataControl()->metadata();
            EXPECT_EQ(frame->azimuths[0], reversed->azimuth) << device;
            EXPECT_EQ(frame->ratios[0], reversed->directness) << device;
            // Guards the test itself: if both orders gave the same azimuths throughout, the exact
            // match above would prove nothing about the order.
            orderMatters = orderMatters || frame->azimuths[0] != natural->azimuth;
            for (int n = 0; n < 1024; ++n) {
                // The output pair is the first two inputs at the set gain, swapped on a mirrored
                // device, where left comes from channel 1. Halving an ordinary float is exact,
                // 0.25 becoming 0.125, so the comparison needs no tolerance.
                const float left = rig.block[mirrored ? 1 : 0][static_cast<size_t>(n)] * 0.5f;
                const float right = rig.block[mirrored ? 0 : 1][static_cast<size_t>(n)] * 0.5f;
                ASSERT_EQ(rig.out[static_cast<size_t>(2 * n)], left) << device << " " << n;
                ASSERT_EQ(rig.out[static_cast<size_t>(2 * n + 1)], right) << device << " " << n;
            }
        }
        EXPECT_TRUE(orderMatters) << device;
        spac_encoder_free(direct);
        spac_encoder_free(plain);
        direction_table_free(reversed);
        direction_table_free(natural);
    }
}

} // namespace
