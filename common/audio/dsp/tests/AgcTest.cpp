/*
 * Exercises an automatic gain control that works on band spectra, and a plain gain stage with a
 * peak limiter. A frame runs in two steps: agc_process turns source spectra into bandGain, then
 * agc_analyse_output takes the left and right time blocks, which mode 2 also limits in place.
 * State carries over between frames, so each test builds its own instances. Many checks read
 * struct fields directly and so pin internal state as well as output.
 */
#include "gain/Agc.h"
#include "gain/GainStage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr int kN = 1024;
constexpr int kHop = 512;
constexpr int kBins = kN / 2 + 1;
// Inclusive upper bin of each band: band 0 holds bins 0 and 1, band 5 holds bins 6 and 7, and the
// last edge is kBins - 1 = 512. The bin counts asserted below (5, 76, 77, 360) follow from these
// numbers, so an edge cannot change alone.
const int kBandEdges[32] = {1,  2,  3,  4,  5,  7,   9,   11,  13,  16,  19,  22,  26,  31,  36,  42,
                            49, 56, 65, 75, 87, 100, 115, 133, 152, 175, 201, 231, 264, 303, 347, 512};

// agc_create leaves the instance in mode 3, so that mode needs no agc_set_mode call. The returned
// pointer owns the instance.
AgcPtr makeAgc(int sources, int spectralMode, int mode)
{
    Agc* raw = nullptr;
    agc_create(&raw, kN, kHop, 48000, sources, 2, 32, kBandEdges, spectralMode);
    AgcPtr agc(raw);
    if (mode != 3) {
        agc_set_mode(agc.get(), kBandEdges, spectralMode, mode);
    }
    return agc;
}

// One source spectrum with a constant magnitude over a bin range.
struct SourceSpectrum
{
    // The range includes both ends, and from > to gives silence, as in (0, -1). record points into
    // re and im, so this object must outlive its use, and a copy's record would still point at the
    // original's buffers.
    SourceSpectrum(int from, int to, float magnitude)
        : re(kBins, 0.0f)
        , im(kBins, 0.0f)
    {
        for (int k = from; k <= to; ++k) {
            re[static_cast<size_t>(k)] = magnitude;
        }
        record = {re.data(), im.data()};
    }
    std::vector<float> re, im;
    Spectrum record;
};

TEST(Agc, DerivesTheParameterSetValues)
{
    AgcPtr agc = makeAgc(1, 0, 1); // spectral mode 0, mode 1: set A
    EXPECT_NEAR(agc->fast.release, 0.99853f, 5e-6);
    EXPECT_NEAR(agc->fast.stepUp, 1.00074f, 5e-6);
    EXPECT_FLOAT_EQ(agc->slow.minGain, 1.0f) << "set A holds the slow gain at exactly 1";
    EXPECT_FLOAT_EQ(agc->slow.gain, 1.0f);
    EXPECT_FLOAT_EQ(agc->fast.gain, 0.0078f);
    EXPECT_FLOAT_EQ(agc->fast.pwEst, 0.7134f);
    EXPECT_FLOAT_EQ(agc->slow.pwEst, 0.06f);
    // Band 0 carries an extra factor of 10^-1.5, about 0.0316, over the plain 1/128/513 of band
    // 10.
    EXPECT_FLOAT_EQ(agc->bandWeight[0], std::pow(10.0f, -1.5f) / 128.0f / kBins);
    EXPECT_FLOAT_EQ(agc->bandWeight[10], 1.0f / 128.0f / kBins);

    AgcPtr setB = makeAgc(1, 0, 0);
    EXPECT_FLOAT_EQ(setB->fast.maxGain, 10.0f);
    EXPECT_NEAR(setB->slow.minGain, std::pow(10.0f, -45.0f / 20.0f), 1e-7);
    AgcPtr setC = makeAgc(1, 1, 2);
    EXPECT_FLOAT_EQ(setC->saturation.thresholdDb[0], -9.5f);
    EXPECT_FLOAT_EQ(setC->bass.pwEstThreshold, std::pow(10.0f, 2.4f));
}

TEST(Agc, BassCoversBinsZeroToFourAndSaturationGroupsTheirBinRanges)
{
    AgcPtr agc = makeAgc(1, 1, 0);
    EXPECT_EQ(agc->bass.bands, 4);
    EXPECT_FLOAT_EQ(agc->bass.normaliser, 1.0f / 128.0f / 5.0f);
    // Group g covers bands starts[g] to starts[g + 1] - 1, and 32 closes the last group. Band 19
    // ends at bin 75 and band 24 at bin 152, which gives the three bin counts below.
    const int starts[4] = {0, 20, 25, 32};
    for (int g = 0; g < 4; ++g) {
        EXPECT_EQ(agc->saturation.bandStart[g], starts[g]);
    }
    EXPECT_FLOAT_EQ(agc->saturation.normaliser[0], 1.0f / 128.0f / 76.0f);  // bins 0-75
    EXPECT_FLOAT_EQ(agc->saturation.normaliser[1], 1.0f / 128.0f / 77.0f);  // bins 76-152
    EXPECT_FLOAT_EQ(agc->saturation.normaliser[2], 1.0f / 128.0f / 360.0f); // bins 153-512

    // A loud bin 4 pulls the bass bands down; the same level at bin 5 leaves them alone.
    const float direct = 1.0f, diffuse = 0.0f, azimuth = 0.0f;
    SourceSpectrum atFour(4, 4, 1e6f), atFive(5, 5, 1e6f);
    agc_process(agc.get(), &atFour.record, kBandEdges, 1.0f, 1.0f, &direct, &diffuse, &azimuth);
    EXPECT_LT(agc->bass.gain, 1.0f);
    // Bin 4 is the top of band 3, the last bass band; band 4 starts at bin 5.
    EXPECT_LT(agc->bandGain[3], agc->bandGain[4]);
    AgcPtr other = makeAgc(1, 1, 0);
    agc_process(other.get(), &atFive.record, kBandEdges, 1.0f, 1.0f, &direct, &diffuse, &azimuth);
    EXPECT_FLOAT_EQ(other->bass.gain, 1.0f);
}

TEST(Agc, ModeThreeGivesOutputGainTimesScaleAndLeavesEstimators)
{
    AgcPtr agc = makeAgc(1, 1, 3);
    EXPECT_EQ(agc->mode, 3);
    SourceSpectrum loud(0, 512, 5000.0f);
    const float direct = 1.0f, diffuse = 0.5f, azimuth = 0.3f;
    agc_process(agc.get(), &loud.record, kBandEdges, 0.8f, 0.5f, &direct, &diffuse, &azimuth);
    for (float g : agc->bandGain) {
        EXPECT_FLOAT_EQ(g, 0.4f);
    }
    EXPECT_FLOAT_EQ(agc->pwFrameWeighted, 0.0f);
    EXPECT_FLOAT_EQ(agc->bass.gain, 1.0f);
}

TEST(Agc, ModeZeroIgnoresOutputGain)
{
    AgcPtr a = makeAgc(1, 1, 0), b = makeAgc(1, 1, 0);
    SourceSpectrum spectrum(0, 300, 800.0f);
    const float direct = 0.9f, diffuse = 0.4f, azimuth = -2.0f;
    std::vector<float> left(kHop, 0.1f), right(kHop, 0.1f);
    for (int block = 0; block < 4; ++block) {
        agc_process(a.get(), &spectrum.record, kBandEdges, 0.25f, 0.5f, &direct, &diffuse, &azimuth);
        agc_process(b.get(), &spectrum.record, kBandEdges, 3.0f, 0.5f, &direct, &diffuse, &azimuth);
        // Equality is exact and holds over four blocks, although the output gains differ by a
        // factor of 12, so the output gain must not leak into the carried state either.
        EXPECT_EQ(a->bandGain, b->bandGain);
        agc_analyse_output(a.get(), left.data(), right.data(), kHop);
        agc_analyse_output(b.get(), left.data(), right.data(), kHop);
    }
    // a and b have already moved on by four blocks, so the comparison uses the first frame of two
    // new instances.
    AgcPtr withGain = makeAgc(1, 1, 1);
    agc_process(withGain.get(), &spectrum.record, kBandEdges, 0.25f, 0.5f, &direct, &diffuse, &azimuth);
    AgcPtr fresh = makeAgc(1, 1, 0);
    agc_process(fresh.get(), &spectrum.record, kBandEdges, 0.25f, 0.5f, &direct, &diffuse, &azimuth);
    EXPECT_NEAR(withGain->bandGain[31], 0.25f * fresh->bandGain[31], 1e-9) << "mode 1 applies the output gain";
}

TEST(Agc, ModeTwoLimitsAPeakOfTwoWithTheRampToOneHalf)
{
    AgcPtr agc = makeAgc(1, 1, 2);
    std::vector<float> left(kHop, 0.0f), right(kHop, 0.0f);
    left[100] = 2.0f;
    right[10] = -2.0f;
    for (int i = 0; i < kPeakLimiterBlock; ++i) {
        // Index 100 keeps its peak of 2.0. Index 10 stays silent on the left, so the peak there is
        // on the right channel alone.
        if (i != 100 && i != 10) {
            left[static_cast<size_t>(i)] = 1.5f;
        }
    }
    agc_analyse_output(agc.get(), left.data(), right.data(), kHop);
    for (int i = 0; i < kHop; ++i) {
        EXPECT_LE(std::fabs(left[static_cast<size_t>(i)]), 1.0f);
        EXPECT_LE(std::fabs(right[static_cast<size_t>(i)]), 1.0f);
    }
    // First block: the ramp starts at 1 and reaches 0.5 at the 64th sample.
    const float step = (0.5f - 1.0f) / 64.0f;
    // step is -0.0078125, so the first gain is 0.9921875 and the product 1.488 is clamped to 1. By
    // index 63 the gain is 0.5 and 1.5 becomes 0.75 with no clamping.
    EXPECT_FLOAT_EQ(left[0], std::min(1.0f, (1.0f + step) * 1.5f));
    EXPECT_FLOAT_EQ(left[63], 0.5f * 1.5f);
    EXPECT_FLOAT_EQ(left[100], 1.0f);
    EXPECT_FLOAT_EQ(left[200], 0.75f);
    // Both channels follow the same ramp: the eleventh gain is 0.914, and -1.828 is clamped to -1.
    EXPECT_FLOAT_EQ(right[10], -std::min(1.0f, (1.0f + 11 * step) * 2.0f));
    EXPECT_FLOAT_EQ(agc->outputLimiter->maxAmp[0], 2.0f);
    // The quiet second block releases the limiter only part of the way back to 1.
    EXPECT_FLOAT_EQ(agc->outputLimiter->gain, 1.0f + 0.5906f * (0.5f - 1.0f));
    EXPECT_FLOAT_EQ(agc->outputLimiter->endGain, 0.5f);
    EXPECT_FLOAT_EQ(agc->fast.gain, 0.0078f) << "mode 2 does not run the estimators";
}

TEST(Agc, FastGainStartsAt0078AndClimbsByTheStartUpFactors)
{
    AgcPtr agc = makeAgc(1, 0, 0); // set B: maximum fast gain 20 dB
    SourceSpectrum silence(0, -1, 0.0f);
    const float direct = 1.0f, diffuse = 0.0f, azimuth = 0.0f;
    std::vector<float> left(kHop, 0.0f), right(kHop, 0.0f);
    float expected = 0.0078f;
    for (int frame = 0; frame < 12; ++frame) {
        agc_process(agc.get(), &silence.record, kBandEdges, 1.0f, 1.0f, &direct, &diffuse, &azimuth);
        agc_analyse_output(agc.get(), left.data(), right.data(), kHop);
        // Frame 0 leaves the start value. Seven steps of 2.3356 reach about 2.96, two of 1.5936
        // give 4.71 and 7.51, and the next product, 11.97, is capped at 10 in frame 10.
        if (frame >= 1 && frame <= 7) {
            expected *= 2.3356f;
        } else if (frame > 7) {
            expected = std::min(expected * 1.5936f, 10.0f);
        }
        EXPECT_NEAR(agc->fast.gain, expected, expected * 1e-5) << "frame " << frame;
    }
}

TEST(Agc, SilenceReachesTheFloorsWithoutNan)
{
    for (int spectralMode : {0, 1}) {
        AgcPtr agc = makeAgc(2, spectralMode, 0);
        SourceSpectrum silence(0, -1, 0.0f);
        Spectrum spectra[2] = {silence.record, silence.record};
        const float direct[2] = {1.0f, 0.5f}, diffuse[2] = {0.2f, 0.0f}, azimuth[2] = {0.0f, 3.0f};
        std::vector<float> left(kHop, 0.0f), right(kHop, 0.0f);
        // 3000 hops of 512 samples are 32 seconds at 48 kHz, which gives the estimates time to
        // decay from their start values to the floors.
        for (int frame = 0; frame < 3000; ++frame) {
            agc_process(agc.get(), spectra, kBandEdges, 1.0f, 1.0f, direct, diffuse, azimuth);
            agc_analyse_output(agc.get(), left.data(), right.data(), kHop);
        }
        EXPECT_FLOAT_EQ(agc->fast.pwEst, agc->fast.floor);
        EXPECT_FLOAT_EQ(agc->slow.pwEst, agc->slow.floor);
        EXPECT_FLOAT_EQ(agc->bass.gain, 1.0f);
        for (int g = 0; g < 3; ++g) {
            EXPECT_FLOAT_EQ(agc->saturation.gain[g], 1.0f);
        }
        for (float g : agc->bandGain) {
            EXPECT_TRUE(std::isfinite(g));
        }
        EXPECT_TRUE(std::isfinite(agc->fast.gain) && std::isfinite(agc->slow.gain));
    }
}

TEST(Agc, SpectralProcessWritesGainsTimesScaleAndKeepsBandGain)
{
    AgcPtr agc = makeAgc(2, 0, 1);
    std::vector<float> energy0(32, 1e12f), energy1(32, 10.0f), weights(32, 1.0f), azimuths(32, 0.5f);
    const float* energy[2] = {energy0.data(), energy1.data()};
    std::vector<float> out(32);
    agc_process_spectral(agc.get(), energy, weights.data(), azimuths.data(), out.data(), 0.5f, 2.0f);
    for (int b = 0; b < 32; ++b) {
        // The last argument, 2.0, goes into out but not into bandGain. agc_process differs: its
        // scale is already inside bandGain, as the 0.4 in the mode 3 test shows.
        EXPECT_FLOAT_EQ(out[static_cast<size_t>(b)], agc->bandGain[static_cast<size_t>(b)] * 2.0f);
    }
    EXPECT_LT(agc->bass.gain, 1.0f) << "the loudest channel drives the bass limiter";
    EXPECT_LT(agc->saturation.gain[2], 1.0f);
}

TEST(GainStage, ScalesWithoutLimitAndLimitsOnlyWholeBlocks)
{
    GainStage* raw = nullptr;
    gain_stage_create(&raw, 48000, 2);
    GainStagePtr stage(raw);
    std::vector<float> a(300, 0.8f), b(300, -0.4f);
    float* channels[2] = {a.data(), b.data()};
    // Samples are scaled in place, so the second call starts from 1.6 and -0.8. Index 255 then
    // falls in the one whole limiter block that fits into 300 samples, and index 299 in the
    // remainder.
    gain_stage_process(stage.get(), channels, 2.0f, 300, false);
    EXPECT_FLOAT_EQ(a[299], 1.6f) << "no clamping without the limiter";
    EXPECT_FLOAT_EQ(b[0], -0.8f);
    gain_stage_process(stage.get(), channels, 1.0f, 300, true);
    EXPECT_LE(a[255], 1.0f);
    EXPECT_FLOAT_EQ(a[299], 1.6f) << "the partial block is neither measured nor limited";
    EXPECT_FLOAT_EQ(stage->maxAmp[0], 1.6f);
    gain_stage_free(nullptr);
}

} // namespace
