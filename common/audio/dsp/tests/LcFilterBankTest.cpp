/*
 * Checks the filter bank's window, delay, reconstruction and hybrid split of the low bins. Most
 * tests feed a bank hop by hop, since it carries history from one analysis call to the next, and
 * compare either the spectrum or the signal returned by roundTrip. With a hop of 128 and prototype
 * 0 the round trip takes nine hops, or 1152 samples, and the hybrid stage adds three more. One
 * test compares against an external numpy reference and is skipped when that is unavailable.
 */
#include "lowcomplexity/LcFilterBank.h"
#include "tables/LcTables.h"

#include "AudioReference.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

struct BankDeleter
{
    void operator()(lc_filterbank* bank) const { lc_filterbank_free(bank); }
};
using BankPtr = std::unique_ptr<lc_filterbank, BankDeleter>;

// Returns an empty pointer when the bank is refused. Tests that only analyse pass 0 outputs.
BankPtr makeBank(int hop, int inputs, int outputs, int prototype, int hybrid)
{
    lc_filterbank* bank = nullptr;
    lc_filterbank_create(&bank, hop, inputs, outputs, prototype, hybrid);
    return BankPtr(bank);
}

// One channel's spectrum with its own storage.
struct OwnedSpectrum
{
    explicit OwnedSpectrum(int bins)
        : re(static_cast<size_t>(bins), 0.0f)
        , im(static_cast<size_t>(bins), 0.0f)
    {
    }
    // The view points into this object's vectors, so it is valid only as long as they live and are
    // not resized.
    Spectrum view() { return Spectrum{re.data(), im.data()}; }
    std::vector<float> re, im;
};

// Runs a signal through analysis and synthesis of a one-channel bank, hop by hop.
std::vector<float> roundTrip(lc_filterbank* bank, const std::vector<float>& x)
{
    const int n = bank->hop;
    // n + 5 values are enough for both kinds of bank: a plain one has n + 1 bins, and the hybrid
    // one has four more because bins 1 to 4 are each split in two.
    OwnedSpectrum spectrum(n + 5);
    Spectrum view = spectrum.view();
    std::vector<float> y(x.size(), 0.0f);
    // Only whole hops are processed; a remainder at the end of x leaves zeros in y.
    for (size_t at = 0; at + static_cast<size_t>(n) <= x.size(); at += static_cast<size_t>(n)) {
        const float* in = x.data() + at;
        float* out = y.data() + at;
        lc_filterbank_analysis(bank, &in, &view);
        lc_filterbank_synthesis(bank, &view, &out);
    }
    return y;
}

class LcFilterBankHops : public ::testing::TestWithParam<int>
{
};

TEST_P(LcFilterBankHops, RefusesUnsupportedHopsAndBuildsTenHopWindows)
{
    const int hop = GetParam();
    BankPtr bank = makeBank(hop, 1, 1, 0, 0);
    const bool supported = hop == 32 || hop == 64 || hop == 128 || hop == 256 || hop == 512 || hop == 1024;
    ASSERT_EQ(bank != nullptr, supported);
    if (!supported) {
        return;
    }
    EXPECT_EQ(bank->windowLength, 10 * hop);
    // The transform spans two hops, so a hop of 128 gives order 8, that is 256 points.
    EXPECT_EQ(bank->transformOrder, static_cast<int>(std::lround(std::log2(2 * hop))));
    // Every (1024 / hop)-th prototype tap, reversed, times the normaliser's factor.
    const float* taps = dsp_table_lc_prototype(0);
    const int step = 1024 / hop;
    const float f = static_cast<float>(std::sqrt(1.0 / (2.0 * hop)) * 2.0 / std::sqrt(5.487604));
    // The window is stored reversed: i = 0 compares tap 0 with the last window sample. For a hop
    // of 128 the step is 8, so window sample 1279 - i belongs to tap 8 * i. Every seventh position
    // is checked.
    for (int i = 0; i < 10 * hop; i += 7) {
        EXPECT_FLOAT_EQ(bank->analysisWindow[static_cast<size_t>(10 * hop - 1 - i)], f * taps[i * step]) << i;
    }
}

// 100 is no power of two and 2048 is above the largest hop, so these two take the refusal branch.
INSTANTIATE_TEST_SUITE_P(Hops, LcFilterBankHops, ::testing::Values(32, 64, 100, 128, 1024, 2048));

// Delays are in samples at the test's hop of 128: 1152 is nine hops, 512 is four.
struct ImpulseCase
{
    int prototype;
    int offset; // position of the impulse within its hop
    int delay;
    float leakage; // largest other sample
};

class LcFilterBankImpulse : public ::testing::TestWithParam<ImpulseCase>
{
};

TEST_P(LcFilterBankImpulse, ReturnsAnImpulseAfterTheBanksDelay)
{
    const ImpulseCase c = GetParam();
    BankPtr bank = makeBank(128, 1, 1, c.prototype, 0);
    ASSERT_TRUE(bank);
    std::vector<float> x(128 * 40, 0.0f);
    // The impulse lies in the seventh hop. With offset 37 it is at 805 and has to return at 1957,
    // well inside the 5120 samples.
    const int at = 128 * 6 + c.offset;
    x[static_cast<size_t>(at)] = 1.0f;
    const std::vector<float> y = roundTrip(bank.get(), x);
    EXPECT_NEAR(y[static_cast<size_t>(at + c.delay)], 1.0f, 1e-4f);
    float other = 0.0f;
    // Everything except the delayed impulse counts as leakage, both before and after it.
    for (size_t i = 0; i < y.size(); ++i) {
        if (static_cast<int>(i) != at + c.delay) {
            other = std::max(other, std::fabs(y[i]));
        }
    }
    EXPECT_LT(other, c.leakage);
}

// The low-delay prototype is a plain design of ours with more leakage; its delay and gain are exact.
INSTANTIATE_TEST_SUITE_P(Prototypes, LcFilterBankImpulse,
                         ::testing::Values(ImpulseCase{0, 0, 1152, 4e-4f}, ImpulseCase{0, 37, 1152, 4e-4f},
                                           ImpulseCase{0, 127, 1152, 4e-4f}, ImpulseCase{1, 0, 512, 0.1f},
                                           ImpulseCase{1, 77, 512, 0.1f}));

TEST(LcFilterBank, FadesInOverTheFirstNineHops)
{
    BankPtr bank = makeBank(128, 1, 1, 0, 0);
    std::vector<float> x(128 * 30);
    for (size_t i = 0; i < x.size(); ++i) {
        x[i] = std::sin(0.05f * static_cast<float>(i));
    }
    const std::vector<float> y = roundTrip(bank.get(), x);
    // Nothing of the input has come through yet in the first nine hops (only the window's fade-in of
    // zeros), after them the delayed input.
    for (int i = 0; i < 9 * 128; ++i) {
        ASSERT_NEAR(y[static_cast<size_t>(i)], 0.0f, 2e-3f) << i;
    }
    for (size_t i = 12 * 128; i < y.size(); ++i) {
        ASSERT_NEAR(y[i], x[i - 1152], 1e-3f) << i;
    }
}

TEST(LcFilterBank, OneHopIsTheWindowedFoldTransformedByNumpy)
{
    std::string why;
    if (!audioReferenceAvailable(&why)) {
        GTEST_SKIP() << why;
    }
    const int n = 128;
    // The hybrid stage is off, so n + 1 bins are written and the spectrum needs no extra room.
    BankPtr bank = makeBank(n, 1, 0, 0, 0);
    OwnedSpectrum spectrum(n + 1);
    Spectrum view = spectrum.view();
    std::vector<float> x(10 * n);
    uint32_t state = 7;
    for (float& v : x) {
        state = state * 1664525u + 1013904223u;
        v = static_cast<float>(state >> 8) / 8388608.0f - 1.0f;
    }
    // Ten hops fill the ten-hop window exactly. Each call overwrites the spectrum, so the
    // comparison sees the last one, which covers all of x.
    for (int h = 0; h < 10; ++h) {
        const float* in = x.data() + h * n;
        lc_filterbank_analysis(bank.get(), &in, &view);
    }
    // The reference takes the hop size, then the window, then the samples. It returns n + 1 real
    // parts followed by n + 1 imaginary parts.
    std::vector<double> input{static_cast<double>(n)};
    input.insert(input.end(), bank->analysisWindow.begin(), bank->analysisWindow.end());
    input.insert(input.end(), x.begin(), x.end());
    const AudioReferenceResult reference = runAudioReference("lc_fold", input);
    ASSERT_TRUE(reference.ok) << reference.error;
    ASSERT_EQ(reference.values.size(), static_cast<size_t>(2 * (n + 1)));
    for (int k = 0; k <= n; ++k) {
        EXPECT_NEAR(spectrum.re[static_cast<size_t>(k)], reference.values[static_cast<size_t>(k)], 1e-5) << k;
        EXPECT_NEAR(spectrum.im[static_cast<size_t>(k)], reference.values[static_cast<size_t>(n + 1 + k)], 1e-5) << k;
    }
}

// Sub-band energy of a cosine at a fraction of a bin, per hybrid bin, after the history has filled.
std::vector<double> hybridEnergies(double bins)
{
    const int n = 128;
    BankPtr bank = makeBank(n, 1, 0, 0, 1);
    OwnedSpectrum spectrum(n + 5);
    Spectrum view = spectrum.view();
    std::vector<double> energy(static_cast<size_t>(n + 5), 0.0);
    std::vector<float> hop(static_cast<size_t>(n));
    for (int h = 0; h < 60; ++h) {
        for (int i = 0; i < n; ++i) {
            // h * n + i is the running sample index, which keeps the cosine's phase continuous
            // across hops. A value of 0.75 bins means 0.75 / 256 cycles per sample.
            hop[static_cast<size_t>(i)] = static_cast<float>(std::cos(2.0 * M_PI * bins / (2.0 * n) * (h * n + i)));
        }
        const float* in = hop.data();
        lc_filterbank_analysis(bank.get(), &in, &view);
        // The first 30 hops only fill the histories; the energy is summed over hops 30 to 59.
        if (h >= 30) {
            for (int k = 0; k < n + 5; ++k) {
                energy[static_cast<size_t>(k)] +=
                    spectrum.re[static_cast<size_t>(k)] * spectrum.re[static_cast<size_t>(k)] +
                    spectrum.im[static_cast<size_t>(k)] * spectrum.im[static_cast<size_t>(k)];
            }
        }
    }
    return energy;
}

TEST(LcFilterBankHybrid, SplitsTheLowBinsIntoHalves)
{
    // Bin 0 stays whole, and bin b from 1 to 4 becomes the pair 2b - 1 (lower half) and 2b (upper
    // half). So 2.25 lies in the upper half of bin 2, index 4, and 3.75 in the lower half of bin
    // 4, index 7. The partner of an odd index is the next one, that of an even index the one
    // before.
    for (const auto& [bins, expected] : {std::pair<double, int>{0.75, 1}, {1.25, 2}, {2.25, 4}, {3.75, 7}}) {
        const std::vector<double> energy = hybridEnergies(bins);
        const auto largest = std::max_element(energy.begin(), energy.end()) - energy.begin();
        EXPECT_EQ(largest, expected) << bins;
        // Its other half is well below it.
        const int partner = expected % 2 == 1 ? expected + 1 : expected - 1;
        EXPECT_LT(energy[static_cast<size_t>(partner)], energy[static_cast<size_t>(expected)] * 0.1) << bins;
    }
}

TEST(LcFilterBankHybrid, MergeReturnsTheUnsplitSpectraOfThreeHopsEarlier)
{
    const int n = 128;
    // Both banks get the same input. The plain one supplies the expected spectra, and the split
    // one has its low bins divided and put together again.
    BankPtr plain = makeBank(n, 1, 0, 0, 0);
    BankPtr split = makeBank(n, 1, 1, 0, 1);
    std::vector<OwnedSpectrum> history;
    OwnedSpectrum a(n + 5), b(n + 5);
    Spectrum va = a.view(), vb = b.view();
    std::vector<float> hop(static_cast<size_t>(n));
    uint32_t state = 3;
    for (int h = 0; h < 20; ++h) {
        for (float& v : hop) {
            state = state * 1664525u + 1013904223u;
            v = static_cast<float>(state >> 8) / 8388608.0f - 1.0f;
        }
        const float* in = hop.data();
        lc_filterbank_analysis(plain.get(), &in, &va);
        // Stores a deep copy, because the next analysis overwrites a through va.
        history.push_back(a);
        lc_filterbank_analysis(split.get(), &in, &vb);
        // Merges in place, so b then holds ordinary bins that can be compared index by index with
        // the plain spectrum.
        lc_hybrid_merge(split->hybrid, &vb, 1);
        // The first three hops have no earlier spectrum to compare with. From then on hop h must
        // equal the plain bank's hop h - 3.
        if (h >= 3) {
            const OwnedSpectrum& earlier = history[static_cast<size_t>(h - 3)];
            for (int k = 0; k <= n; ++k) {
                // The +-q terms cancel in float arithmetic up to the rounding of one addition.
                ASSERT_NEAR(b.re[static_cast<size_t>(k)], earlier.re[static_cast<size_t>(k)],
                            1e-6f * (1.0f + std::fabs(earlier.re[static_cast<size_t>(k)])))
                    << h << " " << k;
                ASSERT_NEAR(b.im[static_cast<size_t>(k)], earlier.im[static_cast<size_t>(k)],
                            1e-6f * (1.0f + std::fabs(earlier.im[static_cast<size_t>(k)])))
                    << h << " " << k;
            }
        }
    }
}

TEST(LcFilterBankHybrid, RoundTripAddsThreeHops)
{
    BankPtr bank = makeBank(128, 1, 1, 0, 1);
    std::vector<float> x(128 * 40, 0.0f);
    x[128 * 5 + 11] = 1.0f;
    // roundTrip hands the split spectrum straight to synthesis, without a call to lc_hybrid_merge.
    // The impulse at 651 returns at 651 + 1152 + 384 = 2187, where 384 is the three extra hops.
    const std::vector<float> y = roundTrip(bank.get(), x);
    EXPECT_NEAR(y[128 * 5 + 11 + 1152 + 384], 1.0f, 1e-4f);
}

} // namespace
