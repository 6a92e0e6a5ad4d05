/*
 * Tests the power-of-two FFT plan, the mixed-radix FFT and the vector helpers. Forward results are
 * held against known spectra, a direct DFT or an external reference, and inverses against the
 * original signal. The plan's inverse leaves a factor n that the caller removes with its scale,
 * whereas the mixed-radix inverse, called here with a last argument of 1, returns the signal at
 * its original level. Several tests depend on noise giving the same samples for the same length
 * and seed.
 */
#include "core/FftPlan.h"
#include "core/MixedRadixFft.h"
#include "core/VectorOps.h"

#include "AudioReference.h"
#include "AudioTestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

FftPlanPtr makePlan(int n, int realInput = 1)
{
    fft_plan* plan = nullptr;
    fft_create(&plan, n, realInput);
    return FftPlanPtr(plan);
}

class FftPlanSizes : public ::testing::TestWithParam<int>
{
};

TEST_P(FftPlanSizes, ImpulseGivesFlatSpectrumAndComesBackScaledByN)
{
    const int n = GetParam();
    FftPlanPtr plan = makePlan(n);
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->log2Size, static_cast<int>(std::lround(std::log2(n))));
    EXPECT_FLOAT_EQ(plan->gain, 1.0f);
    EXPECT_FLOAT_EQ(plan->scale, 1.0f / n);
    // A real signal of n samples needs only bins 0 to n / 2, because the rest mirror them; both
    // spectrum arrays therefore have n / 2 + 1 entries.
    std::vector<float> x(static_cast<size_t>(n), 0.0f), re(static_cast<size_t>(n / 2 + 1)),
        im(static_cast<size_t>(n / 2 + 1)), back(static_cast<size_t>(n));
    x[0] = 1.0f;
    fft_forward(plan.get(), x.data(), re.data(), im.data());
    for (int k = 0; k <= n / 2; ++k) {
        EXPECT_FLOAT_EQ(re[static_cast<size_t>(k)], 1.0f);
        EXPECT_FLOAT_EQ(im[static_cast<size_t>(k)], 0.0f);
    }
    fft_inverse(plan.get(), re.data(), im.data(), back.data());
    // An impulse of 1 comes back as n, since the inverse does not scale. The tolerance grows with
    // n for the same reason.
    EXPECT_NEAR(back[0], static_cast<float>(n), 1e-4 * n);
    for (int i = 1; i < n; ++i) {
        EXPECT_NEAR(back[static_cast<size_t>(i)], 0.0f, 1e-4 * n);
    }
    EXPECT_FLOAT_EQ(x[0], 1.0f) << "the input block must survive the transform";
}

TEST_P(FftPlanSizes, ForwardInverseTimesScaleIsIdentity)
{
    const int n = GetParam();
    FftPlanPtr plan = makePlan(n);
    ASSERT_TRUE(plan);
    const std::vector<float> x = noise(n, 7u + static_cast<unsigned>(n));
    const std::vector<float> copy = x;
    std::vector<float> re(static_cast<size_t>(n / 2 + 1)), im(static_cast<size_t>(n / 2 + 1)),
        back(static_cast<size_t>(n));
    fft_forward(plan.get(), x.data(), re.data(), im.data());
    // The forward transform must leave its input untouched, so this compares bit for bit with a
    // copy taken before.
    EXPECT_EQ(x, copy);
    fft_inverse(plan.get(), re.data(), im.data(), back.data());
    for (int i = 0; i < n; ++i) {
        EXPECT_NEAR(back[static_cast<size_t>(i)] * plan->scale, x[static_cast<size_t>(i)], 2e-6 * std::log2(n));
    }
}

INSTANTIATE_TEST_SUITE_P(PowersOfTwo, FftPlanSizes,
                         ::testing::Values(4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096));

TEST(FftPlan, MatchesDoublePrecisionDftAtEverySizeFrom4To4096)
{
    std::string why;
    if (!audioReferenceAvailable(&why)) {
        GTEST_SKIP() << why;
    }
    std::vector<int> sizes;
    // The first number is the count of sizes, filled in after the loop. Each size then adds its
    // length and its samples.
    std::vector<double> request{0.0};
    for (int n = 4; n <= 4096; n *= 2) {
        sizes.push_back(n);
        const std::vector<float> x = noise(n, 7u + static_cast<unsigned>(n));
        request.push_back(n);
        request.insert(request.end(), x.begin(), x.end());
    }
    request[0] = static_cast<double>(sizes.size());
    const AudioReferenceResult reference = runAudioReference("dft", request);
    ASSERT_TRUE(reference.ok) << reference.error;
    size_t at = 0;
    for (int n : sizes) {
        SCOPED_TRACE(n);
        FftPlanPtr plan = makePlan(n);
        // The same length and seed as in the request loop give the same signal again, so the
        // inputs need not be kept.
        const std::vector<float> x = noise(n, 7u + static_cast<unsigned>(n));
        std::vector<float> re(static_cast<size_t>(n / 2 + 1)), im(static_cast<size_t>(n / 2 + 1));
        fft_forward(plan.get(), x.data(), re.data(), im.data());
        // The reply holds n / 2 + 1 real then n / 2 + 1 imaginary parts for each size, n + 2 in
        // all. The check stops the test before a short reply could be read past its end.
        ASSERT_LE(at + static_cast<size_t>(n + 2), reference.values.size());
        // Float rounding of an n-point transform of unit noise grows like sqrt(n) log2(n) epsilon.
        const double tolerance = 1e-6 * std::sqrt(static_cast<double>(n)) * std::log2(n) * 4;
        for (int k = 0; k <= n / 2; ++k) {
            ASSERT_NEAR(re[static_cast<size_t>(k)], reference.values[at + static_cast<size_t>(k)], tolerance) << k;
            ASSERT_NEAR(im[static_cast<size_t>(k)], reference.values[at + static_cast<size_t>(n / 2 + 1 + k)],
                        tolerance)
                << k;
        }
        at += static_cast<size_t>(n + 2);
    }
    // Over the eleven sizes the reply must be used up exactly: 8188 + 22 = 8210 values.
    EXPECT_EQ(at, reference.values.size());
}

TEST(FftPlan, InverseIgnoresImaginaryPartsOfDcAndNyquist)
{
    const int n = 64;
    FftPlanPtr plan = makePlan(n);
    std::vector<float> re = noise(n / 2 + 1, 1), im = noise(n / 2 + 1, 2);
    std::vector<float> a(n), b(n);
    fft_inverse(plan.get(), re.data(), im.data(), a.data());
    // Bins 0 and n / 2 of a real signal have no imaginary part. The inverse must drop whatever
    // stands there, so even these large values may not change a single bit of the output.
    im[0] = 123.0f;
    im[n / 2] = -77.0f;
    fft_inverse(plan.get(), re.data(), im.data(), b.data());
    EXPECT_EQ(a, b);
}

TEST(FftPlan, RefusesSizesThatAreNotPowersOfTwoOrBelowFour)
{
    for (int n : {0, -8, 1, 2, 3, 6, 12, 1000, 4095}) {
        // The pointer starts as some non-null address, so finding null afterwards proves that a
        // refused size makes fft_create overwrite it, not merely leave it alone.
        fft_plan* plan = reinterpret_cast<fft_plan*>(&n);
        fft_create(&plan, n, 1);
        EXPECT_EQ(plan, nullptr) << n;
    }
    fft_free(nullptr);
}

TEST(FftPlan, ComplexTransformsMatchDirectDftAndComeBackScaledByN)
{
    const int n = 32;
    FftPlanPtr plan = makePlan(n, 0);
    ASSERT_TRUE(plan);
    EXPECT_FALSE(plan->realInput);
    const std::vector<float> inRe = noise(n, 3), inIm = noise(n, 4);
    std::vector<float> outRe(n), outIm(n), backRe(n), backIm(n);
    fft_forward_complex(plan.get(), inRe.data(), inIm.data(), outRe.data(), outIm.data());
    for (int k = 0; k < n; ++k) {
        double sr = 0, si = 0;
        for (int m = 0; m < n; ++m) {
            // The reference is the defining sum with a negative exponent in the forward direction,
            // multiplied out into real and imaginary parts and accumulated in double precision.
            const double phi = -2.0 * M_PI * k * m / n;
            sr += inRe[m] * std::cos(phi) - inIm[m] * std::sin(phi);
            si += inRe[m] * std::sin(phi) + inIm[m] * std::cos(phi);
        }
        EXPECT_NEAR(outRe[k], sr, 1e-4);
        EXPECT_NEAR(outIm[k], si, 1e-4);
    }
    fft_inverse_complex(plan.get(), outRe.data(), outIm.data(), backRe.data(), backIm.data());
    for (int k = 0; k < n; ++k) {
        EXPECT_NEAR(backRe[k] * plan->scale, inRe[k], 1e-5);
        EXPECT_NEAR(backIm[k] * plan->scale, inIm[k], 1e-5);
    }
}

TEST(MixedRadixFft, WritesAll2048BinsAndInverseLeavesImaginaryNegated)
{
    const int n = 2048;
    MixedRadixFftPtr fft(mixed_radix_fft_create(n, 1));
    ASSERT_TRUE(fft);
    const std::vector<float> x = noise(n, 5);
    // The outputs start as NaN so that a bin the transform fails to write shows up as not finite.
    std::vector<float> re(n, NAN), im(n, NAN), back(n);
    EXPECT_EQ(mixed_radix_fft_forward_real(fft.get(), x.data(), re.data(), im.data()), 0);
    // The loop starts at 1 because the mirror of bin 0 would be index 2048, one past the end. Bin
    // 1024 is its own mirror, so its imaginary part must be close to zero.
    for (int k = 1; k < n; ++k) {
        ASSERT_TRUE(std::isfinite(re[k]) && std::isfinite(im[k])) << k;
        // The upper half is the conjugate mirror of the lower half.
        EXPECT_NEAR(re[k], re[n - k], 1e-3);
        EXPECT_NEAR(im[k], -im[n - k], 1e-3);
    }
    const std::vector<float> imBefore = im;
    EXPECT_EQ(mixed_radix_fft_inverse_real(fft.get(), re.data(), im.data(), back.data(), 1), 0);
    for (int k = 0; k < n; ++k) {
        // The inverse negates the caller's imaginary array in place. Code that needs the spectrum
        // afterwards has to keep a copy or negate it back.
        EXPECT_EQ(im[k], -imBefore[k]);
        EXPECT_NEAR(back[k], x[k], 1e-5);
    }
    // A second call with the same arrays takes the conjugate spectrum: the time-reversed signal.
    mixed_radix_fft_inverse_real(fft.get(), re.data(), im.data(), back.data(), 1);
    for (int k = 0; k < n; ++k) {
        // The modulo leaves sample 0 in place while the others run backwards: output 1 is input
        // 2047.
        EXPECT_NEAR(back[k], x[(n - k) % n], 1e-5);
    }

    std::string why;
    if (!audioReferenceAvailable(&why)) {
        GTEST_SKIP() << why;
    }
    std::vector<double> input{1.0, static_cast<double>(n)};
    input.insert(input.end(), x.begin(), x.end());
    const AudioReferenceResult reference = runAudioReference("dft", input);
    ASSERT_TRUE(reference.ok) << reference.error;
    for (int k = 0; k <= n / 2; ++k) {
        // This comparison with the forward spectrum works only because the two inverse calls above
        // negated the imaginary parts twice, restoring their sign.
        EXPECT_NEAR(re[k], reference.values[static_cast<size_t>(k)], 1e-4);
        EXPECT_NEAR(im[k], reference.values[static_cast<size_t>(n / 2 + 1 + k)], 1e-4);
    }
}

TEST(MixedRadixFft, AcceptsSmallPrimeFactorsAndRefusesLargerOnes)
{
    // The largest prime factor accepted here is 37, even when squared to 1369, whereas 41 is
    // refused both alone and as a factor of 82.
    for (int n : {1, 6, 37, 2 * 3 * 5 * 7, 1000, 37 * 37}) {
        MixedRadixFftPtr fft(mixed_radix_fft_create(n, 1));
        EXPECT_TRUE(fft) << n;
    }
    for (int n : {0, -4, 41, 2 * 41, 1009}) {
        MixedRadixFftPtr fft(mixed_radix_fft_create(n, 1));
        EXPECT_FALSE(fft) << n;
    }
    EXPECT_EQ(mixed_radix_fft_free(nullptr), 0);
}

TEST(MixedRadixFft, ComplexInverseUndoesForward)
{
    // 60 is 2 * 2 * 3 * 5, so this round trip goes through several different radices.
    const int n = 60;
    MixedRadixFftPtr fft(mixed_radix_fft_create(n, 1));
    const std::vector<float> re = noise(n, 8), im = noise(n, 9);
    std::vector<float> fr(n), fi(n), br(n), bi(n);
    mixed_radix_fft_forward_complex(fft.get(), re.data(), im.data(), fr.data(), fi.data());
    mixed_radix_fft_inverse_complex(fft.get(), fr.data(), fi.data(), br.data(), bi.data(), 1);
    for (int k = 0; k < n; ++k) {
        EXPECT_NEAR(br[k], re[k], 1e-5);
        EXPECT_NEAR(bi[k], im[k], 1e-5);
    }
}

TEST(VectorOps, InPlaceOperationsGiveTheSameResultsAsSeparateOutputs)
{
    const int n = 37; // not a multiple of eight, so the tail is covered too
    const std::vector<float> a = noise(n, 10), b = noise(n, 11), c = noise(n, 12);
    std::vector<float> out(n), inPlace = b;
    vec_scale_add(a.data(), b.data(), out.data(), 0.5f, n);
    // The second input is also the output. Each element must be read before it is overwritten for
    // the result to equal the separate run.
    vec_scale_add(a.data(), inPlace.data(), inPlace.data(), 0.5f, n);
    EXPECT_EQ(out, inPlace);
    for (int i = 0; i < n; ++i) {
        EXPECT_FLOAT_EQ(out[i], a[i] * 0.5f + b[i]);
    }
    inPlace = a;
    vec_mul(inPlace.data(), b.data(), inPlace.data(), n);
    vec_mul_add(a.data(), b.data(), c.data(), out.data(), n);
    for (int i = 0; i < n; ++i) {
        EXPECT_FLOAT_EQ(inPlace[i], a[i] * b[i]);
        EXPECT_FLOAT_EQ(out[i], a[i] * b[i] + c[i]);
    }
    std::vector<float> re(n), im(n);
    // The first factor is a + ib and the second c + ia; reusing a as an imaginary part gives the a
    // * a term in the expected result.
    vec_complex_mul(a.data(), b.data(), c.data(), a.data(), re.data(), im.data(), n);
    for (int i = 0; i < n; ++i) {
        EXPECT_FLOAT_EQ(re[i], a[i] * c[i] - b[i] * a[i]);
        EXPECT_FLOAT_EQ(im[i], a[i] * a[i] + b[i] * c[i]);
    }
    std::vector<float> untouched = a;
    // A count of zero or below must write nothing, so the copy has to remain equal to a.
    vec_add(a.data(), b.data(), untouched.data(), 0);
    vec_scale(a.data(), untouched.data(), 2.0f, -3);
    EXPECT_EQ(untouched, a);
}

} // namespace
