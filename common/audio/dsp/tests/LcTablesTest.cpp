/*
 * Checks the constant tables of the low-complexity renderer: two filterbank prototypes, the band
 * HRTFs and the stored reverberation burst. The tables are read through accessor functions and
 * tested for symmetry, range and single known values. Two checks go further: numpy measures the
 * response of the symmetric prototype, and the burst is generated again and compared sample by
 * sample. The tests share no state and can run in any order.
 */
#include "tables/LcTables.h"
#include "lowcomplexity/LcBandConstants.h"
#include "lowcomplexity/LcBurst.h"

#include "AudioReference.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr int kTaps = 10240;

TEST(LcPrototypes, SymmetricPrototypeIsSymmetricWithUnitPeakAtTheCentre)
{
    const float* p = dsp_table_lc_prototype(0);
    ASSERT_NE(p, nullptr);
    // Prototypes exist for the indices 0 and 1, and an index beyond them must give null.
    EXPECT_EQ(dsp_table_lc_prototype(2), nullptr);
    for (int n = 0; n < kTaps; ++n) {
        // The mirror axis lies between taps 5119 and 5120, so these two are equal within the
        // tolerance and the peak is two taps wide.
        ASSERT_NEAR(p[n], p[kTaps - 1 - n], 1e-7f) << n;
    }
    EXPECT_FLOAT_EQ(p[5120], 1.0f);
    EXPECT_FLOAT_EQ(*std::max_element(p, p + kTaps), 1.0f);
}

TEST(LcPrototypes, LowDelayPrototypePeaksAtTap2784)
{
    const float* p = dsp_table_lc_prototype(1);
    ASSERT_NE(p, nullptr);
    // max_element returns the first of equal maxima, and the pointer difference turns it into a
    // tap number.
    EXPECT_EQ(std::max_element(p, p + kTaps) - p, 2784);
    EXPECT_NEAR(p[2784], 1.0f, 1e-6f);
}

struct TellingTap
{
    int prototype;
    int tap;
    float value;
    float tolerance; // 0.01, wider where our design departs (listed in the generator's notes)
};

class LcPrototypeTaps : public ::testing::TestWithParam<TellingTap>
{
};

TEST_P(LcPrototypeTaps, MatchesTheTellingTap)
{
    const TellingTap t = GetParam();
    EXPECT_NEAR(dsp_table_lc_prototype(t.prototype)[t.tap], t.value, t.tolerance);
}

// Ten taps of each prototype, 1024 apart. The widest tolerance, 0.13 at tap 5120 of prototype 1,
// admits values from about -0.259 to 0.001.
INSTANTIATE_TEST_SUITE_P(
    EveryThousandTwentyFourth, LcPrototypeTaps,
    ::testing::Values(TellingTap{0, 0, 0.0f, 0.01f}, TellingTap{0, 1024, 0.003069f, 0.01f},
                      TellingTap{0, 2048, -0.015546f, 0.01f}, TellingTap{0, 3072, -0.082406f, 0.01f},
                      TellingTap{0, 4096, 0.423032f, 0.01f}, TellingTap{0, 5120, 1.0f, 0.01f},
                      TellingTap{0, 6144, 0.423032f, 0.01f}, TellingTap{0, 7168, -0.082406f, 0.01f},
                      TellingTap{0, 8192, -0.015546f, 0.01f}, TellingTap{0, 9216, 0.003069f, 0.01f},
                      TellingTap{1, 0, -0.000846f, 0.01f}, TellingTap{1, 1024, 0.002353f, 0.025f},
                      TellingTap{1, 2048, 0.611659f, 0.01f}, TellingTap{1, 3072, 0.932632f, 0.015f},
                      TellingTap{1, 4096, 0.078302f, 0.01f}, TellingTap{1, 5120, -0.128884f, 0.13f},
                      TellingTap{1, 6144, 0.007348f, 0.01f}, TellingTap{1, 7168, 0.007117f, 0.01f},
                      TellingTap{1, 8192, 0.000772f, 0.01f}, TellingTap{1, 9216, -0.000771f, 0.01f}));

TEST(LcPrototypes, SymmetricResponseMeasuredByNumpy)
{
    std::string why;
    if (!audioReferenceAvailable(&why)) {
        GTEST_SKIP() << why;
    }
    const float* p = dsp_table_lc_prototype(0);
    // The request is one flat list: the number of taps, the taps, then the number of offsets and
    // the three offsets in bins. The answer holds one level in dB per offset and a fourth value
    // for the range beyond.
    std::vector<double> input{static_cast<double>(kTaps)};
    input.insert(input.end(), p, p + kTaps);
    input.insert(input.end(), {3.0, 0.5, 0.75, 1.0});
    const AudioReferenceResult r = runAudioReference("lc_response", input);
    ASSERT_TRUE(r.ok) << r.error;
    // Must stop the test on a mismatch, since the values are indexed right after.
    ASSERT_EQ(r.values.size(), 4u);
    EXPECT_NEAR(r.values[0], -3.0, 1.0);  // half a bin: neighbouring bins cross over at half power
    EXPECT_NEAR(r.values[1], -13.0, 1.0); // 0.75 bin
    // Our erfc design reaches -36.8 dB at one bin (the original -42 dB) ...
    EXPECT_NEAR(r.values[2], -36.8, 1.0);
    // ... and stays below -72 dB from 1.25 bins on.
    EXPECT_LT(r.values[3], -72.0);
}

TEST(LcBandHrtfTable, HoldsMagnitudesAndAnInterauralDelayThatVanishesOnTheMedianPlane)
{
    const float* t = dsp_table_lc_band_hrtf();
    // The table is ordered by plane, then 90 columns of 4 degrees, then 37 rows. Planes 0 to 23
    // hold magnitudes and plane 24 the delay. For example, (24, 22, 18) is entry (24 * 90 + 22) *
    // 37 + 18 = 80752.
    auto at = [t](int plane, int column, int row) { return t[(plane * 90 + column) * 37 + row]; };
    for (int plane = 0; plane < 24; ++plane) {
        for (int column = 0; column < 90; ++column) {
            for (int row = 0; row < 37; ++row) {
                ASSERT_GT(at(plane, column, row), 0.0f);
                ASSERT_LT(at(plane, column, row), 3.0f);
            }
        }
    }
    // Columns 0 and 45 are front and back, and rows 0 and 36 are the ends of the elevation range.
    // Both ears are equally far from these directions, so the delay is exactly zero.
    EXPECT_EQ(at(24, 0, 18), 0.0f);
    EXPECT_EQ(at(24, 45, 18), 0.0f);
    EXPECT_EQ(at(24, 22, 0), 0.0f);
    EXPECT_EQ(at(24, 22, 36), 0.0f);
    EXPECT_LT(at(24, 22, 18), -0.6f); // 88 degrees: the left ear hears it first
    // Column 68 = 90 - 22 is the mirror image of column 22, so the delay changes its sign and
    // keeps its size.
    EXPECT_FLOAT_EQ(at(24, 68, 18), -at(24, 22, 18));
    // The near ear gains at high frequencies, the far ear is shadowed.
    EXPECT_GT(at(23, 22, 18), 1.5f * at(23, 68, 18));
    // In the lowest plane the head hardly shadows the sound, so even a source at the side has a
    // gain close to 1.
    EXPECT_NEAR(at(0, 22, 18), 1.0f, 0.05f);
}

TEST(LcBurst, RandomSignsAreMersenneTwisterDrawsSeededWithSeedPlus12345)
{
    std::vector<float> a(1000), b(1000), c(1000);
    random_signs(a.data(), 1000, 0);
    random_signs(b.data(), 1000, 0);
    random_signs(c.data(), 1000, 1);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    // Seed 1 plus 12345. The C++ standard fixes the output sequence of mt19937, so the comparison
    // holds on any platform.
    std::mt19937 engine(12346);
    for (int i = 0; i < 1000; ++i) {
        // Maps a 32-bit draw to 0 up to just under 1. The comparison is strict, so a draw of
        // exactly 2147483648 gives u = 0.5 and the sign -1.
        const double u = static_cast<double>(engine()) / 4294967296.0;
        ASSERT_EQ(c[static_cast<size_t>(i)], u > 0.5 ? 1.0f : -1.0f) << i;
    }
}

TEST(LcBurst, StoredBurstIsTheGeneratedOneAtTheRenderersParameters)
{
    float times[kLcCriticalBands];
    for (int b = 0; b < kLcCriticalBands; ++b) {
        // The stored burst belongs to halved reverberation times. A different factor here would no
        // longer reproduce it.
        times[b] = kLcReverbTimesFull[b] * 0.5f;
    }
    const auto generated = lc_reverb_burst(48000, kLcCriticalBands, kLcCriticalBandHz, times, kLcDiffuseEq, 2);
    ASSERT_EQ(generated.size(), 2u);
    for (int c = 0; c < 2; ++c) {
        const float* stored = dsp_table_lc_burst(c);
        ASSERT_NE(stored, nullptr);
        for (int n = 0; n < kLcBurstLength; ++n) {
            // Compared for equality, without tolerance: a change to the generator or to its
            // constants calls for a newly stored table.
            ASSERT_EQ(stored[n], generated[static_cast<size_t>(c)][static_cast<size_t>(n)]) << c << " " << n;
        }
    }
    EXPECT_EQ(dsp_table_lc_burst(2), nullptr);
}

TEST(LcBurst, DecaysSegmentBySegmentAndStartsNearFullScale)
{
    const float expected[2][8] = {{0.318f, 0.082f, 0.037f, 0.019f, 0.011f, 0.0063f, 0.0032f, 0.0018f},
                                  {0.333f, 0.082f, 0.039f, 0.023f, 0.0099f, 0.0059f, 0.0034f, 0.0017f}};
    for (int c = 0; c < 2; ++c) {
        const float* burst = dsp_table_lc_burst(c);
        for (int s = 0; s < 8; ++s) {
            double energy = 0.0;
            // Eight segments of 2048 samples, so 16384 samples of each channel are read.
            for (int n = s * 2048; n < (s + 1) * 2048; ++n) {
                energy += static_cast<double>(burst[n]) * burst[n];
            }
            // The tolerance is 3 percent of the expected level, so the quiet last segments are
            // tested as strictly as the first: 0.318 may be off by 0.0095, 0.0018 by 0.00005.
            EXPECT_NEAR(std::sqrt(energy / 2048.0), expected[c][s], expected[c][s] * 0.03) << c << " " << s;
        }
    }
    const float* b0 = dsp_table_lc_burst(0);
    // An RMS value says nothing about signs or order, so the first four samples are pinned one by
    // one.
    EXPECT_NEAR(b0[0], 1.09473f, 1e-5f);
    EXPECT_NEAR(b0[1], 1.29973f, 1e-5f);
    EXPECT_NEAR(b0[2], -1.21901f, 1e-5f);
    EXPECT_NEAR(b0[3], -1.23536f, 1e-5f);
}

} // namespace
