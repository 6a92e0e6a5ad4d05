/*
 * Checks the SDK's type 8 processor, which turns a phone's microphones into four spherical
 * harmonic channels, against the same stages driven by hand. SpacShDirect builds its band layout
 * from the device's encoder, then runs encoder, analysis, SH encoding, synthesis and gain on a
 * block, linked by one shared table of parameters. The fixture takes its geometry from the same
 * encoder tables. Equality to the last bit shows in which order the processor hands its inputs to
 * the encoder; the remaining tests look at direction and muting.
 */
#include "ChannelRig.h"
#include "PhoneArrayFixture.h"

#include "ambisonics/SpacShEncoder.h"
#include "ambisonics/SpacShFilterbank.h"
#include "core/DirectionTable.h"
#include "encoder/SpacEncoder.h"
#include "gain/GainStage.h"
#include "lowcomplexity/LcBandConfig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr int kBlock = 1024;
// The encoder queries, the parameter table, the band configuration and the filterbank are all
// sized by this one count, so their bands line up.
constexpr int kBands = 32;

// The SPAC encoder and the SPAC-to-SH path driven directly, with the microphones handed to the
// encoder in the given order of the inputs.
class SpacShDirect
{
public:
    // The creation order matters: the encoder supplies the band edges and equaliser values, the
    // band configuration is made from the edges, and the SH encoder from both.
    SpacShDirect(const char* device, int inputs, std::vector<int> encoderOrder)
        : count(inputs)
        , order(std::move(encoderOrder))
    {
        spac_encoder* e = nullptr;
        spac_encoder_create_for_device(&e, device);
        encoder.reset(e);
        float edges[kBands], centres[kBands], eq[kBands];
        spac_encoder_band_upper_edges(e, edges, kBands);
        spac_encoder_band_centres(e, centres, kBands);
        spac_encoder_eq_for_frequencies(e, eq, centres, kBands);
        direction_table* d = nullptr;
        direction_table_create(&d, kBands);
        parameters.reset(d);
        lc_band_config_create(&bands, inputs, kBlock, kBands, edges, 48000.0f);
        spac_sh_encoder_create(&sh, bands, eq, inputs);
        spac_sh_filterbank_create(&bank, kBlock, inputs, 4, kBands);
        GainStage* g = nullptr;
        gain_stage_create(&g, 48000, 4);
        stage.reset(g);
        signals.assign(4, std::vector<float>(kBlock));
        for (auto& s : signals) {
            // process() has the synthesis write through these pointers, so the rows of signals
            // must keep their size.
            pointers.push_back(s.data());
        }
    }
    ~SpacShDirect()
    {
        // The three raw handles are released here in the reverse order of their creation; the
        // other stages belong to smart pointers, which let go after this body.
        spac_sh_filterbank_free(bank);
        spac_sh_encoder_free(sh);
        lc_band_config_free(bands);
    }

    bool made() const { return encoder && parameters && bands && sh && bank && stage; }

    std::vector<float> process(const Signals& in, int at, float gain)
    {
        std::vector<const float*> inputs, mics;
        for (int c = 0; c < count; ++c) {
            // Reads straight from the signal without wrapping, so at + kBlock must not exceed its
            // length.
            inputs.push_back(in[static_cast<size_t>(c)].data() + at);
        }
        for (int c = 0; c < count; ++c) {
            // Only the encoder sees the permuted order. With {2, 1, 0, 3} its first microphone is
            // input 2, while the filterbank below still gets the inputs as they came.
            mics.push_back(inputs[static_cast<size_t>(order[static_cast<size_t>(c)])]);
        }
        // The encoder runs first because the following stages work with the parameters of this
        // same block.
        spac_encoder_process(encoder.get(), parameters.get(), mics.data(), count);
        spac_sh_analysis(bank, inputs.data(), parameters.get());
        spac_sh_encoder_process(sh, bands, bank->inputSpectra.data(), bank->outputSpectra.data(), parameters.get());
        spac_sh_synthesis(bank, pointers.data());
        // The gain is scaled by 0.7 before it reaches the stage, so 0.9 becomes 0.63; the stage
        // works in place on signals.
        gain_stage_process(stage.get(), pointers.data(), 0.7f * gain, kBlock, true);
        std::vector<float> out(4 * kBlock);
        for (int n = 0; n < kBlock; ++n) {
            for (int c = 0; c < 4; ++c) {
                out[static_cast<size_t>(4 * n + c)] = signals[static_cast<size_t>(c)][static_cast<size_t>(n)];
            }
        }
        return out;
    }

    int count;
    std::vector<int> order;
    SpacEncoderPtr encoder;
    DirectionTablePtr parameters;
    lc_band_config* bands = nullptr;
    spac_sh_encoder* sh = nullptr;
    spac_sh_filterbank* bank = nullptr;
    GainStagePtr stage;
    Signals signals;
    std::vector<float*> pointers;
};

PhoneArrayFixture fixtureFor(const char* device)
{
    spac_encoder* raw = nullptr;
    spac_encoder_create_for_device(&raw, device);
    SpacEncoderPtr e(raw);
    // The encoder is needed just for its microphone table and is released when the function
    // returns.
    const int mics = spac_encoder_mic_count(e.get());
    // Copying azimuths merely gives the other two vectors the same length; the call below fills
    // all three.
    std::vector<float> azimuths(static_cast<size_t>(mics)), elevations(azimuths), radii(azimuths);
    spac_encoder_mic_positions(e.get(), azimuths.data(), elevations.data(), radii.data(), mics);
    return PhoneArrayFixture(azimuths, elevations, radii, 8192);
}

TEST(SpacShProcessor, TheInputsReachTheEncoderAsTwoOneZeroThenThree)
{
    for (const char* device : {"ixa-phone-a4", "ixa-phone-c3"}) {
        const PhoneArrayFixture fixture = fixtureFor(device);
        const int inputs = fixture.microphones();
        const Signals wave = fixture.planeWave(70.0f, 10.0f, 3, 0.1f);
        ChannelRig rig(8, channelConfig(inputs, 4, kBlock, device));
        ASSERT_EQ(rig.status, 0) << device;
        EXPECT_EQ(rig.processor->latency(), 1536);
        rig.base->outputControl()->setGain(0.9);
        SpacShDirect reversed(device, inputs, inputs == 4 ? std::vector<int>{2, 1, 0, 3} : std::vector<int>{2, 1, 0});
        // The counterpart with unpermuted inputs has to differ from the processor at least once;
        // otherwise equality with the reversed order would prove nothing about the order.
        SpacShDirect natural(device, inputs, inputs == 4 ? std::vector<int>{0, 1, 2, 3} : std::vector<int>{0, 1, 2});
        ASSERT_TRUE(reversed.made());
        int differing = 0, differingFromNatural = 0;
        for (int b = 0; b < 6; ++b) {
            const std::vector<float> got = rig.run(wave, b * kBlock);
            differing += got == reversed.process(wave, b * kBlock, 0.9f) ? 0 : 1;
            differingFromNatural += got == natural.process(wave, b * kBlock, 0.9f) ? 0 : 1;
        }
        EXPECT_EQ(differing, 0) << device;
        EXPECT_GT(differingFromNatural, 0) << device << ": the order is heard";
    }
}

TEST(SpacShProcessor, ASourceOnTheLeftLandsInY)
{
    const PhoneArrayFixture fixture = fixtureFor("ixa-phone-a4");
    const Signals wave = fixture.planeWave(90.0f, 0.0f, 7, 0.1f);
    ChannelRig rig(8, channelConfig(4, 4, kBlock, "ixa-phone-a4"));
    double e[4] = {0, 0, 0, 0};
    for (int b = 0; b < 8; ++b) {
        const std::vector<float>& o = rig.run(wave, b * kBlock);
        // The first four blocks are left out of the sums, so the start-up does not weigh on the
        // comparison.
        if (b >= 4) {
            for (size_t i = 0; i < o.size(); ++i) {
                e[i % 4] += static_cast<double>(o[i]) * o[i];
            }
        }
    }
    EXPECT_GT(e[0], 0.0);
    // Channel 1 is Y and channel 3 is X; a source at 90 degrees must put more than twice X's
    // energy into Y.
    EXPECT_GT(e[1], 2.0 * e[3]) << "Y against X";
}

TEST(SpacShProcessor, MuteSilencesTheOutput)
{
    const PhoneArrayFixture fixture = fixtureFor("ixa-phone-a4");
    const Signals wave = fixture.planeWave(-30.0f, 0.0f, 5, 0.1f);
    ChannelRig muted(8, channelConfig(4, 4, kBlock, "ixa-phone-a4"));
    // Muted before the first block, so there are no earlier tails to fade and zeros are expected
    // from the very first sample.
    muted.base->outputControl()->setMute(true);
    for (int b = 0; b < 3; ++b) {
        for (float v : muted.run(wave, b * kBlock)) {
            ASSERT_EQ(v, 0.0f);
        }
    }
}

} // namespace
