/*
 * Tests the SPAC analyser with synthetic signals: MicArrayFixture makes plane waves or diffuse
 * fields, SpacAnalysisRig feeds them in block by block, and the direction table left by the last
 * block is compared with the known direction, delays or energies. A rig carries its history from
 * one run to the next, so the tests build a new rig for each array kind or case, and lean on that
 * history where silence follows sound. The table holds radians while the fixture takes degrees.
 * The split at band 13 in several tolerances is a value the rig hands to spac_analyser_create.
 */
#include "SpacAnalysisRig.h"

#include "AudioReference.h"
#include "MicArrayFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>

namespace {

using Order = MicArrayFixture::Order;

// Radians per degree: multiplying by it turns degrees into radians, and dividing a table angle by
// it gives degrees.
constexpr double kDegree = M_PI / 180.0;

TEST(SpacAnalyser, IsMadeForEightMicrophonesOnly)
{
    for (int mics : {7, 9, 2}) {
        // A non-null start value, never dereferenced, so the null checked below can only have been
        // written by the create call itself.
        spac_analyser* raw = reinterpret_cast<spac_analyser*>(0x1);
        spac_analyser_create(&raw, mics, 32, 513, 13, 28, 0, 4);
        EXPECT_EQ(raw, nullptr) << mics;
    }
    spac_analyser* raw = nullptr;
    spac_analyser_create(&raw, 8, 32, 513, 13, 28, 3, 4);
    SpacAnalyserPtr analyser(raw);
    ASSERT_TRUE(analyser);
    EXPECT_EQ(analyser->vector_energy, std::vector<float>(32, 0.0f));
    // Any kind but 0 takes the cube's table: its X weights of microphones 0 and 1 have opposite signs.
    EXPECT_GT(analyser->encoding_table[(1 * 8 + 0) * 32 + 20], 0.0f);
    // The table is indexed by component, microphone, then band: component 1, microphone 1, band 20
    // is (1 * 8 + 1) * 32 + 20 = 308, which is 32 entries after microphone 0.
    EXPECT_LT(analyser->encoding_table[(1 * 8 + 1) * 32 + 20], 0.0f);
    spac_analyser_free(nullptr);
}

// Band energies of every microphone against numpy's transform of the same windowed frames, summed over
// the band layout's bins: equal up to the transform's one scale factor.
TEST(SpacAnalyser, BandEnergiesSumTheBandsBinsOfEveryMicrophone)
{
    std::string why;
    if (!audioReferenceAvailable(&why)) {
        GTEST_SKIP() << why;
    }
    MicArrayFixture fixture(1, 4096);
    const auto field = fixture.diffuseField(8, 4, 0.1f, Order::AnalysisSlots);
    SpacAnalysisRig rig(1);
    rig.run(field, 1); // the first frame: half a window of history (zeros), then the block
    // The reference input is the signal count, then for each microphone its length 1024 followed
    // by that many windowed samples: 1 + 8 * 1025 = 8201 values.
    std::vector<double> input = {8};
    for (int i = 0; i < 8; ++i) {
        input.push_back(1024);
        for (int n = 0; n < 1024; ++n) {
            // Rebuilds the first STFT frame: samples 0 to 511 are the empty history, and sample
            // 512 is the field's sample 0. The window is applied here because the reference gets
            // the frame ready for its transform.
            const float x = n < 512 ? 0.0f : field[static_cast<size_t>(i)][static_cast<size_t>(n - 512)];
            input.push_back(static_cast<double>(x) * stft_sine_window_value(n, 1024));
        }
    }
    const AudioReferenceResult spectra = runAudioReference("dft", input);
    ASSERT_TRUE(spectra.ok) << spectra.error;
    // Per microphone the result holds 513 real parts, then 513 imaginary parts, so microphone 1
    // has its real parts at 1026 and its imaginary parts at 1539.
    ASSERT_EQ(spectra.values.size(), 8u * 2 * 513);
    const int32_t lastBins[32] = {1,  2,  3,  4,  5,  7,   9,   11,  13,  16,  19,  22,  26,  31,  36,  42,
                                  49, 56, 65, 75, 87, 100, 115, 133, 152, 175, 201, 231, 264, 303, 347, 512};
    double scale = 0.0;
    for (int i = 0; i < 8; ++i) {
        const double* re = spectra.values.data() + i * 2 * 513;
        const double* im = re + 513;
        int first = 0;
        for (int m = 0; m < 32; ++m) {
            double energy = 0.0;
            // Last bins are inclusive and a band starts one bin after the band before it: band 0
            // takes bins 0 and 1, band 5 takes bins 6 and 7.
            for (int k = first; k <= lastBins[m]; ++k) {
                energy += re[k] * re[k] + im[k] * im[k];
            }
            first = lastBins[m] + 1;
            const double ours = rig.directions()->microphoneBandEnergy[static_cast<size_t>(i)][static_cast<size_t>(m)];
            // Microphone 0's band 0 sets the scale, so its own check is trivially 1. The other 255
            // ratios must agree with it, which catches an error in a single band or microphone.
            if (scale == 0.0) {
                scale = ours / energy;
            }
            EXPECT_NEAR(ours / energy / scale, 1.0, 1e-3) << "microphone " << i << " band " << m;
        }
    }
    for (int m = 0; m < 32; ++m) {
        double sum = 0.0;
        for (int i = 0; i < 8; ++i) {
            sum += rig.directions()->microphoneBandEnergy[static_cast<size_t>(i)][static_cast<size_t>(m)];
        }
        // The tolerance is relative to the sum, because band energies can differ widely in size.
        EXPECT_NEAR(rig.directions()->bandEnergy[static_cast<size_t>(m)], sum, 1e-5 * sum) << m;
    }
}

TEST(SpacAnalyser, SilenceGivesNoDirectionNoEnergyAndTheLowestRatio)
{
    for (int kind : {0, 1}) {
        SpacAnalysisRig rig(kind);
        rig.runSilence(3);
        const direction_table* d = rig.directions();
        for (int m = 0; m < 32; ++m) {
            const size_t mi = static_cast<size_t>(m);
            // atan2(0, 0), on the rings turned by the low-band offset like any other low-band reading.
            EXPECT_FLOAT_EQ(d->azimuth[mi], kind == 0 && m < 13 ? -3.1415927f / 4.0f : 0.0f) << m;
            EXPECT_EQ(d->elevation[mi], 0.0f) << m;
            EXPECT_EQ(d->bandEnergy[mi], 0.0f) << m;
            EXPECT_EQ(d->microphoneBandEnergy[3][mi], 0.0f) << m;
            EXPECT_FLOAT_EQ(d->directness[mi], 0.1f) << m;
            // Equal (zero) correlation at every lag keeps the first lag.
            EXPECT_EQ(d->lagAB[mi], 0) << m;
            EXPECT_EQ(d->lagAC[mi], 0) << m;
        }
    }
}

TEST(SpacAnalyser, RingArrayReadsItsLowBandsFortyFiveDegreesOffBeforeTheOffset)
{
    MicArrayFixture fixture(0);
    const auto wave = fixture.planeWave(30.0f, 0.0f, 3, 0.1f, Order::AnalysisSlots);
    SpacAnalysisRig rig(0);
    rig.run(wave, 6);
    SpacAnalysisRig raw(0);
    // Has to be cleared before the first run, so that this rig's low bands show the uncorrected
    // reading: 30 + 45 = 75 degrees below band 13, while the higher bands still read 30.
    raw.config()->low_band_azimuth_offset = 0.0f;
    raw.run(wave, 6);
    for (int m = 0; m < 32; ++m) {
        const size_t mi = static_cast<size_t>(m);
        EXPECT_NEAR(rig.directions()->azimuth[mi] / kDegree, 30.0, 6.0) << m;
        EXPECT_NEAR(raw.directions()->azimuth[mi] / kDegree, m < 13 ? 75.0 : 30.0, 6.0) << m;
    }
}

TEST(SpacAnalyser, AnOffsetAzimuthBelowMinusPiWrapsIntoTheTurn)
{
    // 145 degrees reads -170 before the offset of -45: -215 becomes 145.
    MicArrayFixture fixture(0);
    SpacAnalysisRig rig(0);
    rig.run(fixture.planeWave(145.0f, 0.0f, 5, 0.1f, Order::AnalysisSlots), 6);
    for (int m = 0; m < 13; ++m) {
        const float az = rig.directions()->azimuth[static_cast<size_t>(m)];
        EXPECT_NEAR(az / kDegree, 145.0, 6.0) << m;
        // Checked apart from the tolerance above: a reading left at -215 degrees names the same
        // direction but lies outside the turn.
        EXPECT_GT(az, -3.1415927f);
    }
}

// One source direction in degrees. The kind goes to both the fixture and the rig, which must
// describe the same array; the order decides which of the rig's run methods takes the signals.
struct PlaneWaveCase
{
    int kind;
    float azimuth, elevation;
    Order order;
};

// GoogleTest finds this overload by argument-dependent lookup and prints a failing case with it
// instead of the struct's raw bytes, so it has to stay in the struct's namespace.
void PrintTo(const PlaneWaveCase& c, std::ostream* os)
{
    *os << "kind " << c.kind << " from " << c.azimuth << ", " << c.elevation
        << (c.order == Order::CameraInputs ? " in input order" : "");
}

class SpacAnalyserPlaneWave : public ::testing::TestWithParam<PlaneWaveCase>
{
};

TEST_P(SpacAnalyserPlaneWave, ReadsItsDirectionAndAHighDirectRatio)
{
    const PlaneWaveCase& c = GetParam();
    MicArrayFixture fixture(c.kind);
    SpacAnalysisRig rig(c.kind);
    const auto wave = fixture.planeWave(c.azimuth, c.elevation, 7, 0.05f, c.order);
    // The fixture has already arranged the channels in the order of the case. Signals in input
    // order must pass through the rig's mic_order mapping, or the analyser would see them on the
    // wrong capsules.
    if (c.order == Order::CameraInputs) {
        rig.runInputs(wave, 16);
    } else {
        rig.run(wave, 16);
    }
    const direction_table* d = rig.directions();
    for (int m = 0; m < 32; ++m) {
        const size_t mi = static_cast<size_t>(m);
        // Compares the angle on the sphere, not the azimuths: near the poles a large azimuth error
        // is a small change of direction. At 75 degrees elevation, 10 degrees of azimuth are only
        // about 2.6 degrees of arc. It also needs no care at the +-180 degree seam.
        const double error = angleBetween(d->azimuth[mi], d->elevation[mi], c.azimuth * kDegree, c.elevation * kDegree);
        EXPECT_LT(error, m < 13 ? 10.0 : 20.0) << "band " << m;
        // Band 0 is the single bin at 47 Hz, where a block's window edges can outweigh the delays; above
        // 7 kHz the whole-sample lags leave up to half a sample of a capsule pair's delay unaligned.
        if (m > 0) {
            EXPECT_GT(d->directness[mi], m < 25 ? 0.8f : 0.6f) << "band " << m;
        }
        EXPECT_LE(d->directness[mi], 0.98f) << "band " << m;
        EXPECT_GT(d->bandEnergy[mi], 0.0f) << "band " << m;
    }
}

// Both kinds run in both orders, but only kind 0 has a mic_order that moves channels; for kind 1
// the mapping is the identity. The directions include steep elevations and azimuths near the seam.
INSTANTIATE_TEST_SUITE_P(
    Directions, SpacAnalyserPlaneWave,
    ::testing::Values(PlaneWaveCase{0, 30, 0, Order::AnalysisSlots}, PlaneWaveCase{0, -120, 25, Order::AnalysisSlots},
                      PlaneWaveCase{0, 170, -40, Order::AnalysisSlots}, PlaneWaveCase{0, 80, 70, Order::CameraInputs},
                      PlaneWaveCase{1, 45, 35, Order::AnalysisSlots}, PlaneWaveCase{1, -10, -15, Order::AnalysisSlots},
                      PlaneWaveCase{1, 100, 10, Order::CameraInputs},
                      PlaneWaveCase{1, -160, -75, Order::AnalysisSlots}));

TEST(SpacAnalyser, DiffuseFieldGivesALowDirectRatio)
{
    for (int kind : {0, 1}) {
        MicArrayFixture fixture(kind);
        SpacAnalysisRig rig(kind);
        rig.run(fixture.diffuseField(64, 21, 0.05f, Order::AnalysisSlots), 24);
        for (int m = 0; m < 32; ++m) {
            EXPECT_LT(rig.directions()->directness[static_cast<size_t>(m)], 0.4f) << "kind " << kind << " band " << m;
        }
        // The pair correlation starts at band 5; below it only the intensity estimate counts.
        for (int m = 0; m < 5; ++m) {
            EXPECT_EQ(rig.analyser()->coherence_ratio[static_cast<size_t>(m)], 1.0f) << m;
        }
        // Band 10 lies above the start of the pair correlation, so its ratio has to move away from
        // the neutral 1 that the lower bands keep.
        EXPECT_LT(rig.analyser()->coherence_ratio[10], 1.0f);
    }
}

TEST(SpacAnalyser, SilenceAfterSoundFreezesBothRatioEstimates)
{
    MicArrayFixture fixture(1);
    SpacAnalysisRig rig(1);
    rig.run(fixture.diffuseField(32, 9, 0.05f, Order::AnalysisSlots), 12);
    rig.runSilence(1); // the first silent block still holds half a window of sound
    // Copies, not references: the runs below write to the same vectors, and a reference would
    // compare the new values with themselves.
    const std::vector<float> ratio = rig.directions()->directness;
    const std::vector<float> coherence = rig.analyser()->coherence_ratio;
    rig.runSilence(6);
    for (int m = 0; m < 32; ++m) {
        const size_t mi = static_cast<size_t>(m);
        EXPECT_NEAR(rig.directions()->directness[mi], ratio[mi], 1e-4) << m;
        EXPECT_NEAR(rig.analyser()->coherence_ratio[mi], coherence[mi], 1e-4) << m;
        // The energy does drop to exactly zero, which shows that the table is still being updated
        // and that only the ratios hold their last values.
        EXPECT_EQ(rig.directions()->bandEnergy[mi], 0.0f);
    }
}

TEST(SpacAnalyser, LastBandRepeatsTheRatioAndLagsBelowItButKeepsItsOwnDirectionAndEnergy)
{
    MicArrayFixture fixture(0);
    SpacAnalysisRig rig(0);
    const auto wave = fixture.planeWave(-60.0f, 15.0f, 5, 0.05f, Order::AnalysisSlots);
    const auto field = fixture.diffuseField(16, 2, 0.05f, Order::AnalysisSlots);
    std::vector<std::vector<float>> mix(8);
    for (size_t i = 0; i < 8; ++i) {
        for (size_t n = 0; n < wave[i].size(); ++n) {
            // Adds the directional and the diffuse signal sample by sample. The loop runs over the
            // wave's length, so the field must be at least as long.
            mix[i].push_back(wave[i][n] + field[i][n]);
        }
    }
    rig.run(mix, 10);
    const direction_table* d = rig.directions();
    EXPECT_EQ(d->directness[31], d->directness[30]);
    EXPECT_EQ(d->lagAB[31], d->lagAB[30]);
    EXPECT_EQ(d->lagAC[31], d->lagAC[30]);
    // The counterpart to the equalities above: if the whole of band 30 were copied into band 31,
    // those would still pass and these two would fail.
    EXPECT_NE(d->bandEnergy[31], d->bandEnergy[30]);
    EXPECT_NE(d->azimuth[31], d->azimuth[30]);
}

// The best lags are the fixture's arrival-time differences between the nearest capsule and the next
// two, rounded to whole samples.
TEST(SpacAnalyser, LagIndicesMatchTheInterCapsuleDelays)
{
    const struct
    {
        int kind;
        float azimuth, elevation;
    } cases[] = {{0, 30, 0}, {0, -100, -30}, {0, 145, 20}, {1, 10, 5}, {1, -70, 40}, {1, 160, -20}};
    int checked = 0;
    for (const auto& c : cases) {
        MicArrayFixture fixture(c.kind);
        SpacAnalysisRig rig(c.kind);
        rig.run(fixture.planeWave(c.azimuth, c.elevation, 13, 0.05f, Order::AnalysisSlots), 4);
        // Below band 12 a band's two or three bins give too broad a correlation peak for whole lags.
        for (int m = 12; m < 25; ++m) {
            const size_t mi = static_cast<size_t>(m);
            float g[3];
            int32_t members[3];
            // The panner takes degrees. It is asked with the direction the analyser itself
            // reported, so the members are the capsules around that reading, with the one used as
            // the delay reference first.
            direction_panner_lookup(rig.config()->mic_panner, rig.directions()->azimuth[mi] / kDegree,
                                    rig.directions()->elevation[mi] / kDegree, g, members);
            const double ta = fixture.arrivalDelay(members[0], c.azimuth, c.elevation);
            for (int pair = 0; pair < 2; ++pair) {
                const double lag = fixture.arrivalDelay(members[1 + pair], c.azimuth, c.elevation) - ta;
                // Taking the floor keeps the fraction between 0 and 1 for negative lags too: -1.2
                // gives 0.8 and is kept, whereas 1.45 gives 0.45 and is skipped.
                const double fraction = lag - std::floor(lag);
                if (std::fabs(fraction - 0.5) < 0.2) {
                    continue; // between two whole lags: either may win
                }
                // Index 4 stands for no delay, so a lag of -1.2 samples rounds to -1 and is
                // expected at index 3.
                const int expected = static_cast<int>(std::lround(lag)) + 4;
                EXPECT_EQ(pair == 0 ? rig.directions()->lagAB[mi] : rig.directions()->lagAC[mi], expected)
                    << "kind " << c.kind << " azimuth " << c.azimuth << " band " << m << " pair " << pair;
                ++checked;
            }
        }
    }
    // At most 6 * 13 * 2 = 156 comparisons are possible. The lower limit keeps the test from
    // passing because nearly all of them were skipped.
    EXPECT_GT(checked, 60);
}

} // namespace
