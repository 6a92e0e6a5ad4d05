/*
 * Checks STFT analysis and synthesis on noise, constant input and hand-filled spectra. A test
 * points analysis->inputs at the current hop, processes it into a SpectrumSet and, for the round
 * trip, hands the same records to synthesis. Both stages carry state from block to block, so calls
 * must follow the signal's order, and output trails input by one hop. Where gains or silence are
 * tested, a second analysis fed the same input gives the expected bins.
 */
#include "core/StftAnalysis.h"
#include "core/StftSynthesis.h"

#include "AudioTestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

constexpr int kN = 1024;
constexpr int kHop = 512;
// A real transform of 1024 points has 513 distinct bins, from 0 to half the sample rate with both
// ends included.
constexpr int kBins = kN / 2 + 1;

// Owns the bins of several channels, while records holds raw pointers into re and im. Those
// vectors must not be resized, and a copied set would still point at the bins of its source.
struct SpectrumSet
{
    // The 7.0 fill makes a spectrum that was set to zero differ from one that was never written.
    explicit SpectrumSet(int channels)
        : re(static_cast<size_t>(channels), std::vector<float>(kBins, 7.0f))
        , im(static_cast<size_t>(channels), std::vector<float>(kBins, 7.0f))
    {
        for (int c = 0; c < channels; ++c) {
            records.push_back({re[static_cast<size_t>(c)].data(), im[static_cast<size_t>(c)].data()});
        }
    }
    std::vector<std::vector<float>> re, im;
    std::vector<Spectrum> records;
};

TEST(Stft, UntouchedSpectraReturnTheInputOneHopLateInBothSets)
{
    StftAnalysis* analysisRaw = nullptr;
    StftSynthesis* synthesisRaw = nullptr;
    stft_analysis_create(&analysisRaw, kN, kHop, 3);
    stft_synthesis_create(&synthesisRaw, kN, kHop, 2, 1);
    StftAnalysisPtr analysis(analysisRaw);
    StftSynthesisPtr synthesis(synthesisRaw);
    SpectrumSet spectra(3);
    const int blocks = 5;
    std::vector<std::vector<float>> input;
    for (int c = 0; c < 3; ++c) {
        // Seeds 20, 21 and 22 give each channel its own noise, so swapped channels would fail the
        // comparison.
        input.push_back(noise(kHop * blocks, 20u + static_cast<unsigned>(c)));
    }
    std::vector<std::vector<float>> output(3, std::vector<float>(kHop));
    float* outA[2] = {output[0].data(), output[1].data()};
    float* outB[1] = {output[2].data()};
    for (int b = 0; b < blocks; ++b) {
        for (int c = 0; c < 3; ++c) {
            // The inputs are pointers, so they are moved on for each block: block 2 starts at
            // sample 1024.
            analysis->inputs[static_cast<size_t>(c)] = input[static_cast<size_t>(c)].data() + b * kHop;
        }
        EXPECT_EQ(stft_analysis_process(analysis.get(), spectra.records.data(), 3, false, nullptr), kBins);
        // Records 0 and 1 form set A and record 2 forms set B, which is why the second pointer is
        // offset by 2 and its samples land in output[2].
        stft_synthesis_process(synthesis.get(), spectra.records.data(), outA, 2, spectra.records.data() + 2, outB, 1);
        for (int c = 0; c < 3; ++c) {
            for (int i = 0; i < kHop; ++i) {
                // The first block has no earlier hop to give back and comes out as zeros. After
                // that, block 3, sample 10 must equal input sample 2 * 512 + 10 = 1034.
                const float expected =
                    b == 0 ? 0.0f : input[static_cast<size_t>(c)][static_cast<size_t>((b - 1) * kHop + i)];
                ASSERT_NEAR(output[static_cast<size_t>(c)][static_cast<size_t>(i)], expected, 2e-6)
                    << "block " << b << " channel " << c << " sample " << i;
            }
        }
    }
}

TEST(Stft, ZeroGainOrSilentFlagZeroesSpectrumWhileHistoryAdvances)
{
    StftAnalysis* raw = nullptr;
    stft_analysis_create(&raw, kN, kHop, 2);
    StftAnalysisPtr analysis(raw);
    StftAnalysis* refRaw = nullptr;
    stft_analysis_create(&refRaw, kN, kHop, 2);
    // The reference runs in step without gains, so its history matches that of the analysis under
    // test.
    StftAnalysisPtr reference(refRaw);
    SpectrumSet spectra(2), expected(2);
    const std::vector<float> first = noise(kHop, 1), second = noise(kHop, 2);
    float gains[2] = {0.0f, 1.0f};

    for (int c = 0; c < 2; ++c) {
        analysis->inputs[static_cast<size_t>(c)] = first.data();
        reference->inputs[static_cast<size_t>(c)] = first.data();
    }
    stft_analysis_process(analysis.get(), spectra.records.data(), 2, false, gains);
    stft_analysis_process(reference.get(), expected.records.data(), 2, false, nullptr);
    for (int k = 0; k < kBins; ++k) {
        EXPECT_EQ(spectra.re[0][static_cast<size_t>(k)], 0.0f);
        EXPECT_EQ(spectra.im[0][static_cast<size_t>(k)], 0.0f);
    }
    // Exact equality: a gain of 1 must give the same bits as no gain array at all.
    EXPECT_EQ(spectra.re[1], expected.re[1]);

    // When the gain returns, the frame holds the real previous hop.
    for (int c = 0; c < 2; ++c) {
        analysis->inputs[static_cast<size_t>(c)] = second.data();
        reference->inputs[static_cast<size_t>(c)] = second.data();
    }
    gains[0] = 1.0f;
    stft_analysis_process(analysis.get(), spectra.records.data(), 2, false, gains);
    stft_analysis_process(reference.get(), expected.records.data(), 2, false, nullptr);
    EXPECT_EQ(spectra.re[0], expected.re[0]);
    EXPECT_EQ(spectra.im[0], expected.im[0]);

    // The silent flag zeroes every channel and keeps every history current.
    stft_analysis_process(analysis.get(), spectra.records.data(), 2, true, nullptr);
    // The reference still analyses this hop normally; skipping the call would leave its history
    // one block behind.
    stft_analysis_process(reference.get(), expected.records.data(), 2, false, nullptr);
    for (int c = 0; c < 2; ++c) {
        for (int k = 0; k < kBins; ++k) {
            EXPECT_EQ(spectra.re[static_cast<size_t>(c)][static_cast<size_t>(k)], 0.0f);
        }
    }
    stft_analysis_process(analysis.get(), spectra.records.data(), 2, false, nullptr);
    stft_analysis_process(reference.get(), expected.records.data(), 2, false, nullptr);
    EXPECT_EQ(spectra.re, expected.re);
    EXPECT_EQ(spectra.im, expected.im);
}

TEST(Stft, NanGainIsNotZeroSoTheChannelIsAnalysed)
{
    StftAnalysis* raw = nullptr;
    stft_analysis_create(&raw, kN, kHop, 1);
    StftAnalysisPtr analysis(raw);
    SpectrumSet spectra(1);
    const std::vector<float> input(kHop, 1.0f);
    analysis->inputs[0] = input.data();
    // NaN compares unequal to everything, zero included, so a test for equality with zero is false
    // for it.
    const float gain = NAN;
    stft_analysis_process(analysis.get(), spectra.records.data(), 1, false, &gain);
    EXPECT_GT(spectra.re[0][0], 1.0f);
}

TEST(Stft, SynthesisWithoutSetBAcceptsNullArrays)
{
    StftSynthesis* raw = nullptr;
    // Set B has no channels, so the process call below passes null for both of its arrays.
    stft_synthesis_create(&raw, kN, kHop, 1, 0);
    StftSynthesisPtr synthesis(raw);
    SpectrumSet spectra(1);
    std::fill(spectra.im[0].begin(), spectra.im[0].end(), 0.0f);
    // Filled with 5 so that a sample left unwritten fails the check against zero.
    std::vector<float> out(kHop, 5.0f);
    float* outputs[1] = {out.data()};
    stft_synthesis_process(synthesis.get(), spectra.records.data(), outputs, 1, nullptr, nullptr, 0);
    // A flat spectrum of 7s is an impulse of 7 N at sample 0, windowed to zero there.
    for (float v : out) {
        EXPECT_NEAR(v, 0.0f, 1e-5);
    }
    // Both free functions must accept null.
    stft_synthesis_free(nullptr);
    stft_analysis_free(nullptr);
}

} // namespace
