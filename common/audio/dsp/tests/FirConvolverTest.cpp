/*
 * Tests the block convolver, which filters each channel in the frequency domain and adds the
 * result to the output its target index selects. The owner writes filter spectra straight into the
 * convolver and then calls process once per block, with the tail of earlier blocks carried inside
 * it. Two target indices and a flag per channel control a crossfade between outputs. The tests
 * cover long responses, adding to existing output, both ends of a crossfade and the initial
 * targets.
 */
#include "core/FirConvolver.h"
#include "core/FftPlan.h"

#include "AudioReference.h"
#include "AudioTestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <vector>

namespace {

constexpr int kBlock = 512;
constexpr int kN = 4096;
constexpr int kBins = kN / 2 + 1;

FirConvolverPtr makeConvolver(int channels, bool layout)
{
    FirConvolver* raw = nullptr;
    // The arguments run block length, transform length, channel count, layout flag; each test here
    // shares the first two.
    fir_convolver_create(&raw, kBlock, kN, channels, layout);
    return FirConvolverPtr(raw);
}

// The filter spectrum of an impulse response, as the owner loads it: the unscaled transform.
void loadFilter(FirConvolver* convolver, int channel, const std::vector<float>& response)
{
    fft_plan* raw = nullptr;
    fft_create(&raw, kN, 1);
    FftPlanPtr plan(raw);
    std::vector<float> padded(kN, 0.0f);
    // The response may hold at most kN samples, since it is copied without a length check into the
    // zero-padded buffer.
    std::copy(response.begin(), response.end(), padded.begin());
    // The filter is stored without the factor 1 / kN. A spectrum of ones therefore means gain one,
    // as the unit-filter tests rely on, and the convolver itself has to undo the transform's
    // scaling.
    fft_forward(plan.get(), padded.data(), convolver->filters[static_cast<size_t>(channel)].re,
                convolver->filters[static_cast<size_t>(channel)].im);
}

TEST(FirConvolver, LongestExactResponseMatchesNumpyConvolutionOverEightBlocks)
{
    std::string why;
    if (!audioReferenceAvailable(&why)) {
        GTEST_SKIP() << why;
    }
    // With n-point blocks, n - block + 1 is the longest response whose output does not wrap around
    // into the new block; one more tap would corrupt the first sample.
    const int taps = kN - kBlock + 1; // 3585
    FirConvolverPtr convolver = makeConvolver(1, false);
    std::vector<float> response = noise(taps, 30);
    for (int i = 0; i < taps; ++i) {
        // The decay keeps the late taps small but not negligible: the last one is still scaled by
        // about 0.05, so an error in the tail would show.
        response[static_cast<size_t>(i)] *= std::exp(-i / 1200.0f);
    }
    loadFilter(convolver.get(), 0, response);
    const int blocks = 8;
    std::vector<float> input = noise(kBlock, 31);
    input.resize(kBlock * blocks, 0.0f); // one block of signal, then its tail over seven blocks
    std::vector<float> output(kBlock * blocks, 0.0f);
    // The convolver is kept across the calls because the later seven blocks are silent, and their
    // output can only come from the remembered first one.
    for (int b = 0; b < blocks; ++b) {
        float* outputs[1] = {output.data() + b * kBlock};
        const float* inputs[1] = {input.data() + b * kBlock};
        fir_convolver_process(convolver.get(), outputs, inputs);
    }
    // The request is the signal length, the signal, the number of taps and the taps; only the
    // non-silent first block is sent.
    std::vector<double> request{static_cast<double>(kBlock)};
    request.insert(request.end(), input.begin(), input.begin() + kBlock);
    request.push_back(taps);
    request.insert(request.end(), response.begin(), response.end());
    const AudioReferenceResult reference = runAudioReference("convolve", request);
    ASSERT_TRUE(reference.ok) << reference.error;
    ASSERT_EQ(reference.values.size(), static_cast<size_t>(kBlock + taps - 1)); // 4096 = 8 blocks
    for (size_t i = 0; i < reference.values.size(); ++i) {
        ASSERT_NEAR(output[i], reference.values[i], 2e-4) << "sample " << i;
    }
}

TEST(FirConvolver, UnitFilterAddsTheChannelIntoItsTarget)
{
    FirConvolverPtr convolver = makeConvolver(2, false);
    for (int c = 0; c < 2; ++c) {
        // Just the real parts are set to one, so the test relies on the imaginary parts being zero
        // after creation.
        std::fill(convolver->filters[static_cast<size_t>(c)].re, convolver->filters[static_cast<size_t>(c)].re + kBins,
                  1.0f);
    }
    const std::vector<float> in0 = noise(kBlock, 1), in1 = noise(kBlock, 2);
    // The outputs start at different non-zero levels to show that the convolver adds to them and
    // does not overwrite. The caller must therefore clear a buffer it wants fresh.
    std::vector<float> out0(kBlock, 0.25f), out1(kBlock, -0.5f);
    float* outputs[2] = {out0.data(), out1.data()};
    const float* inputs[2] = {in0.data(), in1.data()};
    fir_convolver_process(convolver.get(), outputs, inputs);
    for (int i = 0; i < kBlock; ++i) {
        EXPECT_NEAR(out0[static_cast<size_t>(i)], 0.25f + in0[static_cast<size_t>(i)], 1e-5);
        EXPECT_NEAR(out1[static_cast<size_t>(i)], -0.5f + in1[static_cast<size_t>(i)], 1e-5);
    }
}

TEST(FirConvolver, CrossfadeWithEqualTargetsKeepsGainOne)
{
    FirConvolverPtr convolver = makeConvolver(1, false);
    std::fill(convolver->filters[0].re, convolver->filters[0].re + kBins, 1.0f);
    // Both targets of the channel are output 0, so the fading-out and fading-in parts land in the
    // same buffer and must sum to the unfaded signal.
    convolver->crossfade[0] = 1;
    const std::vector<float> in = noise(kBlock, 3);
    std::vector<float> out(kBlock, 0.0f);
    float* outputs[1] = {out.data()};
    const float* inputs[1] = {in.data()};
    fir_convolver_process(convolver.get(), outputs, inputs);
    for (int i = 0; i < kBlock; ++i) {
        EXPECT_NEAR(out[static_cast<size_t>(i)], in[static_cast<size_t>(i)], 1e-5);
    }
    EXPECT_EQ(convolver->crossfade[0], 1) << "the owner clears the flag, not the convolver";
}

TEST(FirConvolver, CrossfadeMovesTheChannelFromTheOldTargetToTheNew)
{
    FirConvolverPtr convolver = makeConvolver(1, false);
    std::fill(convolver->filters[0].re, convolver->filters[0].re + kBins, 1.0f);
    // targetA is where the channel goes and targetB where it comes from. Targets index the output
    // array, which is why one channel needs two output pointers here.
    convolver->targetA[0] = 1;
    convolver->targetB[0] = 0;
    convolver->crossfade[0] = 1;
    // A constant input of one makes each output sample equal to the fade gain at that position.
    const std::vector<float> in(kBlock, 1.0f);
    std::vector<float> oldTarget(kBlock, 0.0f), newTarget(kBlock, 0.0f);
    float* outputs[2] = {oldTarget.data(), newTarget.data()};
    const float* inputs[1] = {in.data()};
    fir_convolver_process(convolver.get(), outputs, inputs);
    EXPECT_NEAR(oldTarget.front(), 1.0f, 1e-5);
    EXPECT_NEAR(newTarget.front(), 0.0f, 1e-5);
    EXPECT_NEAR(oldTarget.back(), 0.0f, 1e-4);
    EXPECT_NEAR(newTarget.back(), 1.0f, 1e-4);
    for (int i = 0; i < kBlock; ++i) {
        // The two gains sum to one at each sample, so the fade preserves amplitude, not power.
        EXPECT_NEAR(oldTarget[static_cast<size_t>(i)] + newTarget[static_cast<size_t>(i)], 1.0f, 1e-5);
    }
}

// One convolver setup with the output index expected for each channel before anyone changes the
// targets.
struct TargetCase
{
    int channels;
    bool layout;
    std::vector<int> targets;
};

void PrintTo(const TargetCase& c, std::ostream* os)
{
    *os << c.channels << " channels, layout flag " << c.layout;
}

class FirConvolverTargets : public ::testing::TestWithParam<TargetCase>
{
};

TEST_P(FirConvolverTargets, StartAtTheirInitialTargets)
{
    const TargetCase& c = GetParam();
    FirConvolverPtr convolver = makeConvolver(c.channels, c.layout);
    // A wrong size must stop the test here, as the loop below indexes the convolver's arrays by
    // the expected list.
    ASSERT_EQ(convolver->targetA.size(), c.targets.size());
    for (size_t i = 0; i < c.targets.size(); ++i) {
        EXPECT_EQ(convolver->targetA[i], c.targets[i]);
        EXPECT_EQ(convolver->targetB[i], c.targets[i]);
        EXPECT_EQ(convolver->crossfade[i], 0);
    }
}

// With the layout flag set, 12 and 8 channels start at special outputs, for instance channel 0 of
// 12 at output 4. Without the flag, or with 3 channels, each channel starts at the output of its
// own number.
INSTANTIATE_TEST_SUITE_P(Layouts, FirConvolverTargets,
                         ::testing::Values(TargetCase{12, true, {4, 7, 10, 13, 15, 17, 19, 21, 23, 24, 27, 30}},
                                           TargetCase{8, true, {10, 8, 5, 3, 32, 30, 27, 25}},
                                           TargetCase{8, false, {0, 1, 2, 3, 4, 5, 6, 7}},
                                           TargetCase{3, true, {0, 1, 2}}));

} // namespace
