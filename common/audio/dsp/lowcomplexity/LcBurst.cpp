/*
 * Builds a noise burst whose decay time and start gain vary with frequency. Sign noise is
 * transformed once per output, optionally mixed between two outputs for coherence, and then
 * brought back to time one narrow band at a time. Each band is multiplied by its own exponential
 * envelope before the bands are summed, because a decay in time cannot be applied to the whole
 * spectrum at once. The FFTW plans are tied to the working vectors, which therefore keep their
 * size and place until the plans are destroyed.
 */
#include "LcBurst.h"

#include "LcBandConstants.h"
#include "core/FftwLock.h"

#include <fftw3.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <mutex>
#include <random>

namespace {

constexpr int kBurstBins = kLcBurstLength / 2 + 1;
constexpr int kBurstBands = 513;
constexpr int kBinsPerBand = 16;
constexpr double kPi = 3.14159265358979323846;

} // namespace

void random_signs(float* values, int count, int seed)
{
    std::mt19937 engine(static_cast<uint32_t>(seed + 12345));
    for (int i = 0; i < count; ++i) {
        // The quotient lies in [0, 1); exactly 0.5 yields -1.
        const double uniform = static_cast<double>(engine()) / 4294967296.0;
        values[i] = uniform > 0.5 ? 1.0f : -1.0f;
    }
}

float lc_band_interpolate(float f, int bands, const float* bandFrequencies, const float* values)
{
    if (bands <= 0) {
        return 0.0f;
    }
    // Written as a negation so that a NaN frequency also returns the first value.
    if (!(f > bandFrequencies[0])) {
        return values[0];
    }
    for (int b = 1; b < bands; ++b) {
        if (f <= bandFrequencies[b]) {
            // Here f is above the previous frequency and at most this one, so the divisor is
            // positive even when frequencies repeat. Between 50 Hz (1.25) and 150 Hz (1.0), f = 75
            // gives x = 0.25 and 1.1875.
            const float x = (f - bandFrequencies[b - 1]) / (bandFrequencies[b] - bandFrequencies[b - 1]);
            return (1.0f - x) * values[b - 1] + x * values[b];
        }
    }
    return values[bands - 1];
}

std::vector<std::vector<float>> lc_reverb_burst(int sampleRate, int bands, const float* bandFrequencies,
                                                const float* reverbTimes, const float* bandGains, int outputs)
{
    using Complex = std::complex<double>;
    std::vector<double> decay(kBurstBands), start(kBurstBands);
    for (int m = 0; m < kBurstBands; ++m) {
        // Lower edge of band m: 16 bins of sampleRate / 16384 each make sampleRate / 1024.
        const float f = static_cast<float>(m) * static_cast<float>(sampleRate) / 1024.0f;
        const double t = lc_band_interpolate(f, bands, bandFrequencies, reverbTimes);
        // Factor per sample that brings the amplitude to 10^-3, or -60 dB, after t seconds. With t
        // = 0.5 at 48000 Hz that takes 24000 samples, so the burst ends about 41 dB down.
        decay[static_cast<size_t>(m)] = std::pow(10.0, -3.0 / (t * sampleRate));
        start[static_cast<size_t>(m)] = lc_band_interpolate(f, bands, bandFrequencies, bandGains);
    }
    std::vector<double> time(kLcBurstLength);
    std::vector<Complex> bins(kBurstBins), band(kBurstBins);
    fftw_plan forward, inverse;
    {
        // FFTW's planner is not thread-safe, so creating and destroying plans takes the shared
        // lock; executing them does not need it.
        std::lock_guard<std::mutex> lock(fftwPlannerMutex());
        forward = fftw_plan_dft_r2c_1d(kLcBurstLength, time.data(), reinterpret_cast<fftw_complex*>(bins.data()),
                                       FFTW_ESTIMATE);
        inverse = fftw_plan_dft_c2r_1d(kLcBurstLength, reinterpret_cast<fftw_complex*>(band.data()), time.data(),
                                       FFTW_ESTIMATE);
    }
    std::vector<std::vector<Complex>> spectra;
    std::vector<float> noise(kLcBurstLength);
    for (int c = 0; c < outputs; ++c) {
        random_signs(noise.data(), kLcBurstLength, c);
        for (int n = 0; n < kLcBurstLength; ++n) {
            // FFTW leaves its transforms unnormalised, so the factor 1/N for the round trip is
            // applied here.
            time[static_cast<size_t>(n)] = noise[static_cast<size_t>(n)] / static_cast<double>(kLcBurstLength);
        }
        fftw_execute(forward);
        spectra.push_back(bins);
    }
    if (outputs == 2) {
        // Channel 1 keeps the low-frequency coherence of a diffuse field at the two ears.
        for (int l = 1; l < kBurstBins; ++l) {
            const double f = l / 8192.0 * sampleRate / 2.0;
            const double x = kPi * f / 550.0;
            // At 275 Hz, sin(x)/x is 0.637 and the taper 0.898, so t = 0.572 and channel 1 keeps
            // 0.820 of its own noise. The squares of both factors add up to 1, which preserves the
            // expected power. From 2700 Hz upwards t is 0.
            const double t = std::sin(x) / x * std::max(0.0, 1.0 - f / 2700.0);
            spectra[1][static_cast<size_t>(l)] =
                t * spectra[0][static_cast<size_t>(l)] + std::sqrt(1.0 - t * t) * spectra[1][static_cast<size_t>(l)];
        }
        // The limit t = 1 at zero frequency, set apart because sin(x)/x would divide by zero
        // there.
        spectra[1][0] = spectra[0][0];
    }
    std::vector<std::vector<float>> burst(static_cast<size_t>(outputs), std::vector<float>(kLcBurstLength));
    std::vector<double> sum(kLcBurstLength);
    for (int c = 0; c < outputs; ++c) {
        std::fill(sum.begin(), sum.end(), 0.0);
        // The last band would start at the Nyquist bin alone and is left empty.
        for (int m = 0; m < kBurstBands - 1; ++m) {
            // The complex-to-real transform may overwrite its input, so the band is cleared and
            // refilled each time.
            std::fill(band.begin(), band.end(), Complex(0.0, 0.0));
            for (int k = m * kBinsPerBand; k < (m + 1) * kBinsPerBand; ++k) {
                band[static_cast<size_t>(k)] = spectra[static_cast<size_t>(c)][static_cast<size_t>(k)];
            }
            fftw_execute(inverse);
            const double d = decay[static_cast<size_t>(m)];
            double envelope = start[static_cast<size_t>(m)];
            for (int n = 0; n < kLcBurstLength; ++n) {
                sum[static_cast<size_t>(n)] += time[static_cast<size_t>(n)] * envelope;
                envelope *= d;
            }
        }
        for (int n = 0; n < kLcBurstLength; ++n) {
            burst[static_cast<size_t>(c)][static_cast<size_t>(n)] = static_cast<float>(sum[static_cast<size_t>(n)]);
        }
    }
    {
        std::lock_guard<std::mutex> lock(fftwPlannerMutex());
        fftw_destroy_plan(forward);
        fftw_destroy_plan(inverse);
    }
    return burst;
}
