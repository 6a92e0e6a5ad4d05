// The split SPAC chain's microphone equaliser (against scipy's lfilter), the transport downmix and
// the transport analysis (against the full analyser on the same spectra and directions).

#include "AudioReference.h"
#include "AudioTestSignals.h"
#include "MicArrayFixture.h"
#include "SpacAnalysisRig.h"

#include "spac/Downmix.h"
#include "spac/MicEq.h"
#include "spac/SpacTransportAnalysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr int kBins = 513;

// The raw pointer starts null, so a refused create comes back as an empty holder, which the
// zero-channel check in the first test relies on.
MicEqPtr makeEq(int channels, int block)
{
    mic_eq* eq = nullptr;
    mic_eq_create(&eq, channels, block);
    return MicEqPtr(eq);
}

} // namespace

TEST(MicEq, ImpulseResponseStartsWithTheFirstFeedForwardTap)
{
    MicEqPtr eq = makeEq(1, 64);
    // The output starts at 1, so the zero expected in out[0] must have been written by the filter.
    std::vector<float> in(64, 0.0f), out(64, 1.0f);
    in[0] = 1.0f;
    const float* inputs[1] = {in.data()};
    float* outputs[1] = {out.data()};
    mic_eq_process(eq.get(), inputs, outputs);
    EXPECT_EQ(out[0], 0.0f);
    // The impulse shows one sample late. With out[0] at zero the feedback has nothing to work on
    // yet, so this value is the feed-forward part alone.
    EXPECT_FLOAT_EQ(out[1], 0.53332293f);
    EXPECT_FALSE(makeEq(0, 64));
}

TEST(MicEq, EqualsScipyLfilterAcrossBlocks)
{
    std::string why;
    if (!audioReferenceAvailable(&why)) {
        GTEST_SKIP() << why;
    }
    constexpr int block = 256, blocks = 4;
    MicEqPtr eq = makeEq(2, block);
    const std::vector<float> x0 = noise(block * blocks, 70), x1 = noise(block * blocks, 71);
    std::vector<float> y0(x0.size()), y1(x1.size());
    for (int b = 0; b < blocks; ++b) {
        // Each call advances both channels by 256 samples, while the reference filters all 1024 in
        // one go, so filter state lost between calls would show from sample 256 on.
        const float* inputs[2] = {x0.data() + b * block, x1.data() + b * block};
        float* outputs[2] = {y0.data() + b * block, y1.data() + b * block};
        mic_eq_process(eq.get(), inputs, outputs);
    }
    for (int c = 0; c < 2; ++c) {
        const std::vector<float>& x = c == 0 ? x0 : x1;
        const std::vector<float>& y = c == 0 ? y0 : y1;
        // The request holds 11, the b taps, 11, the a taps, the sample count and the samples; the
        // braces make one element of value 11, not eleven elements. The taps come from the
        // equaliser itself, so their values are not tested here.
        std::vector<double> request{11};
        request.insert(request.end(), eq->b, eq->b + 11);
        request.push_back(11);
        request.insert(request.end(), eq->a, eq->a + 11);
        request.push_back(static_cast<double>(x.size()));
        request.insert(request.end(), x.begin(), x.end());
        const AudioReferenceResult reference = runAudioReference("lfilter", request);
        ASSERT_TRUE(reference.ok) << reference.error;
        ASSERT_EQ(reference.values.size(), x.size());
        for (size_t i = 0; i < x.size(); ++i) {
            ASSERT_NEAR(y[i], reference.values[i], 1e-4) << "channel " << c << " sample " << i;
        }
    }
}

namespace {

// Microphone i has the constant real part 1 + i and imaginary part 0, so an output bin tells its
// source and gain: 14 is microphone 6 at gain 2. The spectra point into the vectors, which must
// not be resized afterwards. The mixer is created from config, and reverse destruction order lets
// config outlive it.
struct DownmixRig
{
    DownmixRig()
        : data(16 * kBins, 0.0f)
    {
        spac_config* c = nullptr;
        spac_config_create(&c, 32, 8, 36, 20, 1024, 0, 48000);
        config.reset(c);
        downmix* m = nullptr;
        downmix_create(&m, config.get(), 32, 8, 0, 6);
        mix.reset(m);
        direction_table* t = nullptr;
        direction_table_create(&t, 32);
        table.reset(t);
        for (int i = 0; i < 8; ++i) {
            spectra[i] = {data.data() + 2 * i * kBins, data.data() + (2 * i + 1) * kBins};
            std::fill(spectra[i].re, spectra[i].re + kBins, 1.0f + static_cast<float>(i));
        }
        transportData.assign(4 * kBins, 0.0f);
        transport[0] = {transportData.data(), transportData.data() + kBins};
        transport[1] = {transportData.data() + 2 * kBins, transportData.data() + 3 * kBins};
    }
    SpacConfigPtr config;
    DownmixPtr mix;
    DirectionTablePtr table;
    std::vector<float> data, transportData;
    Spectrum spectra[8];
    Spectrum transport[2];
};

} // namespace

TEST(Downmix, GainMatchesTwoMicrophonesShareAndIsCapped)
{
    DownmixRig rig;
    ASSERT_TRUE(rig.mix);
    for (int b = 0; b < 32; ++b) {
        const size_t i = static_cast<size_t>(b);
        // A total of 8 with 1 per microphone gives the pair 2 of 8, exactly its share, so the
        // expected gain is 1.
        rig.table->bandEnergy[i] = 8.0f;
        for (int m = 0; m < 8; ++m) {
            rig.table->microphoneBandEnergy[static_cast<size_t>(m)][i] = 1.0f; // all equally loud
        }
    }
    // Band 3: microphones 0 and 6 silent while the others are not.
    rig.table->microphoneBandEnergy[0][3] = 0.0f;
    rig.table->microphoneBandEnergy[6][3] = 0.0f;
    // The total drops to the six microphones still sounding. The pair now holds 0 of 6, so a plain
    // ratio would have no bound, and the expected 2 is the cap.
    rig.table->bandEnergy[3] = 6.0f;
    downmix_process(rig.mix.get(), rig.table.get(), rig.spectra, rig.transport);
    const int band3 = rig.config->band_last_bin[3];
    EXPECT_FLOAT_EQ(rig.transport[0].re[band3], 2.0f * 1.0f);
    EXPECT_FLOAT_EQ(rig.transport[1].re[band3], 2.0f * 7.0f);
    for (int band : {0, 10, 31}) {
        const int k = rig.config->band_last_bin[static_cast<size_t>(band)];
        EXPECT_FLOAT_EQ(rig.transport[0].re[k], 1.0f) << band;
        EXPECT_FLOAT_EQ(rig.transport[1].re[k], 7.0f) << band;
    }
    downmix* m = nullptr;
    downmix_create(&m, rig.config.get(), 32, 6, 0, 6); // microphone 6 of six
    EXPECT_EQ(m, nullptr);
}

TEST(SpacTransportAnalysis, LagsEqualTheAnalysersOnTheSameSpectraAndDirections)
{
    SpacAnalysisRig rig(0);
    const auto wave = MicArrayFixture(0, 8192).planeWave(50.0f, 15.0f, 3, 0.1f, MicArrayFixture::Order::AnalysisSlots);
    rig.run(wave, 3);
    direction_table* raw = nullptr;
    direction_table_create(&raw, 32);
    DirectionTablePtr parameters(raw);
    const direction_table* analysed = rig.directions();
    // Only directions and ratios are handed over; the lags and band energies compared below have
    // to come from the transport analysis.
    parameters->azimuth = analysed->azimuth;
    parameters->elevation = analysed->elevation;
    parameters->directness = analysed->directness;
    spac_analyser* record = nullptr;
    spac_transport_analysis_create(&record, 8, 32, kBins, 13, 28);
    SpacAnalyserPtr transport(record);
    ASSERT_TRUE(transport);
    spac_transport_analysis_process(transport.get(), parameters.get(), rig.config(),
                                    rig.buffers()->input_spectra.data());
    const spac_config* config = rig.config();
    int compared = 0;
    // first_pair_band must be at least 1 here, because a band's first bin is found from the band
    // before it.
    for (int b = config->first_pair_band; b < 32; ++b) {
        const size_t i = static_cast<size_t>(b);
        const int first = config->band_last_bin[i - 1] + 1;
        if (first == config->band_last_bin[i]) {
            continue;
        }
        EXPECT_EQ(parameters->lagAB[i], analysed->lagAB[i]) << b;
        EXPECT_EQ(parameters->lagAC[i], analysed->lagAC[i]) << b;
        ++compared;
    }
    // Without this count the test could pass by skipping its bands as one-bin ones.
    EXPECT_GE(compared, 10);
    for (size_t i = 0; i < 32; ++i) {
        EXPECT_FLOAT_EQ(parameters->bandEnergy[i], analysed->bandEnergy[i]) << i;
        EXPECT_EQ(parameters->directness[i], analysed->directness[i]) << "ratios are left as received";
    }
    // One-bin bands keep lag 0.
    for (int b = 1; b < 31; ++b) {
        const size_t i = static_cast<size_t>(b);
        if (config->band_last_bin[i - 1] + 1 == config->band_last_bin[i]) {
            EXPECT_EQ(parameters->lagAB[i], 0) << b;
            EXPECT_EQ(parameters->lagAC[i], 0) << b;
        }
    }
    // Band 0 has no predecessor to read, so the loop above starts at 1 and this band is checked
    // apart.
    EXPECT_EQ(parameters->lagAB[0], 0);
}
