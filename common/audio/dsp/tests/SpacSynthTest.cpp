/*
 * Checks how microphone spectra are split into a direct part, panned to the outputs, and a diffuse
 * part, of which onsets are moved to target loudspeakers. Helpers build a config, a synth, a
 * direction table and buffers with matching sizes, and process() passes them through one block.
 * Running gains and the onset detector's state live in the synth, so tests repeat blocks to settle
 * them or make a new synth to start afresh. Loudspeaker synths need spac_ls_set_layout before they
 * are processed, while headphone ones load their panning gains on creation. The last tests check
 * the mapping that assigns diffuse channels to loudspeakers and microphones.
 */
#include "spac/SpacSynth.h"
#include "core/DirectionTable.h"
#include "core/FirConvolver.h"
#include "spac/SpacBuffers.h"
#include "spac/SpacConfig.h"
#include "tables/DspTables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <ostream>
#include <random>
#include <vector>

namespace {

constexpr float kPi = 3.1415927f;

// A failed create leaves the pointer null and skips the directions, so callers can test the
// result. The microphone and speaker counts must agree with those given to makeSynth and
// makeBuffers.
SpacConfigPtr makeConfig(int kind, int mics = 8, int speakers = 36)
{
    spac_config* raw = nullptr;
    spac_config_create(&raw, 32, mics, speakers, 20, 1024, kind, 48000);
    SpacConfigPtr config(raw);
    if (config) {
        spac_config_compute_directions(config.get());
    }
    return config;
}

// Only a headphone synth gets the panning tables here. A loudspeaker synth keeps them empty and is
// given a VBAP table by spac_ls_set_layout instead.
SpacSynthPtr makeSynth(int outputs, int diffuse, int binaural, int kind = 1, int mics = 8)
{
    spac_synth* raw = nullptr;
    spac_synth_create(&raw, outputs, diffuse, mics, 32, 15, 513, 1, binaural, kind);
    SpacSynthPtr synth(raw);
    if (synth && binaural) {
        dsp_tables_load_spac_panning_gains(synth.get());
    }
    return synth;
}

// The same direction, in degrees, and the same ratio go into all 32 bands. The final copy fills
// the rotated angles, which stands for a head that has not turned.
DirectionTablePtr makeDirections(float azimuthDeg, float elevationDeg, float ratio)
{
    direction_table* raw = nullptr;
    direction_table_create(&raw, 32);
    for (int b = 0; b < 32; ++b) {
        direction_table_set(raw, b, azimuthDeg, elevationDeg, 1.0f);
        raw->directness[static_cast<size_t>(b)] = ratio;
    }
    direction_table_copy_unrotated(raw, 32);
    return DirectionTablePtr(raw);
}

SpacBuffersPtr makeBuffers(int mics, int outputs, int diffuse)
{
    spac_buffers* raw = nullptr;
    spac_buffers_create(&raw, mics, outputs, 1024, 512, diffuse, 32);
    return SpacBuffersPtr(raw);
}

// Random spectra for the microphones, each the first one delayed by its whole number of samples.
void delayedSpectra(spac_buffers* buffers, const std::vector<int>& delays, unsigned seed)
{
    std::mt19937 random(seed);
    std::normal_distribution<float> normal;
    std::vector<std::complex<double>> x(513);
    for (auto& v : x) {
        v = {normal(random), normal(random)};
    }
    for (size_t i = 0; i < delays.size(); ++i) {
        for (int k = 0; k < 513; ++k) {
            // A delay of d samples in a 1024-point transform turns bin k by -2 pi k d / 1024. With
            // d = 2, bin 256 turns by half a circle and changes sign; with d = 0 the spectrum
            // stays as drawn.
            const std::complex<double> s =
                x[static_cast<size_t>(k)] * std::polar(1.0, -2.0 * M_PI * k * delays[i] / 1024.0);
            buffers->input_spectra[i].re[k] = static_cast<float>(s.real());
            buffers->input_spectra[i].im[k] = static_cast<float>(s.imag());
        }
    }
}

// The gain weights are passed as spac_buffers_create left them, since no test here writes them.
// The expected running gains below rest on both being 0.5. Targets holds one output index per
// diffuse channel.
void process(spac_synth* synth, const direction_table* d, const spac_config* config, spac_buffers* b,
             const std::vector<int32_t>& targets)
{
    spac_synth_process(synth, d, config, b->input_spectra.data(), b->new_gain_weight.data(), b->old_gain_weight.data(),
                       b->output_spectra.data(), b->diffuse_spectra.data(), targets.data());
}

// The lookup names the three microphones around the direction and their gains. Once the second is
// advanced by 3 samples and the third by 7, all three equal the first, so an aligned band holds
// (g0 + g1 + g2) times its spectrum. The other bands keep the plain weighted sum.
TEST(SpacSynth, AlignsTheMicrophoneTriangleExceptInTheLowestFiveBandsAndTheLast)
{
    SpacConfigPtr config = makeConfig(1);
    ASSERT_TRUE(config && config->mic_panner);
    DirectionTablePtr d = makeDirections(30.0f, 10.0f, 0.9f);
    float g[3];
    int32_t m[3];
    direction_panner_lookup(config->mic_panner, 30.0f, 10.0f, g, m);
    std::vector<int> delays(8, 2);
    delays[static_cast<size_t>(m[0])] = 0;
    delays[static_cast<size_t>(m[1])] = 3;
    delays[static_cast<size_t>(m[2])] = 7;
    for (int b = 0; b < 32; ++b) {
        // The lag entries carry an offset of 4, so delays of 3 and 7 samples are stored as 7 and
        // 11.
        d->lagAB[static_cast<size_t>(b)] = 3 + 4;
        d->lagAC[static_cast<size_t>(b)] = 7 + 4;
    }
    SpacBuffersPtr buffers = makeBuffers(8, 36, 8);
    delayedSpectra(buffers.get(), delays, 1);
    SpacSynthPtr synth = makeSynth(36, 8, 1);
    process(synth.get(), d.get(), config.get(), buffers.get(), std::vector<int32_t>(8, 0));
    const Spectrum* s = buffers->input_spectra.data();
    int first = 0;
    for (int band = 0; band < 32; ++band) {
        const int last = config->band_last_bin[static_cast<size_t>(band)];
        const bool aligned = band >= 5 && band < 31;
        for (int k = first; k <= last; ++k) {
            std::complex<float> expected;
            if (aligned) {
                expected = (g[0] + g[1] + g[2]) * std::complex<float>(s[m[0]].re[k], s[m[0]].im[k]);
            } else {
                for (int i = 0; i < 3; ++i) {
                    expected += g[i] * std::complex<float>(s[m[i]].re[k], s[m[i]].im[k]);
                }
            }
            EXPECT_NEAR(synth->direct_re[static_cast<size_t>(k)], expected.real(), 1e-4f) << "band " << band;
            EXPECT_NEAR(synth->direct_im[static_cast<size_t>(k)], expected.imag(), 1e-4f) << "band " << band;
        }
        // The last bin is inclusive, so the next band begins one above it.
        first = last + 1;
    }
}

// A new synth for each ratio keeps the running gains of ratio 1 out of the ratio 0 pass. The
// buffers are shared, so the exact zeros also show that process replaces old output and does not
// add to it. Absolute values are summed so that opposite signs cannot cancel to zero.
TEST(SpacSynth, RatioOneLeavesNoDiffusePartAndRatioZeroNoDirectPart)
{
    SpacConfigPtr config = makeConfig(0);
    SpacBuffersPtr buffers = makeBuffers(8, 36, 8);
    delayedSpectra(buffers.get(), {0, 1, 2, 3, 4, 5, 6, 7}, 2);
    for (float ratio : {1.0f, 0.0f}) {
        SpacSynthPtr synth = makeSynth(36, 8, 1, 0);
        DirectionTablePtr d = makeDirections(-40.0f, 20.0f, ratio);
        // A steady input: after a few blocks the onset detector moves nothing.
        for (int block = 0; block < 6; ++block) {
            process(synth.get(), d.get(), config.get(), buffers.get(), {3, 8, 10, 12, 25, 27, 29, 31});
        }
        double direct = 0.0, diffuse = 0.0;
        for (int j = 0; j < 36; ++j) {
            for (int k = 0; k < 513; ++k) {
                direct += std::fabs(buffers->output_spectra[static_cast<size_t>(j)].re[k]);
            }
        }
        for (int h = 0; h < 8; ++h) {
            for (int k = 0; k < 513; ++k) {
                diffuse += std::fabs(buffers->diffuse_spectra[static_cast<size_t>(h)].im[k]);
            }
        }
        if (ratio == 1.0f) {
            EXPECT_EQ(diffuse, 0.0);
            EXPECT_GT(direct, 1.0);
        } else {
            EXPECT_EQ(direct, 0.0);
            EXPECT_GT(diffuse, 1.0);
        }
    }
}

// Angles are in radians, and index is the expected position in a table stored row by row, row *
// 180 + column.
struct IndexCase
{
    const char* what;
    float azimuth, elevation;
    int index;
};

void PrintTo(const IndexCase& c, std::ostream* os)
{
    *os << c.what;
}

class SpacSynthDirectionIndex : public ::testing::TestWithParam<IndexCase>
{
};

TEST_P(SpacSynthDirectionIndex, RoundsToTheNearestCell)
{
    EXPECT_EQ(spac_synth_direction_index(GetParam().azimuth, GetParam().elevation), GetParam().index);
}

// Rows are 5 degrees of elevation counted from -90, columns 2 degrees of azimuth. An elevation of
// 12.4 gives 102.4 / 5 = 20.48, so row 20; an azimuth of -90 counts as 270 and gives column 135.
// Just below 0 the rounded column would be 180, which must become 0 or it would land in the next
// row. Unusable angles give 0, which is also the valid cell at row 0, column 0.
INSTANTIATE_TEST_SUITE_P(
    Grid, SpacSynthDirectionIndex,
    ::testing::Values(IndexCase{"-0.0001 rad is column 0", -0.0001f, 0.0f, 18 * 180},
                      IndexCase{"-90 degrees is row 0", 0.0f, -kPi / 2, 0},
                      IndexCase{"+90 degrees is row 36", 0.0f, kPi / 2, 36 * 180},
                      IndexCase{"90 degrees is column 45", kPi / 2, 0.0f, 18 * 180 + 45},
                      IndexCase{"-90 degrees is column 135", -kPi / 2, 0.0f, 18 * 180 + 135},
                      IndexCase{"3 degrees rounds to column 2", 3.1f * kPi / 180, 0.0f, 18 * 180 + 2},
                      IndexCase{"12.4 degrees up rounds to row 20", 0.0f, 12.4f * kPi / 180, 20 * 180},
                      IndexCase{"elevation beyond the table", 0.0f, 2.0f, 0}, IndexCase{"not a number", NAN, 0.0f, 0},
                      IndexCase{"far beyond a turn", 1e9f, 0.0f, 0}));

// With both weights 0.5 and gains that start at zero, the first block reaches 0.5 of the table
// value and the second 0.5 + 0.5 * 0.5 = 0.75. The output gains are normalised afterwards, so
// their level is the same in both passes.
TEST(SpacSynth, HalfWeightsMoveTheRunningGainsHalfWayAndTheNormKeepsTheLevel)
{
    SpacConfigPtr config = makeConfig(1);
    SpacBuffersPtr buffers = makeBuffers(8, 36, 8);
    delayedSpectra(buffers.get(), std::vector<int>(8, 0), 3);
    SpacSynthPtr synth = makeSynth(36, 8, 1);
    DirectionTablePtr d = makeDirections(50.0f, -20.0f, 0.5f);
    const int index = spac_synth_direction_index(d->rotatedAzimuth[0], d->rotatedElevation[0]);
    for (float expectedShare : {0.5f, 0.75f}) {
        process(synth.get(), d.get(), config.get(), buffers.get(), std::vector<int32_t>(8, 0));
        for (int band : {0, 14, 20}) {
            double sum = 0.0, squares = 0.0;
            for (int j = 0; j < 36; ++j) {
                const float table = synth->vs_gain_tables[static_cast<size_t>(j)][static_cast<size_t>(index)];
                EXPECT_FLOAT_EQ(synth->smoothed_gains[static_cast<size_t>(band)][static_cast<size_t>(j)],
                                expectedShare * table);
                // The index order is reversed here: output_gains is speaker first, then band,
                // while smoothed_gains is band first.
                const double o = synth->output_gains[static_cast<size_t>(j)][static_cast<size_t>(band)];
                sum += o;
                squares += o * o;
            }
            if (band == 0) {
                EXPECT_NEAR(sum, 1.0, 0.02); // p = 1.0045: close to the sum of the gains
            } else {
                EXPECT_NEAR(squares, 1.0, band == 14 ? 0.05 : 1e-4); // p near 2 by band 14
            }
        }
    }
}

// Parallel lists in degrees; the position in the lists is the loudspeaker index.
struct Layout
{
    std::vector<float> azimuths, elevations;
};

SpacConfigPtr layoutConfig(const Layout& layout, int kind = 1, int mics = 8)
{
    SpacConfigPtr config = makeConfig(kind, mics, static_cast<int>(layout.azimuths.size()));
    for (size_t i = 0; i < layout.azimuths.size(); ++i) {
        spac_ls_layout_set_speaker(config.get(), static_cast<int>(i), layout.azimuths[i], layout.elevations[i]);
    }
    return config;
}

const Layout kFive = {{30, -30, 0, 110, -110}, {0, 0, 0, 0, 0}};

// A single loudspeaker and a lone pair both give return value 1 and leave the table null, so the
// result has to be checked before processing.
TEST(SpacSynth, LayoutsWithoutAVbapTableAreRefused)
{
    for (const Layout& bad : {Layout{{0}, {0}}, Layout{{-30, 30}, {0, 0}}}) {
        SpacConfigPtr config = layoutConfig(bad);
        SpacSynthPtr synth = makeSynth(static_cast<int>(bad.azimuths.size()), 1, 0);
        EXPECT_EQ(spac_ls_set_layout(synth.get(), config.get()), 1);
        EXPECT_EQ(synth->vbap_table, nullptr);
    }
    SpacConfigPtr config = layoutConfig(kFive);
    SpacSynthPtr synth = makeSynth(5, 5, 0);
    EXPECT_EQ(spac_ls_set_layout(synth.get(), config.get()), 0);
    EXPECT_NE(synth->vbap_table, nullptr);
    EXPECT_EQ(synth->horizontal_layout, 1);
    // The limit of 0.8 is the largest share an onset split may leave in the diffuse channel, which
    // the fifth tested further down depends on.
    EXPECT_EQ(synth->transient_gain, 4.0f);
    EXPECT_EQ(synth->transient_limit, 0.8f);
    EXPECT_TRUE(synth->vs_gain_tables.empty());
}

// The source is at 40 degrees elevation. Five loudspeakers at height 0 must use the gains for
// elevation 0, while the layout with two raised ones must use those for 40. The factor 0.5 is the
// first block's share of the running gain.
TEST(SpacSynth, AHorizontalLayoutPansAtElevationZero)
{
    const Layout raised = {{30, -30, 110, -110, 0, 45, -45}, {0, 0, 0, 0, 0, 30, 30}};
    for (const Layout& layout : {kFive, raised}) {
        const int n = static_cast<int>(layout.azimuths.size());
        SpacConfigPtr config = layoutConfig(layout);
        SpacSynthPtr synth = makeSynth(n, 5, 0);
        ASSERT_EQ(spac_ls_set_layout(synth.get(), config.get()), 0);
        SpacBuffersPtr buffers = makeBuffers(8, n, 5);
        delayedSpectra(buffers.get(), std::vector<int>(8, 0), 4);
        DirectionTablePtr d = makeDirections(20.0f, 40.0f, 0.8f);
        process(synth.get(), d.get(), config.get(), buffers.get(), {0, 1, 2, 3, 4});
        std::vector<float> flat(static_cast<size_t>(n)), up(static_cast<size_t>(n));
        vbap_table_gains(synth->vbap_table, 20.0f, 0.0f, flat.data());
        vbap_table_gains(synth->vbap_table, 20.0f, 40.0f, up.data());
        const std::vector<float>& expected = synth->horizontal_layout ? flat : up;
        EXPECT_EQ(synth->horizontal_layout, n == 5 ? 1 : 0);
        for (int j = 0; j < n; ++j) {
            EXPECT_FLOAT_EQ(synth->smoothed_gains[7][static_cast<size_t>(j)], 0.5f * expected[static_cast<size_t>(j)]);
        }
        // If the two gain sets were equal, the comparison above could not tell which elevation was
        // used.
        if (n == 7) {
            EXPECT_NE(flat, up);
        }
    }
}

// Ratio 0 leaves only what the onset detector moves in the outputs.
TEST(SpacSynth, HeadphoneOnsetsMoveToTheTargetOnlyAboveSixteenTimesTheMean)
{
    SpacConfigPtr config = makeConfig(1);
    SpacBuffersPtr buffers = makeBuffers(8, 36, 8);
    delayedSpectra(buffers.get(), std::vector<int>(8, 1), 5);
    SpacSynthPtr synth = makeSynth(36, 8, 1);
    DirectionTablePtr d = makeDirections(0.0f, 0.0f, 0.0f);
    const std::vector<int32_t> targets = {3, 8, 10, 12, 25, 27, 29, 31};
    for (int block = 0; block < 6; ++block) {
        process(synth.get(), d.get(), config.get(), buffers.get(), targets);
    }
    // The steady input must have settled to exactly zero in the outputs, so whatever appears there
    // after the next block was moved by the onset.
    for (int j = 0; j < 36; ++j) {
        for (int k = 0; k < 513; ++k) {
            ASSERT_EQ(buffers->output_spectra[static_cast<size_t>(j)].re[k], 0.0f);
        }
    }
    // An onset 30 times the amplitude in bin 100 of microphone 2, which feeds diffuse channel 2.
    const int k = 100; // the last bin of band 21
    buffers->input_spectra[2].re[k] *= 30.0f;
    buffers->input_spectra[2].im[k] *= 30.0f;
    process(synth.get(), d.get(), config.get(), buffers.get(), targets);
    // This is the whole diffuse signal of the bin, with the power shared over eight channels and
    // the equaliser of band 21 applied. The kept and moved parts must add up to it, so the
    // detector redistributes the signal without loss.
    const float gain = std::sqrt(1.0f / 8.0f) * synth->diffuse_eq[21];
    const std::complex<float> x(gain * buffers->input_spectra[2].re[k], gain * buffers->input_spectra[2].im[k]);
    const std::complex<float> kept(buffers->diffuse_spectra[2].re[k], buffers->diffuse_spectra[2].im[k]);
    const std::complex<float> moved(buffers->output_spectra[10].re[k], buffers->output_spectra[10].im[k]);
    EXPECT_NEAR(std::abs(kept + moved - x), 0.0f, 1e-4f * std::abs(x));
    EXPECT_GT(std::abs(moved), 0.5f * std::abs(x));
    // The decision is made per bin and per channel: the next bin stays at zero, and so does output
    // 3, the target of channel 0. Channel 2 moves to targets[2], which is 10.
    EXPECT_EQ(buffers->output_spectra[10].re[k + 1], 0.0f);
    EXPECT_EQ(buffers->output_spectra[3].re[k], 0.0f);
}

// The ratio of 0 removes the direct part, and the five targets are distinct, so an output holds
// the moved share of exactly one channel. At least 0.2 must move and at most 0.8 stay from the
// first block on, with a tolerance of 0.1 percent for rounding.
TEST(SpacSynth, LoudspeakerOnsetDetectorAlwaysMovesAFifth)
{
    SpacConfigPtr config = layoutConfig(kFive);
    SpacSynthPtr synth = makeSynth(5, 5, 0);
    ASSERT_EQ(spac_ls_set_layout(synth.get(), config.get()), 0);
    SpacBuffersPtr buffers = makeBuffers(8, 5, 5);
    delayedSpectra(buffers.get(), std::vector<int>(8, 0), 6);
    DirectionTablePtr d = makeDirections(0.0f, 0.0f, 0.0f);
    const std::vector<int32_t> targets = {4, 3, 2, 1, 0};
    for (int block = 0; block < 8; ++block) {
        process(synth.get(), d.get(), config.get(), buffers.get(), targets);
        for (int h = 0; h < 5; ++h) {
            for (int k = 1; k < 512; k += 37) {
                const std::complex<float> kept(buffers->diffuse_spectra[static_cast<size_t>(h)].re[k],
                                               buffers->diffuse_spectra[static_cast<size_t>(h)].im[k]);
                const Spectrum& out = buffers->output_spectra[static_cast<size_t>(targets[static_cast<size_t>(h)])];
                const std::complex<float> moved(out.re[k], out.im[k]);
                EXPECT_GE(std::abs(moved), 0.2f * std::abs(kept + moved) * 0.999f) << block << " " << h << " " << k;
                EXPECT_LE(std::abs(kept), 0.8f * std::abs(kept + moved) * 1.001f);
            }
        }
    }
}

FirConvolverPtr makeConvolver(int channels)
{
    FirConvolver* raw = nullptr;
    fir_convolver_create(&raw, 512, 4096, channels, false);
    return FirConvolverPtr(raw);
}

// One setup call writes both sides of the mapping: the loudspeaker of a channel into the
// convolver's targetA and its microphone into the synth's diffuse_mic. Microphones may stay unused
// but may not be shared.
TEST(SpacLsMapping, NumbersDiffuseChannelsByAscendingLoudspeaker)
{
    SpacConfigPtr config = layoutConfig(kFive);
    SpacSynthPtr synth = makeSynth(5, 5, 0);
    FirConvolverPtr convolver = makeConvolver(5);
    spac_ls_mapping_setup(config.get(), convolver.get(), synth.get());
    EXPECT_EQ(convolver->targetA, (std::vector<int32_t>{0, 1, 2, 3, 4}));
    float az[8], el[8];
    spac_config_mic_directions(config.get(), az, el);
    std::vector<int> used(8, 0);
    for (int k = 0; k < 5; ++k) {
        const int mic = synth->diffuse_mic[static_cast<size_t>(k)];
        ASSERT_GE(mic, 0);
        ASSERT_LT(mic, 8);
        used[static_cast<size_t>(mic)]++;
        // Folds the difference onto the shorter way round: 170 and -110 differ by 280, which
        // becomes 80.
        float gap = std::fabs(az[mic] - kFive.azimuths[static_cast<size_t>(k)]);
        gap = std::min(gap, 360.0f - gap);
        EXPECT_LT(gap, 70.0f) << "channel " << k;
    }
    for (int u : used) {
        EXPECT_LE(u, 1);
    }
}

// With four channels only four of the seven loudspeakers are fed. Ascending numbering gives
// channel 3 loudspeaker 6, while 1, 2 and 4 get no channel.
TEST(SpacLsMapping, FewerChannelsThanLoudspeakersAndMicrophonesTakeTheNearestLoudspeakers)
{
    const Layout seven = {{30, -30, 0, 90, -90, 150, -150}, std::vector<float>(7, 0.0f)};
    SpacConfigPtr config = layoutConfig(seven);
    SpacSynthPtr synth = makeSynth(7, 4, 0);
    FirConvolverPtr convolver = makeConvolver(4);
    spac_ls_mapping_setup(config.get(), convolver.get(), synth.get());
    // Nearest (30, 0), (90, 0), (150, 0), (-150, 0): loudspeakers 0, 3, 5, 6, numbered ascending.
    EXPECT_EQ(convolver->targetA, (std::vector<int32_t>{0, 3, 5, 6}));
}

// The config and the synth must both be built for two microphones. Loudspeaker 4 at -110 is 115
// degrees from microphone 1 at 135 and 155 from microphone 0 at 45, the short way round in both
// cases.
TEST(SpacLsMapping, TwoMicrophonesArePairedBySide)
{
    SpacConfigPtr config = layoutConfig(kFive, 1, 2);
    SpacSynthPtr synth = makeSynth(5, 2, 0, 1, 2);
    FirConvolverPtr convolver = makeConvolver(2);
    spac_ls_mapping_setup(config.get(), convolver.get(), synth.get());
    // Seeds (30, 0) and (-150, 0) take loudspeakers 0 and 4; 30 lies on microphone 0's side (45), -110
    // on microphone 1's (135).
    EXPECT_EQ(convolver->targetA, (std::vector<int32_t>{0, 4}));
    EXPECT_EQ(synth->diffuse_mic, (std::vector<int32_t>{0, 1}));
}

} // namespace
