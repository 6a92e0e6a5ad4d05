// The small-array SPAC encoder: its delay estimators on constructed spectra (against numpy's
// cross-correlation through the reference peer), the direction and ratio mapping, the parameter sets
// and getters, and plane waves from the phone-array fixture.

#include "AudioReference.h"
#include "AudioTestSignals.h"
#include "PhoneArrayFixture.h"

#include "core/DirectionTable.h"
#include "encoder/SpacEncoder.h"
#include "encoder/SpacEncoderDelay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// Checks the encoder from the inside out: synthetic spectra with a known delay or gain go through
// the lag search, the pair analysis and the front/back search, fixed numbers through the mapping
// from lags to angles, and whole plane waves through complete encoders. The helpers tie this
// together: randomSpectrum supplies a signal and delayed turns it into a second channel whose
// answer is known in advance. For plane waves, fixtureFor takes the geometry from the encoder
// under test and encode feeds it hop by hop, so whatever state an encoder keeps carries over to
// later blocks and later calls.
constexpr int kSize = kSpacEncoderFftSize;
constexpr double kPi = 3.14159265358979323846;

// Owned split spectrum of 2048 bins.
struct OwnedSpectrum
{
    OwnedSpectrum()
        : re(kSize, 0.0f)
        , im(kSize, 0.0f)
    {
    }
    // The view holds raw pointers into re and im, so it is valid only while this object lives and
    // the vectors keep their size.
    Spectrum view() { return {re.data(), im.data()}; }
    std::vector<float> re, im;
};

OwnedSpectrum randomSpectrum(unsigned seed)
{
    OwnedSpectrum s;
    const std::vector<float> a = noise(kSize, seed), b = noise(kSize, seed + 1000);
    // Only bins 1 to 1023 are filled. DC, the Nyquist bin and the upper half stay zero, so the
    // spectrum is not conjugate-symmetric and suits just the functions that read the lower half.
    for (int k = 1; k < kSize / 2; ++k) {
        s.re[static_cast<size_t>(k)] = a[static_cast<size_t>(k)];
        s.im[static_cast<size_t>(k)] = b[static_cast<size_t>(k)];
    }
    return s;
}

// x delayed by d samples (fractional allowed): x e^(-j 2 pi k d / 2048), times gain.
OwnedSpectrum delayed(const OwnedSpectrum& x, double d, double gain = 1.0)
{
    OwnedSpectrum y;
    // The phase uses k as it stands, also above kSize / 2 where a real signal would need k -
    // kSize. That is harmless here because randomSpectrum leaves those bins zero. For example, d =
    // 3 turns bin 512 by -1.5 pi.
    for (int k = 0; k < kSize; ++k) {
        const std::complex<double> v =
            std::complex<double>(x.re[static_cast<size_t>(k)], x.im[static_cast<size_t>(k)]) *
            std::polar(gain, -2.0 * kPi * k * d / kSize);
        y.re[static_cast<size_t>(k)] = static_cast<float>(v.real());
        y.im[static_cast<size_t>(k)] = static_cast<float>(v.imag());
    }
    return y;
}

SpacEncoderPtr makeEncoder(int id)
{
    // A refused id leaves this null and the returned pointer empty, so a test must check the
    // result before it uses encoder->params.
    spac_encoder* encoder = nullptr;
    spac_encoder_create(&encoder, id);
    return SpacEncoderPtr(encoder);
}

} // namespace

TEST(BandLagSearch, ZeroReachEvaluatesLagZeroOnly)
{
    // The true delay of 3 lies outside the zero reach, so a search that looked further would
    // report 3 rather than 0.
    OwnedSpectrum x = randomSpectrum(1), y = delayed(x, 3.0), work;
    float corr[kLagEntries];
    // The marker -7 shows afterwards which table entries were written; the starting lag of 99
    // likewise shows that the result was stored.
    std::fill(corr, corr + kLagEntries, -7.0f);
    float best = 0.0f;
    int lag = 99;
    // The fifth argument is the table index of the lowest lag, as in 40 - 12 for a reach of 12
    // below. Passing 40 itself leaves just the centre entry.
    band_lag_search(x.view(), y.view(), work.view(), corr, 40, 20, 260, &best, nullptr, &lag, 1.0f);
    EXPECT_EQ(lag, 0);
    // Exact equality holds because the best value must be the table entry itself, not a value
    // computed again.
    EXPECT_EQ(best, corr[kLagCentre]);
    for (int i = 0; i < kLagEntries; ++i) {
        if (i != kLagCentre) {
            EXPECT_EQ(corr[i], -7.0f) << "lag " << i - kLagCentre << " was evaluated";
        }
    }
}

class DelayedSpectrum : public ::testing::TestWithParam<int>
{
};

TEST_P(DelayedSpectrum, SearchFindsTheDelay)
{
    const int d = GetParam();
    OwnedSpectrum x = randomSpectrum(2), work;
    float corr[kLagEntries];
    float best = 0.0f;
    int lag = 0;
    // Whole samples at lag step 1, and the same delay in half samples at lag step 0.5.
    OwnedSpectrum y = delayed(x, d);
    // The return value is the factor that normalises the correlation. A pure delay keeps the
    // energy, so best times this factor must come out as 1.
    const float inverseEnergy =
        band_lag_search(x.view(), y.view(), work.view(), corr, 40 - 20, 30, 300, &best, nullptr, &lag, 1.0f);
    EXPECT_EQ(lag, d);
    EXPECT_NEAR(best * inverseEnergy, 1.0f, 1e-3);
    // The lag is counted in steps, not samples: d = 7 is a delay of 3.5 samples here, and at step
    // 0.5 the search must still answer 7.
    OwnedSpectrum half = delayed(x, d * 0.5);
    band_lag_search(x.view(), half.view(), work.view(), corr, 40 - 20, 30, 300, &best, nullptr, &lag, 0.5f);
    EXPECT_EQ(lag, d);
}

// The values -20 and 20 sit on both ends of the reach, so a loop that stops one lag early fails
// here.
INSTANTIATE_TEST_SUITE_P(Lags, DelayedSpectrum, ::testing::Values(-20, -13, -1, 0, 1, 7, 20));

TEST(BandLagSearch, EqualsNumpyCrossCorrelation)
{
    std::string why;
    if (!audioReferenceAvailable(&why)) {
        GTEST_SKIP() << why;
    }
    // At this point y is a plain copy of independent noise, as a delay of 0 changes nothing; the
    // loop below mixes the shifted x into it.
    OwnedSpectrum x = randomSpectrum(3), y = delayed(randomSpectrum(4), 0.0), work;
    // Partly correlated: y = x delayed by 5 plus independent noise.
    OwnedSpectrum shifted = delayed(x, 5.0);
    for (int k = 0; k < kSize; ++k) {
        y.re[static_cast<size_t>(k)] = 0.7f * y.re[static_cast<size_t>(k)] + shifted.re[static_cast<size_t>(k)];
        y.im[static_cast<size_t>(k)] = 0.7f * y.im[static_cast<size_t>(k)] + shifted.im[static_cast<size_t>(k)];
    }
    // The lowest index 40 - 12 gives lags -12 to 12, which is why the reference must return 2 * 12
    // + 1 = 25 values.
    const int first = 37, end = 61, a = 40 - 12;
    float corr[kLagEntries] = {};
    float best = 0.0f;
    int lag = 0;
    band_lag_search(x.view(), y.view(), work.view(), corr, a, first, end, &best, nullptr, &lag, 1.0f);
    // The request is laid out as size, first bin, end bin and reach, then the four half spectra of
    // kSize / 2 + 1 values each. The reference peer reads them by position, so the order matters.
    std::vector<double> request{static_cast<double>(kSize), static_cast<double>(first), static_cast<double>(end), 12};
    for (const std::vector<float>* v : {&x.re, &x.im, &y.re, &y.im}) {
        request.insert(request.end(), v->begin(), v->begin() + kSize / 2 + 1);
    }
    const AudioReferenceResult reference = runAudioReference("band_xcorr", request);
    ASSERT_TRUE(reference.ok) << reference.error;
    ASSERT_EQ(reference.values.size(), 25u);
    // The correlation is not normalised, so the tolerance is taken relative to the largest
    // reference value; a fixed one would depend on the noise level.
    double scale = 0.0;
    for (double v : reference.values) {
        scale = std::max(scale, std::fabs(v));
    }
    for (int l = -12; l <= 12; ++l) {
        EXPECT_NEAR(corr[kLagCentre + l], reference.values[static_cast<size_t>(l + 12)], 1e-4 * scale) << "lag " << l;
    }
    // The shifted copy of x enters with weight 1 and the independent noise with 0.7, so the peak
    // stays at 5.
    EXPECT_EQ(lag, 5);
}

TEST(BroadbandLagWeights, WeakCorrelationGivesUnitWeights)
{
    OwnedSpectrum x = randomSpectrum(5), y = randomSpectrum(6), work;
    float weights[kLagEntries];
    broadband_lag_weights(x.view(), y.view(), work.view(), weights, 20, 20, 260, 0.2f, 1.0f);
    // Each entry of the table must be set to 1, because the array starts uninitialised and the
    // loop reads all of it.
    for (float w : weights) {
        EXPECT_EQ(w, 1.0f);
    }
    // A strong correlation weights the lags by their correlation.
    OwnedSpectrum z = delayed(x, 4.0);
    broadband_lag_weights(x.view(), z.view(), work.view(), weights, 20, 20, 260, 0.2f, 1.0f);
    // A pure delay has full correlation at its own lag, and the expected 1.2 equals that 1 plus
    // the 0.2 passed in. Lag -10 is away from the peak and must stay below it.
    EXPECT_FLOAT_EQ(weights[kLagCentre + 4], 1.2f);
    EXPECT_LT(weights[kLagCentre - 10], 1.2f);
}

// One normalised correlation to construct in a band, and whether that band should keep its lag or
// be marked invalid.
struct ThresholdCase
{
    int band;
    float value;
    bool valid;
};

class PairThreshold : public ::testing::TestWithParam<ThresholdCase>
{
};

TEST_P(PairThreshold, BandValueAgainstItsThreshold)
{
    const ThresholdCase c = GetParam();
    SpacEncoderPtr encoder = makeEncoder(1);
    ASSERT_TRUE(encoder);
    // y = g x has the normalised value 2g / (1 + g^2) at lag 0.
    const double g = (1.0 - std::sqrt(1.0 - static_cast<double>(c.value) * c.value)) / c.value;
    // The gain g is the smaller root of 2g / (1 + g^2) = value, so it is at most 1. A value of 0.9
    // gives g = 0.6268, and 1.2536 / 1.3929 is 0.9 again. The value must lie above 0, since the
    // formula divides by it, and must not exceed 1.
    OwnedSpectrum x = randomSpectrum(7), y = delayed(x, 0.0, g), aligned;
    int lags[32];
    float shaped[32], corr[32];
    pair_lag_analysis(x.view(), y.view(), lags, aligned.view(), shaped, corr, encoder.get());
    // The constructed value is checked first and tightly: the cases 0.4418 and 0.44190 are only
    // 1e-4 apart, so a looser match could hide which side of the threshold was tested.
    EXPECT_NEAR(corr[c.band], c.value, 2e-6);
    EXPECT_EQ(lags[c.band], c.valid ? 0 : kSpacEncoderInvalidLag) << "value " << corr[c.band];
}

// The cases bracket the thresholds: band 12 switches between 0.26 and 0.26183, band 16 between
// 0.4418 and 0.4419. The value 0.26183 passes in band 12 and fails in band 16, which shows that
// the threshold depends on the band.
INSTANTIATE_TEST_SUITE_P(Bands, PairThreshold,
                         ::testing::Values(ThresholdCase{12, 0.26f, false}, ThresholdCase{12, 0.2618300f, true},
                                           ThresholdCase{16, 0.2618300f, false}, ThresholdCase{16, 0.4418f, false},
                                           ThresholdCase{16, 0.44190f, true}, ThresholdCase{9, 0.9f, true}));

TEST(PairLagAnalysis, UnanalysedBandsAreInvalidAndAlignedAverageUndoesTheLag)
{
    SpacEncoderPtr encoder = makeEncoder(1);
    OwnedSpectrum x = randomSpectrum(8), y = delayed(x, 6.0), aligned;
    int lags[32];
    float shaped[32], corr[32];
    pair_lag_analysis(x.view(), y.view(), lags, aligned.view(), shaped, corr, encoder.get());
    // These bands lie outside the analysed range 9 to 29; 8 and 30 are its direct neighbours.
    for (int b : {0, 8, 30, 31}) {
        EXPECT_EQ(lags[b], kSpacEncoderInvalidLag) << b;
    }
    // Band b covers bins e[b] up to but not including e[b + 1], so 32 bands need 33 edges.
    const int16_t* e = encoder->edges;
    int checked = 0;
    for (int b = 9; b < 22; ++b) {
        if (lags[b] != 6) {
            continue; // a one- or two-bin band may not resolve the lag
        }
        // Once the lag of 6 is undone both channels equal x, and so does their average. A wrong
        // sign would leave y turned by twice the delay and miss the tolerance.
        for (int k = e[b]; k < e[b + 1]; ++k, ++checked) {
            EXPECT_NEAR(aligned.re[static_cast<size_t>(k)], x.re[static_cast<size_t>(k)], 1e-4) << k;
            EXPECT_NEAR(aligned.im[static_cast<size_t>(k)], x.im[static_cast<size_t>(k)], 1e-4) << k;
        }
    }
    // Bands with another lag are skipped above, so this count keeps the test from passing without
    // having compared enough bins.
    EXPECT_GT(checked, 20);
    // From band 22 upwards the output must be the first channel unchanged, hence the exact
    // comparison even though y is delayed.
    for (int k = e[22]; k < e[32]; ++k) {
        ASSERT_EQ(aligned.re[static_cast<size_t>(k)], x.re[static_cast<size_t>(k)]);
    }
}

TEST(RatioShapeQuantise, ZeroIsHighAndTheEdgesAreLow)
{
    float corr[32] = {}, shaped[32];
    ratio_shape_quantise(corr, shaped);
    // Input 0 gives g = 1.1, clamped to 1, then capped per band; the code is trunc(8 g) / 8 + 1/16.
    const float caps[] = {0.8956f, 0.8797f, 0.8617f, 0.8452f, 0.8245f, 0.7965f, 0.7653f, 0.7233f};
    for (int b = 0; b < 32; ++b) {
        float expected = 0.0625f; // bands 0, 1, 30 and 31
        if (b >= 2 && b <= 18) {
            // With g = 1, trunc(8) / 8 + 1/16 would be 1.0625; the expected 0.9375 means the code
            // stops at 7.
            expected = 0.9375f;
        } else if (b >= 19 && b <= 26) {
            // Band 21 as an example: 8 * 0.8617 = 6.89 truncates to 6, which gives 0.75 + 0.0625 =
            // 0.8125.
            expected = std::trunc(8.0f * caps[b - 19]) / 8.0f + 0.0625f;
        } else if (b >= 27 && b <= 29) {
            expected = 0.6875f; // cap 0.6704
        }
        EXPECT_FLOAT_EQ(shaped[b], expected) << "band " << b;
    }
    // A full correlation is the lowest code.
    std::fill(corr, corr + 32, 1.0f);
    ratio_shape_quantise(corr, shaped);
    // Code 0 still decodes to 1/16, the middle of the lowest step, so the ratio does not reach 0.
    EXPECT_FLOAT_EQ(shaped[10], 0.0625f);
}

class FrontBackLag : public ::testing::TestWithParam<std::pair<double, int>>
{
};

TEST_P(FrontBackLag, QuarterSampleLagWithinTheSearch)
{
    SpacEncoderPtr encoder = makeEncoder(1); // 24 rotation steps
    // This must stop the test on a mismatch, because the weights array below is sized for exactly
    // 24 steps.
    ASSERT_EQ(encoder->params.rotationSteps, 24);
    OwnedSpectrum a = randomSpectrum(9);
    // The parameter counts quarter samples, so 7 becomes a delay of 1.75 samples.
    OwnedSpectrum m = delayed(a, GetParam().first / 4.0);
    float weights[2 * 24 + 31];
    // Equal weights favour no lag, which leaves the correlation alone to decide.
    std::fill(weights, weights + 2 * 24 + 31, 1.0f);
    EXPECT_EQ(front_back_band_lag(a.view(), m.view(), 29, 0, weights, encoder.get()), GetParam().second);
}

// The values 23 and -23 lie one step inside the 24 rotation steps, and 1 and -1 test that a single
// quarter sample is resolved.
INSTANTIATE_TEST_SUITE_P(QuarterSamples, FrontBackLag,
                         ::testing::Values(std::make_pair(0.0, 0), std::make_pair(7.0, 7), std::make_pair(-5.0, -5),
                                           std::make_pair(23.0, 23), std::make_pair(-23.0, -23), std::make_pair(1.0, 1),
                                           std::make_pair(-1.0, -1)));

TEST(SpacEncoderDirection, LagsToAzimuthAndFront)
{
    float az = 0.0f, el = 0.0f;
    const float halfPi = 3.1415927f / 2.0f;
    // A lag equal to the maximum gives asin(1), or 90 degrees. Front and back meet there, since
    // 180 - 90 is 90 again, so the flag in the next call must change nothing.
    spac_encoder_band_direction(21, 0, 21.0f, 1.0f, 1, &az, &el);
    EXPECT_FLOAT_EQ(az, halfPi);
    spac_encoder_band_direction(21, 0, 21.0f, 1.0f, 0, &az, &el);
    EXPECT_FLOAT_EQ(az, halfPi);
    spac_encoder_band_direction(0, 0, 21.0f, 1.0f, 1, &az, &el);
    EXPECT_FLOAT_EQ(az, 0.0f);
    // Straight ahead turns to straight behind: lag 0 gives 0 in front and pi, not -pi, at the
    // back.
    spac_encoder_band_direction(0, 0, 21.0f, 1.0f, 0, &az, &el);
    EXPECT_FLOAT_EQ(az, 3.1415927f);
    spac_encoder_band_direction(-10, 0, 20.0f, 1.0f, 0, &az, &el);
    EXPECT_NEAR(az, -3.1415927f + 3.1415927f / 6.0f, 1e-6); // -30 degrees turned to -150
    // The second pair sets the elevation: 5 of at most 10 gives asin(0.5), or 30 degrees.
    spac_encoder_band_direction(0, 5, 20.0f, 10.0f, 1, &az, &el);
    EXPECT_NEAR(el, 3.1415927f / 6.0f, 1e-6);
}

TEST(SpacEncoderArrays, BandFrequenciesAndEqualisation)
{
    SpacEncoderPtr encoder = makeEncoder(2); // curve B: 4, 2, 1.4, 1 ...
    float centres[32], edges[32], eq[32];
    ASSERT_EQ(spac_encoder_band_centres(encoder.get(), centres, 32), 0);
    // One bin is 48000 / 2048 = 23.4375 Hz wide, so this is exactly bin 887. The value fits a
    // float without rounding, which allows the double comparison.
    EXPECT_DOUBLE_EQ(centres[31], 20789.0625);
    ASSERT_EQ(spac_encoder_band_upper_edges(encoder.get(), edges, 32), 0);
    // The last band ends half a bin above bin 1023, at about 23988 Hz.
    EXPECT_FLOAT_EQ(edges[31], 1023.5f / 2048.0f * 48000.0f);
    float frequencies[32];
    std::fill(frequencies, frequencies + 32, 20000.0f);
    // 60 and 150 Hz read 4 and 2, and 105 Hz lies halfway between them, so it must give 3. 10 Hz
    // takes the first value instead of extrapolating, and 200 Hz gives 1.7, halfway from 2 to 1.4.
    frequencies[0] = 60.0f;
    frequencies[1] = 150.0f;
    frequencies[2] = 105.0f;
    frequencies[3] = 10.0f;
    frequencies[4] = 200.0f;
    ASSERT_EQ(spac_encoder_eq_for_frequencies(encoder.get(), eq, frequencies, 32), 0);
    EXPECT_FLOAT_EQ(eq[0], 4.0f);
    EXPECT_FLOAT_EQ(eq[1], 2.0f);
    EXPECT_FLOAT_EQ(eq[2], 3.0f);
    EXPECT_FLOAT_EQ(eq[3], 4.0f);
    EXPECT_FLOAT_EQ(eq[4], 1.7f);
    EXPECT_FLOAT_EQ(eq[31], 1.0f);
    // The count must match the 32 bands; a shorter array is refused instead of being partly
    // filled.
    EXPECT_EQ(spac_encoder_band_centres(encoder.get(), centres, 31), -1);
    EXPECT_EQ(spac_encoder_band_centres(nullptr, centres, 32), -1);
    float az[4], el[4], r[4];
    EXPECT_EQ(spac_encoder_mic_positions(encoder.get(), az, el, r, 4), 0);
    EXPECT_FLOAT_EQ(az[0], 1.53f);
    EXPECT_FLOAT_EQ(el[3], 0.038f);
    SpacEncoderPtr three = makeEncoder(7);
    // Asking a three-microphone array for four positions is an error, not a partial answer.
    EXPECT_EQ(spac_encoder_mic_positions(three.get(), az, el, r, 4), -1);
    EXPECT_EQ(spac_encoder_mic_count(three.get()), 3);
    // The two getters differ on null: the input count is 0 while the microphone count is -1, so
    // callers cannot share one check.
    EXPECT_EQ(spac_encoder_input_count(nullptr), 0);
    EXPECT_EQ(spac_encoder_mic_count(nullptr), -1);
}

TEST(SpacEncoderArrays, DeviceNamesAndChecks)
{
    for (int id = 1; id <= kSpacEncoderArrayCount; ++id) {
        const char* name = spac_encoder_device_name(id);
        ASSERT_NE(name, nullptr);
        EXPECT_EQ(mic_array_id_from_name(name), id);
        SpacEncoderPtr encoder = makeEncoder(id);
        ASSERT_TRUE(encoder) << id;
        EXPECT_EQ(mic_array_check(name, encoder->params.micCount), 0);
        // A known name with the wrong microphone count must fail too: a three-microphone device is
        // offered 4, any other device 3.
        EXPECT_EQ(mic_array_check(name, encoder->params.micCount == 3 ? 4 : 3), -1);
    }
    EXPECT_EQ(mic_array_check("", 4), -1);
    EXPECT_EQ(mic_array_check(nullptr, 4), -1);
    EXPECT_EQ(mic_array_check("IXA-PHONE-A4", 4), -1); // case-sensitive
    // Id 0 means that the name was not found, which works because valid ids start at 1.
    EXPECT_EQ(mic_array_id_from_name("unknown"), 0);
}

TEST(SpacEncoderArrays, UnknownIdsAreRefusedWithAMessage)
{
    for (int id : {0, 20, -3}) {
        spac_encoder stale{};
        // The pointer starts out non-null, so the null check below proves that a failed create
        // overwrites it. The old object is on the stack and must not be freed.
        spac_encoder* encoder = &stale;
        testing::internal::CaptureStderr();
        spac_encoder_create(&encoder, id);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "Unable to create SPAC encoder data\n");
        EXPECT_EQ(encoder, nullptr);
    }
}

namespace {

// Runs an encoder over a looping plane wave and returns the directions of the last block.
DirectionTablePtr encode(spac_encoder* encoder, const std::vector<std::vector<float>>& wave, int micCount,
                         int blocks = 4)
{
    direction_table* raw = nullptr;
    direction_table_create(&raw, 32);
    DirectionTablePtr directions(raw);
    const int length = static_cast<int>(wave[0].size());
    for (int b = 0; b < blocks; ++b) {
        // A count beyond the fixture's microphones repeats them: the encoder must not read any.
        std::vector<const float*> inputs(static_cast<size_t>(std::max(micCount, 1)), nullptr);
        // The offset wraps at the end of the wave, whose length must be a whole number of hops;
        // otherwise the last block would read past the channel's end.
        const int offset = (b * kSpacEncoderHop) % length;
        for (int m = 0; m < micCount; ++m) {
            inputs[static_cast<size_t>(m)] = wave[static_cast<size_t>(m) % wave.size()].data() + offset;
        }
        spac_encoder_process(encoder, directions.get(), inputs.data(), micCount);
    }
    return directions;
}

PhoneArrayFixture fixtureFor(const spac_encoder* encoder)
{
    // The positions come from the encoder's own parameters, so the simulated time differences
    // match the geometry it assumes.
    const int n = encoder->params.micCount;
    const spac_encoder_params& p = encoder->params;
    return PhoneArrayFixture(std::vector<float>(p.micAzimuths, p.micAzimuths + n),
                             std::vector<float>(p.micElevations, p.micElevations + n),
                             std::vector<float>(p.micRadii, p.micRadii + n), 8192);
}

} // namespace

namespace {

// Lateral angle (from the median plane, positive to the left) of a direction, in degrees: what the
// main pair's time difference determines, whichever side the front/back test picks.
float lateralDeg(float azimuth, float elevation)
{
    // Azimuths of 30 and 150 degrees both give 30 at elevation 0, so a front/back mistake does not
    // show in this angle; the plane-wave test checks that separately.
    return static_cast<float>(std::asin(std::cos(elevation) * std::sin(azimuth)) * 180.0 / kPi);
}

} // namespace

struct PlaneWaveCase
{
    int id;
    float azimuthDeg;
};

class SpacEncoderPlaneWave : public ::testing::TestWithParam<PlaneWaveCase>
{
};

TEST_P(SpacEncoderPlaneWave, ValidBandsReadTheSourceSide)
{
    const PlaneWaveCase c = GetParam();
    SpacEncoderPtr encoder = makeEncoder(c.id);
    const PhoneArrayFixture fixture = fixtureFor(encoder.get());
    const int mics = encoder->params.micCount;
    const auto front = fixture.planeWave(c.azimuthDeg, 0.0f, 11, 0.1f);
    // Mirroring behind the left-right axis keeps the lateral angle: 30 becomes 150. The main pair
    // sees the same delays, so only the front/back decision can tell the two waves apart.
    const auto back = fixture.planeWave(180.0f - c.azimuthDeg, 0.0f, 11, 0.1f);
    DirectionTablePtr d = encode(encoder.get(), front, mics);
    DirectionTablePtr mirror = encode(encoder.get(), back, mics);
    int valid = 0, separated = 0;
    for (int b = 0; b < 32; ++b) {
        const size_t i = static_cast<size_t>(b);
        // Bands outside 9 to 29 are not analysed and must be written as zeros, not left at the
        // table's reset values.
        if (b < 9 || b > 29) {
            EXPECT_EQ(d->azimuth[i], 0.0f) << b;
            EXPECT_EQ(d->elevation[i], 0.0f) << b;
            EXPECT_EQ(d->directness[i], 0.0f) << b;
            continue;
        }
        EXPECT_EQ(d->elevation[i], 0.0f) << "three microphones, or a second pair of lag 0 only";
        // A band below its correlation threshold carries no direction and is left out of both
        // counts.
        if (d->lagAB[i] == kSpacEncoderInvalidLag) {
            continue;
        }
        ++valid;
        EXPECT_NEAR(lateralDeg(d->azimuth[i], d->elevation[i]), lateralDeg(c.azimuthDeg * kPi / 180.0, 0.0), 15.0)
            << "band " << b;
        EXPECT_GT(d->directness[i], 0.7f) << "band " << b;
        // The front/back test tells the source from its mirror image behind the left-right axis.
        if (std::fabs(d->azimuth[i] - mirror->azimuth[i]) > 0.5f) {
            // The closest case is -60 degrees, whose image at -120 is 60 degrees or 1.05 rad away.
            // A gap above 0.5 rad therefore means that the two runs chose different sides.
            ++separated;
        }
    }
    // At least 15 of the 21 analysed bands must carry a lag, or the checks in the loop would prove
    // little.
    EXPECT_GE(valid, 15);
    // This asks for four fifths in whole numbers: with 15 valid bands, 12 must separate the source
    // from its image.
    EXPECT_GE(separated * 5, valid * 4);
}

INSTANTIATE_TEST_SUITE_P(Arrays, SpacEncoderPlaneWave,
                         ::testing::Values(PlaneWaveCase{1, 30.0f}, PlaneWaveCase{1, -60.0f}, PlaneWaveCase{5, 45.0f},
                                           PlaneWaveCase{5, -40.0f}, PlaneWaveCase{6, 20.0f},
                                           PlaneWaveCase{7, -30.0f}));

TEST(SpacEncoder, MirroredArrayNegatesTheAzimuths)
{
    SpacEncoderPtr plain = makeEncoder(7), mirrored = makeEncoder(8);
    // Both encoders get the same samples, made from the plain array's geometry, so any difference
    // comes from their parameters alone.
    const auto wave = fixtureFor(plain.get()).planeWave(40.0f, 0.0f, 12, 0.1f);
    DirectionTablePtr a = encode(plain.get(), wave, 3), b = encode(mirrored.get(), wave, 3);
    int valid = 0;
    for (size_t i = 0; i < 32; ++i) {
        if (a->lagAB[i] != kSpacEncoderInvalidLag) {
            ++valid;
            EXPECT_NEAR(b->azimuth[i], -a->azimuth[i], 1e-6) << i;
            EXPECT_EQ(b->directness[i], a->directness[i]) << i;
        }
    }
    EXPECT_GE(valid, 15);
}

TEST(SpacEncoder, OtherMicrophoneCountsWriteNothing)
{
    SpacEncoderPtr encoder = makeEncoder(1);
    const auto wave = fixtureFor(encoder.get()).planeWave(40.0f, 0.0f, 13, 0.1f);
    DirectionTablePtr d = encode(encoder.get(), wave, 4);
    for (int count : {0, 2, 5, 8}) {
        // Each call makes a new table, so the values seen here are the reset ones unless the
        // encoder wrote to it. Id 1 takes four microphones, and the counts lie on both sides of
        // that.
        DirectionTablePtr untouched = encode(encoder.get(), wave, count, 1);
        for (size_t i = 0; i < 32; ++i) {
            EXPECT_EQ(untouched->directness[i], 0.83f) << "count " << count; // as reset
        }
    }
    // Silence is analysed without faults: every band invalid.
    const std::vector<std::vector<float>> silence(4, std::vector<float>(kSpacEncoderHop, 0.0f));
    // A new encoder is needed because the first one has already processed signal. With silence the
    // band energies are zero, so the normalisation must cope with a zero denominator.
    SpacEncoderPtr fresh = makeEncoder(1);
    DirectionTablePtr quiet = encode(fresh.get(), silence, 4, 1);
    for (size_t i = 0; i < 32; ++i) {
        EXPECT_EQ(quiet->lagAB[i], kSpacEncoderInvalidLag);
        EXPECT_EQ(quiet->directness[i], 0.0f);
    }
}

TEST(SpacEncoderArrays, BinWeightsStayWithinTheirBounds)
{
    SpacEncoderPtr encoder = makeEncoder(17);
    ASSERT_EQ(encoder->params.binWeightsOn, 1);
    const float* w = encoder->params.binWeights;
    const float minima[4] = {0.5522f, 0.4568f, 0.8187f, 0.4568f};
    for (int m = 0; m < 4; ++m) {
        // The four curves lie one after another in a single array, kSpacEncoderWeightBins entries
        // each.
        const float* curve = w + m * kSpacEncoderWeightBins;
        const int flat = m == 0 ? 6 : 5;
        for (int k = 0; k < flat; ++k) {
            EXPECT_EQ(curve[k], 1.0f) << m << " " << k;
        }
        EXPECT_LT(curve[flat], 1.0f); // the dip starts right after
        EXPECT_EQ(curve[kSpacEncoderWeightBins - 1], 1.0f);
        const float lowest = *std::min_element(curve, curve + kSpacEncoderWeightBins);
        EXPECT_FLOAT_EQ(lowest, minima[m]);
        EXPECT_LE(*std::max_element(curve, curve + kSpacEncoderWeightBins), 1.0f);
    }
    EXPECT_TRUE(std::equal(w + kSpacEncoderWeightBins, w + 2 * kSpacEncoderWeightBins, w + 3 * kSpacEncoderWeightBins));
    // The weighted array still reads a plane wave's side.
    const auto wave = fixtureFor(encoder.get()).planeWave(-35.0f, 0.0f, 14, 0.1f);
    DirectionTablePtr d = encode(encoder.get(), wave, 3);
    int valid = 0;
    for (size_t i = 9; i < 30; ++i) {
        if (d->lagAB[i] != kSpacEncoderInvalidLag) {
            ++valid;
            EXPECT_NEAR(lateralDeg(d->azimuth[i], d->elevation[i]), -35.0f, 15.0f) << i;
        }
    }
    // Bands 9 to 29 were visited, so at least 15 of 21 must have kept their lag under the
    // weighting.
    EXPECT_GE(valid, 15);
}
