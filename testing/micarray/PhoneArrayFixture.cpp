/*
 * Builds plane-wave recordings for a free microphone layout. The constructor turns spherical
 * positions into Cartesian metres; planeWave draws one noise spectrum, scales it to the wanted
 * rms, and for each microphone applies the phase of its arrivalDelay and transforms it to samples.
 * The microphones differ only in delay, as no directivity is applied.
 */
#include "PhoneArrayFixture.h"

#include <fftw3.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <random>

namespace {

constexpr double kPi = 3.14159265358979323846;

} // namespace

PhoneArrayFixture::PhoneArrayFixture(const std::vector<float>& azimuths, const std::vector<float>& elevations,
                                     const std::vector<float>& radii, int length, int sampleRate)
    : size(length)
    , rate(sampleRate)
{
    // azimuths sets the number of microphones, so elevations and radii must be at least as long.
    // Azimuth 0 points along +x and pi / 2 along +y.
    for (size_t m = 0; m < azimuths.size(); ++m) {
        const double az = azimuths[m], el = elevations[m], r = radii[m];
        metres.push_back({r * std::cos(el) * std::cos(az), r * std::cos(el) * std::sin(az), r * std::sin(el)});
    }
}

double PhoneArrayFixture::arrivalDelay(int mic, float azimuthDeg, float elevationDeg) const
{
    const double az = azimuthDeg * kPi / 180.0, el = elevationDeg * kPi / 180.0;
    const double s[3] = {std::cos(el) * std::cos(az), std::cos(el) * std::sin(az), std::sin(el)};
    const std::vector<double>& p = metres[static_cast<size_t>(mic)];
    // Negative when the microphone is nearer to the source than the centre: 0.07 m along +y with a
    // wave from 90 degrees gives about -9.8 samples.
    return -(p[0] * s[0] + p[1] * s[1] + p[2] * s[2]) / kSpeedOfSound * rate;
}

std::vector<std::vector<float>> PhoneArrayFixture::planeWave(float azimuthDeg, float elevationDeg, unsigned seed,
                                                             float level) const
{
    const int bins = size / 2 + 1;
    // Flat complex Gaussian spectrum from the raw MT19937 outputs (Box-Muller), without DC and Nyquist.
    std::mt19937 engine(seed);
    // The engine is captured by reference, so calls continue one sequence. The 0.5 offset keeps
    // the logarithm's argument above zero.
    auto gaussian = [&engine]() {
        const double u1 = (static_cast<double>(engine()) + 0.5) / 4294967296.0;
        const double u2 = (static_cast<double>(engine()) + 0.5) / 4294967296.0;
        return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * kPi * u2);
    };
    std::vector<std::complex<double>> source(static_cast<size_t>(bins));
    double energy = 0.0;
    for (int k = 1; k < bins - 1; ++k) {
        source[static_cast<size_t>(k)] = {gaussian(), gaussian()};
        // The factor 2 counts the mirrored negative-frequency bin that a real signal implies.
        energy += 2.0 * std::norm(source[static_cast<size_t>(k)]);
    }
    const double unit = level / std::sqrt(energy);
    std::vector<std::vector<float>> channels;
    std::vector<std::complex<double>> spectrum(static_cast<size_t>(bins));
    std::vector<double> time(static_cast<size_t>(size));
    for (int m = 0; m < microphones(); ++m) {
        const double delay = arrivalDelay(m, azimuthDeg, elevationDeg);
        // The spectrum is rebuilt in full for each microphone because the transform below
        // overwrites it. The first and last bins stay zero, as source is zero there.
        for (int k = 0; k < bins; ++k) {
            const double phase = -2.0 * kPi * k * delay / size;
            spectrum[static_cast<size_t>(k)] =
                source[static_cast<size_t>(k)] * unit * std::complex<double>(std::cos(phase), std::sin(phase));
        }
        // The inverse transform is unnormalised, which the division by sqrt(energy) relies on to
        // make the rms equal level.
        fftw_plan plan =
            fftw_plan_dft_c2r_1d(size, reinterpret_cast<fftw_complex*>(spectrum.data()), time.data(), FFTW_ESTIMATE);
        fftw_execute(plan);
        fftw_destroy_plan(plan);
        channels.emplace_back(time.begin(), time.end());
    }
    return channels;
}
