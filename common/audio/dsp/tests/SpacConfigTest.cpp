/*
 * Checks the tables that a SPAC configuration is built with, namely band layout, lag phases and
 * array geometry, and the buffers that go with it. Creating a configuration leaves its microphone
 * panner null; spac_config_compute_directions builds it in a second step, and it outlives
 * spac_config_free. Most tests go through makeConfig, which returns an empty pointer when the
 * counts are refused.
 */
#include "spac/SpacConfig.h"
#include "spac/SpacBuffers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

SpacConfigPtr makeConfig(int mics, int kind, int sampleRate = 48000, int bands = 32, int speakers = 36)
{
    // Starts non-null so that an empty result proves the create call wrote null, which the tests
    // of refused counts depend on.
    spac_config* raw = reinterpret_cast<spac_config*>(0x1);
    spac_config_create(&raw, bands, mics, speakers, 20, 1024, kind, sampleRate);
    return SpacConfigPtr(raw);
}

// Last bin of every band at 48 kHz and 1024 points, from the band layout's table of bins.
const int32_t kLastBins[32] = {1,  2,  3,  4,  5,  7,   9,   11,  13,  16,  19,  22,  26,  31,  36,  42,
                               49, 56, 65, 75, 87, 100, 115, 133, 152, 175, 201, 231, 264, 303, 347, 512};

TEST(SpacConfig, BandBinsAndMidFrequenciesFollowTheBandLayout)
{
    SpacConfigPtr config = makeConfig(8, 0);
    ASSERT_TRUE(config);
    ASSERT_EQ(config->band_last_bin.size(), 32u);
    for (int b = 0; b < 32; ++b) {
        EXPECT_EQ(config->band_last_bin[static_cast<size_t>(b)], kLastBins[b]) << b;
    }
    EXPECT_EQ(config->band_centre_hz[0], 47.0f);
    EXPECT_EQ(config->band_centre_hz[31], 23953.0f);
    EXPECT_EQ(config->band_mid_hz[0], 0.0f);
    EXPECT_EQ(config->band_mid_hz[1], 93.5f);
    // The mean of two band edges, 20156 Hz. At 46.875 Hz per bin they lie half a bin above bins
    // 347 and 512, the last bins of bands 30 and 31.
    EXPECT_EQ(config->band_mid_hz[31], (16289.0f + 24023.0f) * 0.5f);
    EXPECT_EQ(config->first_pair_band, 5);
    EXPECT_EQ(config->lag_count, 20);
    EXPECT_EQ(config->speaker_count, 36);
    // Stays null until spac_config_compute_directions has run, so a lookup before that has no
    // panner to use.
    EXPECT_EQ(config->mic_panner, nullptr);
}

TEST(SpacConfig, BandsNeverReachPastTheNyquistBin)
{
    SpacConfigPtr config = makeConfig(8, 1, 44100);
    ASSERT_TRUE(config);
    for (int32_t last : config->band_last_bin) {
        EXPECT_LE(last, 512);
    }
    // At 44.1 kHz the top edge of 24023 Hz would come to bin 557, beyond the 513 bins of a
    // 1024-point transform, so the last band is held at 512.
    EXPECT_EQ(config->band_last_bin[31], 512);
    EXPECT_EQ(config->band_last_bin[0], 1); // 70 / 44100 x 1024 = 1.6
}

TEST(SpacConfig, LagTablesHoldThePhaseOfEachLag)
{
    SpacConfigPtr config = makeConfig(8, 1);
    ASSERT_TRUE(config);
    ASSERT_EQ(config->lag_cos.size(), 20u);
    for (int k = 0; k <= 512; ++k) {
        // Entry 4 is lag zero, whose phase is 0 at every bin, so exact equality holds here.
        EXPECT_EQ(config->lag_cos[4][static_cast<size_t>(k)], 1.0f);
        EXPECT_EQ(config->lag_sin[4][static_cast<size_t>(k)], 0.0f);
    }
    for (int j : {0, 5, 19}) {
        for (int k : {1, 100, 512}) {
            // Entries 0, 5 and 19 are lags of -4, 1 and 15 samples. One sample of lag at bin 512
            // gives a phase of pi, so the cosine is -1 there.
            const double phase = (j - 4) * 2.0 * M_PI / 1024.0 * k;
            EXPECT_NEAR(config->lag_cos[static_cast<size_t>(j)][static_cast<size_t>(k)], std::cos(phase), 2e-5);
            EXPECT_NEAR(config->lag_sin[static_cast<size_t>(j)][static_cast<size_t>(k)], std::sin(phase), 2e-5);
        }
    }
}

TEST(SpacConfig, KindsDifferInGeometryOrderAndLowBandOffsetOnly)
{
    SpacConfigPtr rings = makeConfig(8, 0);
    SpacConfigPtr cube = makeConfig(8, 1);
    SpacConfigPtr other = makeConfig(8, 5);
    ASSERT_TRUE(rings && cube && other);
    EXPECT_EQ(rings->mic_order, (std::vector<int32_t>{5, 1, 4, 0, 7, 3, 6, 2}));
    EXPECT_EQ(cube->mic_order, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_FLOAT_EQ(rings->low_band_azimuth_offset, -3.1415927f / 4.0f);
    EXPECT_EQ(cube->low_band_azimuth_offset, 0.0f);
    // An unknown kind such as 5 falls back to the cube's geometry and order but keeps its own
    // number in array_kind.
    EXPECT_EQ(other->mic_x, cube->mic_x);
    EXPECT_EQ(other->mic_order, cube->mic_order);
    EXPECT_EQ(other->array_kind, 5);
    EXPECT_EQ(rings->mic_index, cube->mic_order);
    EXPECT_EQ(rings->band_last_bin, cube->band_last_bin);
    float az[8], el[8];
    spac_config_mic_directions(rings.get(), az, el);
    // Microphones 0 to 3 form the lower ring and 4 to 7 the upper one. The cube below has the same
    // elevations with each azimuth 45 degrees further on; 35.26 degrees is atan(1 / sqrt(2)), the
    // elevation of a cube's corner seen from its centre.
    const float ringAz[8] = {0, 90, 180, -90, 0, 90, 180, -90};
    for (int i = 0; i < 8; ++i) {
        EXPECT_NEAR(az[i], ringAz[i], 1e-4) << i;
        EXPECT_NEAR(el[i], i < 4 ? -35.26f : 35.26f, 0.01f) << i;
    }
    spac_config_mic_directions(cube.get(), az, el);
    const float cubeAz[8] = {45, 135, -135, -45, 45, 135, -135, -45};
    for (int i = 0; i < 8; ++i) {
        EXPECT_NEAR(az[i], cubeAz[i], 1e-4) << i;
        EXPECT_NEAR(el[i], i < 4 ? -35.26f : 35.26f, 0.01f) << i;
    }
}

TEST(SpacConfig, RefusesCountsBeyondItsTables)
{
    EXPECT_FALSE(makeConfig(9, 0));
    EXPECT_FALSE(makeConfig(0, 0));
    EXPECT_FALSE(makeConfig(8, 0, 48000, 33));
    EXPECT_FALSE(makeConfig(8, 0, 0));
    // Zero loudspeakers is a valid count, unlike zero microphones or a zero sample rate.
    EXPECT_TRUE(makeConfig(8, 0, 48000, 32, 0));
}

TEST(SpacConfig, BuildsTheMicrophonePannerForEightAndForTwoMicrophones)
{
    for (int mics : {8, 2}) {
        SpacConfigPtr config = makeConfig(mics, 1);
        ASSERT_TRUE(config);
        EXPECT_EQ(spac_config_compute_directions(config.get()), 0) << mics;
        ASSERT_NE(config->mic_panner, nullptr);
        EXPECT_EQ(config->mic_panner->twoMember, mics == 2 ? 1 : 0);
        float g[3];
        int32_t m[3];
        direction_panner_lookup(config->mic_panner, 45.0f, 35.0f, g, m);
        // With eight microphones the cube's number 4, at 45 and 35.26 degrees, is nearest. With
        // two, number 0 wins because it shares the azimuth of 45 degrees while number 1 sits at
        // 135.
        EXPECT_EQ(m[0], mics == 2 ? 0 : 4) << mics;
        // A repeated build replaces the panner.
        EXPECT_EQ(spac_config_compute_directions(config.get()), 0);
    }
    EXPECT_EQ(spac_config_compute_directions(nullptr), -1);
}

TEST(SpacConfig, FreeingTheConfigurationKeepsThePanner)
{
    spac_config* config = nullptr;
    spac_config_create(&config, 32, 8, 36, 20, 1024, 0, 48000);
    ASSERT_EQ(spac_config_compute_directions(config), 0);
    // Has to be read before the free, since the configuration is gone afterwards. The panner then
    // belongs to the caller, who releases it with direction_panner_free.
    direction_panner* panner = config->mic_panner;
    spac_config_free(config);
    float g[3];
    int32_t m[3];
    direction_panner_lookup(panner, 180.0f, -35.0f, g, m);
    // Microphone 2 of the rings sits at 180 and -35.26 degrees, so the right answer shows that the
    // panner's data survived.
    EXPECT_EQ(m[0], 2);
    direction_panner_free(panner);
    spac_config_free(nullptr);
    spac_config_free_panner(nullptr);
}

TEST(SpacConfig, StoresLoudspeakerDirectionsInRadiansInsideTheLayout)
{
    SpacConfigPtr config = makeConfig(8, 0, 48000, 32, 5);
    ASSERT_TRUE(config);
    spac_ls_layout_set_speaker(config.get(), 1, -30.0f, 10.0f);
    // Five loudspeakers have the indexes 0 to 4, so 5 and -1 are just outside at either end. The
    // size check below shows that neither makes the layout grow.
    spac_ls_layout_set_speaker(config.get(), 5, 90.0f, 0.0f);
    spac_ls_layout_set_speaker(config.get(), -1, 90.0f, 0.0f);
    EXPECT_FLOAT_EQ(config->speaker_azimuth[1], -30.0f / 180.0f * 3.1415927f);
    EXPECT_FLOAT_EQ(config->speaker_elevation[1], 10.0f / 180.0f * 3.1415927f);
    EXPECT_EQ(config->speaker_azimuth.size(), 5u);
}

TEST(SpacBuffers, StartWithHalfWeightsAndSilentEars)
{
    spac_buffers* raw = nullptr;
    spac_buffers_create(&raw, 8, 36, 1024, 512, 6, 32);
    SpacBuffersPtr buffers(raw);
    ASSERT_EQ(buffers->input_spectra.size(), 8u);
    ASSERT_EQ(buffers->output_spectra.size(), 36u);
    ASSERT_EQ(buffers->diffuse_spectra.size(), 6u);
    EXPECT_EQ(buffers->diffuse_signals.size(), 6u);
    EXPECT_EQ(buffers->output_signals[35].size(), 512u);
    // Real and imaginary parts share one allocation, with the imaginary half starting 1024 / 2 + 1
    // = 513 values after the real one.
    EXPECT_EQ(buffers->input_spectra[7].im - buffers->input_spectra[7].re, 513);
    // The old and new weights start at 0.5 each and so add up to 1 in every band.
    EXPECT_EQ(buffers->new_gain_weight, std::vector<float>(32, 0.5f));
    EXPECT_EQ(buffers->old_gain_weight, std::vector<float>(32, 0.5f));
    EXPECT_EQ(buffers->left, std::vector<float>(512, 0.0f));
    EXPECT_EQ(buffers->listener_yaw, 0.0f);
    EXPECT_EQ(buffers->band_count, 32);
    spac_buffers_free(nullptr);
}

} // namespace
