/*
 * Tests the processors that render transport channels plus spatial metadata: type 13 to
 * loudspeakers, and types 12 and 15 to two ears. A metadata configuration describes the stream's
 * bands and microphones and is set once; a metadata frame with directions and ratios belongs to a
 * block of audio and is set before that block is run. Some tests use a synthetic ring of
 * microphones and a fixed direction, others feed the output of an analysis processor, type 10 or
 * 14, into the synthesis. Configurations that do not fit are given as well, to pin down what run()
 * then returns.
 */
#include "MicArrayFixture.h"
#include "PhoneArrayFixture.h"
#include "encoder/SpacEncoder.h"
#include "framework/AudioSdk.h"
#include "framework/BaseProcessor.h"
#include "processors/LsSpacSynthesisProcessor.h"
#include "processors/SpacSynthesisProcessorLC.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace {

using Signals = std::vector<std::vector<float>>;
constexpr float kPi = 3.1415927f;

// The device name stays unset here; callers that build an analysis processor fill it in.
ProcessingConfig synthesisConfig(int inputs, int outputs, int block)
{
    ProcessingConfig config;
    config.inputs = inputs;
    config.outputs = outputs;
    config.interleaved = 0;
    config.blockSize = block;
    config.sampleRate = 48000;
    return config;
}

// Metadata of a stream of `channels` transport channels on a ring of radius 5 cm; the band edges are
// those of a 1024-point transform.
MetadataConfig ringConfig(int bands, int channels)
{
    MetadataConfig config(bands, 1, channels);
    std::vector<float> frequencies, ones(static_cast<size_t>(bands), 1.0f);
    for (int b = 0; b < bands; ++b) {
        // These are upper edges, evenly spaced up to 24 kHz: 32 bands are 750 Hz wide each, which
        // is 16 bins of a 1024-point transform at 48 kHz, and 16 bands are 1500 Hz wide.
        frequencies.push_back(24000.0f * static_cast<float>(b + 1) / static_cast<float>(bands));
    }
    config.setBandFrequencies(frequencies.data());
    config.setCurves(ones.data(), ones.data());
    std::vector<float> azimuths, elevations, radii;
    for (int c = 0; c < channels; ++c) {
        // Starts at the left and goes round by way of the front in equal steps: two channels lie
        // at 90 and -90 degrees, four at 90, 0, -90 and -180.
        azimuths.push_back(kPi / 2.0f - 2.0f * kPi * static_cast<float>(c) / static_cast<float>(channels));
        elevations.push_back(0.0f);
        radii.push_back(0.05f);
    }
    config.setChannelDirections(azimuths.data(), elevations.data(), radii.data());
    return config;
}

// The same direction in each band, at elevation zero and with a ratio of one; the azimuth is in
// radians.
MetadataFrame directFrame(int bands, float azimuth)
{
    MetadataFrame frame(bands, 1);
    const std::vector<float> az(static_cast<size_t>(bands), azimuth), el(static_cast<size_t>(bands), 0.0f),
        ratio(static_cast<size_t>(bands), 1.0f);
    frame.setParameters(az.data(), el.data(), ratio.data());
    return frame;
}

// The same seed yields the same samples, which lets separate renderings be compared exactly.
std::vector<float> noise(int length, unsigned seed)
{
    std::vector<float> v(static_cast<size_t>(length));
    for (float& x : v) {
        // Relies on unsigned arithmetic wrapping on overflow.
        seed = seed * 1664525u + 1013904223u;
        // The upper 24 bits fit a float exactly. They map 0 to -0.1 and 8388608 to 0, so the
        // samples lie from -0.1 up to just under 0.1.
        x = 0.1f * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
    }
    return v;
}

// A synthesis processor made by the SDK with planar inputs and one interleaved output.
struct SynthesisRig
{
    SynthesisRig(int type, const ProcessingConfig& c)
        : config(c)
        , in(static_cast<size_t>(c.inputs), std::vector<float>(static_cast<size_t>(c.blockSize)))
        , out(static_cast<size_t>(c.blockSize * c.outputs))
    {
        audioSdkInitialize();
        processor.reset(audioSdkCreateProcessor(nullptr, type));
        base = dynamic_cast<BaseProcessor*>(processor.get());
        status = processor->init(c);
        for (auto& row : in) {
            pointers.push_back(row.data());
        }
        // Kept as a member because setOutput() takes the address of this pointer, which has to
        // outlive the call.
        outPointer = out.data();
    }
    // Returns the processor's status instead of checking it, since several tests expect a refusal.
    int run()
    {
        processor->setInput(pointers.data());
        processor->setOutput(&outPointer);
        return processor->process();
    }
    // Sum of squares of one interleaved channel over the frames [from, to); it is not divided by
    // their number, so compare ranges of equal length.
    double power(int channel, int from, int to) const
    {
        double sum = 0.0;
        for (int n = from; n < to; ++n) {
            const double v = out[static_cast<size_t>(n * config.outputs + channel)];
            sum += v * v;
        }
        return sum;
    }

    ProcessingConfig config;
    std::unique_ptr<vrprocessor::IProcessor> processor;
    BaseProcessor* base = nullptr;
    int status = -1;
    Signals in;
    std::vector<float*> pointers;
    std::vector<float> out;
    float* outPointer = nullptr;
};

TEST(LsSpacSynthesisProcessor, RendersOnlyAfterAConfigurationOfItsInputCount)
{
    SynthesisRig rig(13, synthesisConfig(2, 5, 512));
    ASSERT_EQ(rig.status, 0);
    EXPECT_EQ(rig.processor->latency(), 512);
    // Without a configuration the processor has no description of its inputs, and process()
    // answers -1.
    EXPECT_EQ(rig.run(), -1);
    rig.base->synthesisMetadataControl()->setMetadataConfig(ringConfig(32, 4));
    EXPECT_EQ(rig.run(), -1); // four channels for a processor of two inputs
    rig.base->synthesisMetadataControl()->setMetadataConfig(ringConfig(32, 2));
    // A refused configuration does not block a later one that fits. No metadata frame has been set
    // at this point, and the block is still accepted.
    EXPECT_EQ(rig.run(), 0);
}

TEST(LsSpacSynthesisProcessor, PutsADirectStreamOnTheNearestLoudspeaker)
{
    for (int block : {512, 1024}) {
        SynthesisRig rig(13, synthesisConfig(2, 5, block));
        ASSERT_EQ(rig.status, 0);
        // The automatic gain is switched off so that it cannot alter the levels being compared.
        rig.base->agcControl()->setMode(0);
        vrprocessor::ISynthesisMetadataControl* control = rig.base->synthesisMetadataControl();
        control->setMetadataConfig(ringConfig(32, 2));
        control->setMetadata(directFrame(32, 110.0f * kPi / 180.0f));
        const std::vector<float> source = noise(block * 12, 3);
        std::vector<double> energy(5, 0.0);
        double firstHalf = 0.0, secondHalf = 0.0;
        for (int k = 0; k < 12; ++k) {
            // Both transport channels carry the same noise, so the metadata alone decides the
            // direction.
            for (auto& row : rig.in) {
                std::copy(source.begin() + k * block, source.begin() + (k + 1) * block, row.begin());
            }
            ASSERT_EQ(rig.run(), 0);
            // Four blocks are allowed for start-up; the remaining eight are measured.
            if (k >= 4) {
                for (int c = 0; c < 5; ++c) {
                    energy[static_cast<size_t>(c)] += rig.power(c, 0, block);
                }
                // Halves are summed over channels 2 to 4, a group that takes in the surround
                // loudspeakers, where this source is expected.
                firstHalf += rig.power(2, 0, block / 2) + rig.power(3, 0, block / 2) + rig.power(4, 0, block / 2);
                secondHalf +=
                    rig.power(2, block / 2, block) + rig.power(3, block / 2, block) + rig.power(4, block / 2, block);
            }
        }
        // The preset's loudspeaker at 110 degrees.
        SpeakerLayout preset(5);
        // The channel is looked up in the layout by its angle, in degrees, rather than assumed; -1
        // means no loudspeaker lies within one degree.
        int nearest = -1;
        for (int c = 0; c < 5; ++c) {
            double azimuth = 0.0, elevation = 0.0;
            preset.channelDirection(c, &azimuth, &elevation);
            if (std::fabs(azimuth - 110.0) < 1.0) {
                nearest = c;
            }
        }
        ASSERT_GE(nearest, 0);
        for (int c = 0; c < 5; ++c) {
            if (c != nearest) {
                // A factor of four in energy is about 6 dB over each other loudspeaker.
                EXPECT_GT(energy[static_cast<size_t>(nearest)], 4.0 * energy[static_cast<size_t>(c)])
                    << block << " " << c;
            }
        }
        // Both halves of a long block are rendered.
        EXPECT_GT(firstHalf, 0.0) << block;
        EXPECT_GT(secondHalf, 0.0) << block;
        // The halves of a block may differ by less than 3 dB, so a half rendered at a much lower
        // level fails even though it is not silent.
        EXPECT_LT(std::fabs(10.0 * std::log10(firstHalf / secondHalf)), 3.0) << block;
    }
}

TEST(LsSpacSynthesisProcessor, ARefusedConfigurationDeinitialisesAfterItsCallReturns)
{
    SynthesisRig rig(13, synthesisConfig(3, 5, 512));
    ASSERT_EQ(rig.status, 0);
    // Three microphones all in one direction: no panner over them can be made.
    MetadataConfig degenerate = ringConfig(32, 3);
    const float same[3] = {0.0f, 0.0f, 0.0f}, radii[3] = {0.05f, 0.05f, 0.05f};
    degenerate.setChannelDirections(same, same, radii);
    // This call takes away the very control it is made on: afterwards the processor hands out null
    // for it. Callers should fetch controls again after setting a configuration instead of keeping
    // the pointer.
    rig.base->synthesisMetadataControl()->setMetadataConfig(degenerate);
    EXPECT_FALSE(rig.base->isInitialized());
    EXPECT_EQ(rig.base->synthesisMetadataControl(), nullptr);
    EXPECT_EQ(rig.base->outputControl(), nullptr);
    // The result 1 marks a processor that is not initialised, as opposed to -1 for one that still
    // waits for a usable configuration.
    EXPECT_EQ(rig.run(), 1);
    // A fresh init works as ever, given microphones that span a space.
    ASSERT_EQ(rig.processor->init(rig.config), 0);
    MetadataConfig spread = ringConfig(32, 3);
    // Left, right, and front raised by one radian: three directions that do not share one line or
    // plane.
    const float azimuths[3] = {kPi / 2.0f, -kPi / 2.0f, 0.0f}, elevations[3] = {0.0f, 0.0f, 1.0f};
    spread.setChannelDirections(azimuths, elevations, radii);
    // The control is fetched anew, because the one from before the refusal is gone; base itself
    // still points to the same processor.
    rig.base->synthesisMetadataControl()->setMetadataConfig(spread);
    EXPECT_EQ(rig.run(), 0);
}

// Level of the left ear over the right in dB.
double earBalance(double left, double right)
{
    return 10.0 * std::log10(left / right);
}

// Type 10 with eight outputs handing its microphones and metadata to type 12, block by block, next to
// type 3 on the same capture; returns the ear balance of each in dB.
void chainAndWhole(float azimuthDeg, double* chain, double* whole)
{
    const MicArrayFixture fixture(1, 16384);
    const Signals wave = fixture.planeWave(azimuthDeg, 0.0f, 11, 0.1f, MicArrayFixture::Order::CameraInputs);
    ProcessingConfig camera = synthesisConfig(8, 8, 512);
    camera.deviceName = "mk1";
    SynthesisRig analysis(10, camera);
    ProcessingConfig binaural = synthesisConfig(8, 2, 512);
    SynthesisRig synthesis(12, binaural);
    // The analysis rig holds its own copy of the configuration, so changing the output count here
    // affects just the reference.
    camera.outputs = 2;
    SynthesisRig reference(3, camera);
    ASSERT_EQ(analysis.status, 0);
    ASSERT_EQ(synthesis.status, 0);
    ASSERT_EQ(reference.status, 0);
    for (SynthesisRig* rig : {&analysis, &synthesis, &reference}) {
        // With the automatic gain off in all three, no level control can move one path against the
        // other.
        rig->base->agcControl()->setMode(0);
    }
    // The configuration has to be in place before the first frame; it tells the synthesis the
    // bands and microphones of the analysis.
    synthesis.base->synthesisMetadataControl()->setMetadataConfig(
        *analysis.base->analysisMetadataControl()->metadataConfig());
    double chainLeft = 0.0, chainRight = 0.0, wholeLeft = 0.0, wholeRight = 0.0;
    for (int k = 0; k < 24; ++k) {
        for (int c = 0; c < 8; ++c) {
            std::copy(wave[static_cast<size_t>(c)].begin() + k * 512,
                      wave[static_cast<size_t>(c)].begin() + (k + 1) * 512,
                      analysis.in[static_cast<size_t>(c)].begin());
            reference.in[static_cast<size_t>(c)] = analysis.in[static_cast<size_t>(c)];
        }
        ASSERT_EQ(analysis.run(), 0);
        ASSERT_EQ(reference.run(), 0);
        for (int slot = 0; slot < 8; ++slot) {
            for (int n = 0; n < 512; ++n) {
                // Turns interleaved frames into planar inputs: slot 3 of frame 2 is sample 19 of
                // the analysis output.
                synthesis.in[static_cast<size_t>(slot)][static_cast<size_t>(n)] =
                    analysis.out[static_cast<size_t>(n * 8 + slot)];
            }
        }
        // The frame is handed over after the analysis of block k and before its synthesis, so
        // metadata and audio describe the same block.
        synthesis.base->synthesisMetadataControl()->setMetadata(*analysis.base->analysisMetadataControl()->metadata());
        ASSERT_EQ(synthesis.run(), 0);
        // The first six of 24 blocks are left out while both paths fill their filters.
        if (k >= 6) {
            chainLeft += synthesis.power(0, 0, 512);
            chainRight += synthesis.power(1, 0, 512);
            wholeLeft += reference.power(0, 0, 512);
            wholeRight += reference.power(1, 0, 512);
        }
    }
    *chain = earBalance(chainLeft, chainRight);
    *whole = earBalance(wholeLeft, wholeRight);
}

TEST(SpacSynthesisProcessor, AnalysedAndResynthesisedCaptureSitsWhereTheWholeChainPutsIt)
{
    for (float azimuth : {70.0f, -70.0f}) {
        double chain = 0.0, whole = 0.0;
        chainAndWhole(azimuth, &chain, &whole);
        // The product is positive when both balances lean to the same ear. If the helper stopped
        // early, both are still zero and this check fails.
        EXPECT_GT(chain * whole, 0.0) << azimuth << ": " << chain << " dB against " << whole;
        EXPECT_GT(std::fabs(whole), 3.0) << azimuth;
        // Agreement within 1 dB; the check before it makes sure there is a clear lean to agree on,
        // so two nearly centred results don't pass.
        EXPECT_NEAR(chain, whole, 1.0) << azimuth;
    }
}

TEST(SpacSynthesisProcessor, AdaptsOnlyToThirtyTwoBandsOfItsChannelCount)
{
    // Each call uses a fresh processor and the same noise, so two results differ only if the
    // configuration was taken up. A null configuration gives the baseline. The checks inside are
    // EXPECT ones because ASSERT cannot be used in a function that returns a value.
    auto render = [](const MetadataConfig* config) {
        SynthesisRig rig(12, synthesisConfig(8, 2, 512));
        EXPECT_EQ(rig.status, 0);
        EXPECT_EQ(rig.processor->latency(), 512);
        if (config) {
            rig.base->synthesisMetadataControl()->setMetadataConfig(*config);
        }
        rig.base->synthesisMetadataControl()->setMetadata(directFrame(32, 0.5f));
        std::vector<float> all;
        for (int k = 0; k < 4; ++k) {
            for (size_t c = 0; c < rig.in.size(); ++c) {
                // Seeds run from 1 to 32 without repeats, so neither channels nor blocks share
                // their noise.
                const std::vector<float> block = noise(512, static_cast<unsigned>(k * 8 + static_cast<int>(c) + 1));
                std::copy(block.begin(), block.end(), rig.in[c].begin());
            }
            // Unlike types 13 and 15, this processor renders even without a matching
            // configuration.
            EXPECT_EQ(rig.run(), 0);
            all.insert(all.end(), rig.out.begin(), rig.out.end());
        }
        return all;
    };
    const std::vector<float> unconfigured = render(nullptr);
    MetadataConfig sixteen = ringConfig(16, 8);
    MetadataConfig two = ringConfig(32, 2);
    // The camera's own microphones, as the analysis processor publishes them.
    ProcessingConfig camera = synthesisConfig(8, 8, 512);
    camera.deviceName = "mk1";
    SynthesisRig analysis(10, camera);
    ASSERT_EQ(analysis.status, 0);
    MetadataConfig eight = *analysis.base->analysisMetadataControl()->metadataConfig();
    // Curves of 0.5 make an adopted configuration audible. The refused ones carry them too, so
    // equality with the baseline shows that nothing of them was used.
    for (MetadataConfig* c : {&sixteen, &two, &eight}) {
        std::vector<float> curve(static_cast<size_t>(c->bandCount), 0.5f);
        c->setCurves(curve.data(), curve.data());
    }
    EXPECT_EQ(render(&sixteen), unconfigured);
    EXPECT_EQ(render(&two), unconfigured);
    // The positive case: 32 bands and eight channels must change the sound, or the two equalities
    // above would say nothing.
    EXPECT_NE(render(&eight), unconfigured);
}

TEST(SpacSynthesisProcessorLC, StaysUnconfiguredOnSixteenBandsOrAnotherChannelCount)
{
    SynthesisRig rig(15, synthesisConfig(2, 2, 512));
    ASSERT_EQ(rig.status, 0);
    EXPECT_EQ(rig.processor->latency(), 3712);
    // The same answer as after a refused configuration: without a valid one, nothing is rendered.
    EXPECT_EQ(rig.run(), -1);
    auto* processor = dynamic_cast<SpacSynthesisProcessorLC*>(rig.processor.get());
    ASSERT_NE(processor, nullptr);
    rig.base->synthesisMetadataControl()->setMetadataConfig(ringConfig(16, 2));
    EXPECT_FALSE(processor->isConfigured());
    EXPECT_EQ(rig.run(), -1);
    rig.base->synthesisMetadataControl()->setMetadataConfig(ringConfig(32, 4));
    EXPECT_EQ(rig.run(), -1);
    rig.base->synthesisMetadataControl()->setMetadataConfig(ringConfig(32, 2));
    EXPECT_TRUE(processor->isConfigured());
    EXPECT_EQ(rig.run(), 0);
    // A later refused configuration drops the state again.
    rig.base->synthesisMetadataControl()->setMetadataConfig(ringConfig(16, 2));
    // The processor does not fall back on the last good configuration, so a caller must send a
    // fitting one again before rendering.
    EXPECT_EQ(rig.run(), -1);
}

// A phone array's capture through type 14 and type 15 at the given block; left over right in dB.
double phoneChainBalance(const char* device, float azimuthDeg, int block)
{
    spac_encoder* e = nullptr;
    spac_encoder_create_for_device(&e, device);
    const int mics = spac_encoder_mic_count(e);
    // Room for four microphones, so a device given here may not have more.
    float az[4], el[4], r[4];
    spac_encoder_mic_positions(e, az, el, r, mics);
    spac_encoder_free(e);
    const PhoneArrayFixture fixture(std::vector<float>(az, az + mics), std::vector<float>(el, el + mics),
                                    std::vector<float>(r, r + mics), 32768);
    // The encoder's position tables are in device channel order.
    const Signals wave = fixture.planeWave(azimuthDeg, 0.0f, 21, 0.1f);
    // The analysis runs on blocks of 1024 whatever the synthesis uses; `block` must divide 1024.
    ProcessingConfig phone = synthesisConfig(mics, 2, 1024);
    phone.deviceName = device;
    SynthesisRig analysis(14, phone);
    SynthesisRig synthesis(15, synthesisConfig(2, 2, block));
    EXPECT_EQ(analysis.status, 0);
    EXPECT_EQ(synthesis.status, 0);
    synthesis.base->agcControl()->setMode(0);
    synthesis.base->synthesisMetadataControl()->setMetadataConfig(
        *analysis.base->analysisMetadataControl()->metadataConfig());
    double left = 0.0, right = 0.0;
    const int blocks = 32768 / 1024;
    for (int k = 0; k < blocks; ++k) {
        for (int m = 0; m < mics; ++m) {
            std::copy(wave[static_cast<size_t>(m)].begin() + k * 1024,
                      wave[static_cast<size_t>(m)].begin() + (k + 1) * 1024,
                      analysis.in[static_cast<size_t>(m)].begin());
        }
        EXPECT_EQ(analysis.run(), 0);
        // One frame serves the whole analysis block: at 512 the two synthesis runs below share it.
        synthesis.base->synthesisMetadataControl()->setMetadata(*analysis.base->analysisMetadataControl()->metadata());
        for (int part = 0; part < 1024 / block; ++part) {
            for (int c = 0; c < 2; ++c) {
                for (int n = 0; n < block; ++n) {
                    // Frames of the second part follow on from the first: at a block of 512, part
                    // 1 with n = 0 and c = 1 reads sample 1025.
                    synthesis.in[static_cast<size_t>(c)][static_cast<size_t>(n)] =
                        analysis.out[static_cast<size_t>((part * block + n) * 2 + c)];
                }
            }
            EXPECT_EQ(synthesis.run(), 0);
            // Skips 8192 samples, well beyond the 3712 samples of latency that type 15 reports.
            if (k >= 8) {
                left += synthesis.power(0, 0, block);
                right += synthesis.power(1, 0, block);
            }
        }
    }
    // Two silent ears would make the ratio below undefined.
    EXPECT_GT(left + right, 0.0);
    return 10.0 * std::log10(left / right);
}

TEST(SpacSynthesisProcessorLC, PhoneCaptureFromTheLeftIsLouderOnTheLeft)
{
    for (int block : {1024, 512}) {
        const double leftward = phoneChainBalance("ixa-phone-a4", 90.0f, block);
        const double rightward = phoneChainBalance("ixa-phone-a4", -90.0f, block);
        EXPECT_GT(leftward, 2.0) << block;
        // Testing both sides rules out a fixed lean: a constant offset to the left could pass the
        // first check but not this one.
        EXPECT_LT(rightward, -2.0) << block;
    }
}

} // namespace
