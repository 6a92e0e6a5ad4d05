/*
 * Checks the reverberator from its creation rules to its sound. createReverb supplies the band
 * tables and leaves block size and pre-delay to the test; the tests then read derived fields such
 * as partitions and feedback, or process blocks and examine the output. The signal is delayed,
 * recirculated in a comb of 16384 samples and convolved with a burst per output channel. Because
 * the comb's output can be read after each block, the convolution can be checked separately
 * against numpy.
 */
#include "lowcomplexity/LcReverb.h"
#include "lowcomplexity/LcBandConstants.h"
#include "tables/LcTables.h"

#include "AudioReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

struct ReverbDeleter
{
    void operator()(lc_reverb* reverb) const { lc_reverb_free(reverb); }
};
using ReverbPtr = std::unique_ptr<lc_reverb, ReverbDeleter>;

// The binaural renderer's parameters.
struct RendererBands
{
    // Halves each of the full reverberation times; the feedback test depends on these shortened
    // values.
    RendererBands()
    {
        for (int b = 0; b < kLcCriticalBands; ++b) {
            times[b] = kLcReverbTimesFull[b] * 0.5f;
        }
    }
    float times[kLcCriticalBands];
};

// Returns the creation's result code and leaves ownership of *out to the caller. The bands are
// static, so the times are computed once and outlive the call. The final 1 selects the stored
// burst, 0 the generated one.
int createReverb(lc_reverb** out, int blockSize, float preDelayMs = kLcBinauralPreDelayMs)
{
    static const RendererBands bands;
    return lc_reverb_create(out, 48000, kLcCriticalBands, kLcCriticalBandHz, bands.times, kLcDiffuseEq, 1, 2, blockSize,
                            preDelayMs, 1);
}

struct BlockSizeCase
{
    int blockSize;
    bool accepted;
    int result; // when refused
};

class LcReverbBlockSizes : public ::testing::TestWithParam<BlockSizeCase>
{
};

TEST_P(LcReverbBlockSizes, AcceptsPowersOfTwoFrom128To4096Only)
{
    const BlockSizeCase c = GetParam();
    // The pointer holds its own address, a non-null value that no created reverb can have. If a
    // refused call wrote anything to out, even null, the comparison below would notice.
    lc_reverb* untouched = reinterpret_cast<lc_reverb*>(&untouched);
    lc_reverb* out = untouched;
    const int result = createReverb(&out, c.blockSize);
    // Takes ownership only when a reverb is expected, as the marker value must never reach
    // lc_reverb_free.
    ReverbPtr owner(c.accepted ? out : nullptr);
    if (c.accepted) {
        EXPECT_EQ(result, 0);
        ASSERT_NE(out, nullptr);
        // The partitions together span 16384 samples: 128 of them at a block size of 128, 32 at
        // 512 and 4 at 4096.
        EXPECT_EQ(out->partitions, 16384 / c.blockSize);
    } else {
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(out, untouched); // nothing written
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, LcReverbBlockSizes,
                         ::testing::Values(BlockSizeCase{64, false, -1}, BlockSizeCase{128, true, 0},
                                           BlockSizeCase{512, true, 0}, BlockSizeCase{4096, true, 0},
                                           BlockSizeCase{384, false, 1}, BlockSizeCase{8000, false, 1},
                                           BlockSizeCase{8192, false, 6}));

TEST(LcReverb, PreDelayIsLimitedToOneSecondAndAtLeastOneSample)
{
    // At 48 samples per millisecond, 40 ms are 1920 samples. 2000 ms would be 96000 and is cut to
    // 48000, and 0 ms is raised to one sample.
    for (const auto& [ms, length] : {std::pair<float, int>{2000.0f, 48000}, {0.0f, 1}, {40.0f, 1920}}) {
        lc_reverb* raw = nullptr;
        ASSERT_EQ(createReverb(&raw, 512, ms), 0);
        ReverbPtr reverb(raw);
        EXPECT_EQ(reverb->preDelayLength, length) << ms;
    }
}

TEST(LcReverb, FeedbackLosesTheDelaysShareOfSixtyDecibels)
{
    lc_reverb* raw = nullptr;
    ASSERT_EQ(createReverb(&raw, 512), 0);
    ReverbPtr reverb(raw);
    // Sixty decibels are a factor of 10^-3, here lost over 30000 samples, or 0.625 s. One pass
    // through the comb takes 16384 of them, which leaves 10^-1.6384, about 0.0230.
    EXPECT_NEAR(reverb->feedback[0], std::pow(10.0f, -3.0f * 16384.0f / 30000.0f), 1e-6f);
    EXPECT_NEAR(reverb->feedback[0], 0.0230f, 5e-5f);
    EXPECT_EQ(reverb->partitionBins[0], 512);
    // Later partitions keep fewer bins: 116 of 512 in partition 8 and 36 in the last one, 31.
    EXPECT_EQ(reverb->partitionBins[8], 512 * 29 / 128);
    EXPECT_EQ(reverb->partitionBins[31], 512 * 9 / 128);
}

// Sends a one in the very first sample and zeros after it. The outputs are written straight into
// the long vectors, block b at b * n, so index i is the time since the impulse.
std::vector<std::vector<float>> runImpulse(lc_reverb* reverb, int blocks, std::vector<float>* comb = nullptr)
{
    const int n = reverb->blockSize;
    std::vector<std::vector<float>> out(2, std::vector<float>(static_cast<size_t>(n * blocks)));
    std::vector<float> in(static_cast<size_t>(n), 0.0f);
    for (int b = 0; b < blocks; ++b) {
        in[0] = b == 0 ? 1.0f : 0.0f;
        const float* inputs[1] = {in.data()};
        float* outputs[2] = {out[0].data() + b * n, out[1].data() + b * n};
        lc_reverb_process(reverb, inputs, outputs);
        if (comb) {
            comb->insert(comb->end(), reverb->combOut.begin(), reverb->combOut.begin() + n);
        }
    }
    return out;
}

TEST(LcReverb, ImpulseStartsAfterPreDelayAndBankThenTheLowBandRecirculates)
{
    lc_reverb* raw = nullptr;
    ASSERT_EQ(createReverb(&raw, 512), 0);
    ReverbPtr reverb(raw);
    const int onset = 1919 + 1152;
    const int period = 16384;
    // The last sample needed is 3071 + 4 * 16384 - 1 = 68606. The division gives 133, and the
    // added block makes 134 blocks or 68608 samples, just enough.
    const auto out = runImpulse(reverb.get(), (onset + 4 * period) / 512 + 1);
    for (int c = 0; c < 2; ++c) {
        float peak = 0.0f;
        for (float v : out[static_cast<size_t>(c)]) {
            peak = std::max(peak, std::fabs(v));
        }
        int first = 0;
        // The search ends at the peak at the latest, since the peak is not below one hundredth of
        // itself.
        while (std::fabs(out[static_cast<size_t>(c)][static_cast<size_t>(first)]) < 0.01f * peak) {
            ++first;
        }
        EXPECT_EQ(first, onset) << c;
        // Beyond the burst only the low bins go on, each period quieter by about their feedback.
        double rms[4] = {};
        // Period 0 holds the burst with its full bandwidth, so its ratio to period 1 says little
        // about the feedback and is not checked. The later ratios must stay below 0.0235, just
        // above the 0.0230 of the strongest feedback.
        for (int m = 0; m < 4; ++m) {
            double e = 0.0;
            for (int i = onset + m * period; i < onset + (m + 1) * period; ++i) {
                e += static_cast<double>(out[static_cast<size_t>(c)][static_cast<size_t>(i)]) *
                     out[static_cast<size_t>(c)][static_cast<size_t>(i)];
            }
            rms[m] = std::sqrt(e / period);
        }
        EXPECT_GT(rms[3], 0.0);
        EXPECT_GT(rms[2] / rms[1], 0.005) << c;
        EXPECT_LT(rms[2] / rms[1], 0.0235) << c;
        EXPECT_GT(rms[3] / rms[2], 0.015) << c; // bin 0 (feedback 0.0230) outlasts its neighbours
        EXPECT_LT(rms[3] / rms[2], 0.0235) << c;
    }
}

TEST(LcReverb, ConvolutionMatchesNumpyWhileOnlyFullBandPartitionsAreInvolved)
{
    std::string why;
    if (!audioReferenceAvailable(&why)) {
        GTEST_SKIP() << why;
    }
    lc_reverb* raw = nullptr;
    ASSERT_EQ(createReverb(&raw, 512, 0.0f), 0);
    ReverbPtr reverb(raw);
    // Partition 8 keeps only some of its bins, so from there on the result would no longer equal a
    // plain convolution. Eight blocks end before it contributes.
    const int n = 512, blocks = 8; // 4096 samples: partitions 0 ... 7 carry every bin
    std::vector<float> comb, in(n);
    std::vector<std::vector<float>> out(2, std::vector<float>(static_cast<size_t>(n * blocks)));
    uint32_t state = 5;
    for (int b = 0; b < blocks; ++b) {
        for (float& v : in) {
            state = state * 1664525u + 1013904223u;
            v = static_cast<float>(state >> 8) / 8388608.0f - 1.0f;
        }
        const float* inputs[1] = {in.data()};
        float* outputs[2] = {out[0].data() + b * n, out[1].data() + b * n};
        lc_reverb_process(reverb.get(), inputs, outputs);
        // Recording the comb's output takes pre-delay and feedback out of the comparison: whatever
        // the comb delivered is the input of the reference convolution.
        comb.insert(comb.end(), reverb->combOut.begin(), reverb->combOut.begin() + n);
    }
    for (int c = 0; c < 2; ++c) {
        // The reference takes each sequence preceded by its length: first the comb signal, then
        // the 4096 burst samples of channel c.
        std::vector<double> input{static_cast<double>(comb.size())};
        input.insert(input.end(), comb.begin(), comb.end());
        input.push_back(4096.0);
        input.insert(input.end(), dsp_table_lc_burst(c), dsp_table_lc_burst(c) + 4096);
        const AudioReferenceResult r = runAudioReference("convolve", input);
        ASSERT_TRUE(r.ok) << r.error;
        double peak = 0.0;
        for (int i = 0; i < n * blocks; ++i) {
            peak = std::max(peak, std::fabs(r.values[static_cast<size_t>(i)]));
        }
        // Rules out a silent reference, which a silent output would match. The tolerance below is
        // relative to this peak.
        ASSERT_GT(peak, 0.0);
        for (int i = 0; i < n * blocks; ++i) {
            ASSERT_NEAR(out[static_cast<size_t>(c)][static_cast<size_t>(i)], r.values[static_cast<size_t>(i)],
                        1e-5 * peak)
                << c << " " << i;
        }
    }
}

TEST(LcReverb, GeneratedBurstGivesTheSameOutputAsTheStoredOne)
{
    static const RendererBands bands;
    lc_reverb *stored = nullptr, *generated = nullptr;
    // Called directly because createReverb fixes the last argument, the only one in which the two
    // reverbs differ.
    ASSERT_EQ(lc_reverb_create(&stored, 48000, kLcCriticalBands, kLcCriticalBandHz, bands.times, kLcDiffuseEq, 1, 2,
                               512, 40.0f, 1),
              0);
    ASSERT_EQ(lc_reverb_create(&generated, 48000, kLcCriticalBands, kLcCriticalBandHz, bands.times, kLcDiffuseEq, 1, 2,
                               512, 40.0f, 0),
              0);
    ReverbPtr a(stored), b(generated);
    const auto outA = runImpulse(a.get(), 10);
    const auto outB = runImpulse(b.get(), 10);
    // Compared without tolerance. The 5120 samples reach beyond the pre-delay of 1920 and the
    // bank's 1152, so part of the burst is included and not just the silence before it.
    EXPECT_EQ(outA, outB);
}

} // namespace
