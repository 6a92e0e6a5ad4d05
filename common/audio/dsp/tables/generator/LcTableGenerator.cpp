// Tables of the low-complexity renderers (tables/LcTables.h), written by audio_dsp_table_generator.
//
// Filter-bank prototypes, 2 x 10240 taps. Prototype 0 is zero-phase about tap 5119.5 with the squared
// magnitude 0.5 erfc(kappa (x + 0.3 x^3)), x = f - 1/2 in bins of 1/2048 cycles per sample (an odd warp of
// x keeps the complement): the response is -3 dB at half a bin and the squared responses of neighbouring
// bins add up to one, so the bank has a flat overall response and hardly any echo. The taps are then
// scaled on each of the 1024 phases so that the sum of squares over the ten taps of a phase is e0/4 (the
// bank's gain is exactly 1 for every hop from 32 to 1024), and kappa is found by bisection so that the
// peak at tap 5120 is 1.0. Prototype 1 (low delay) is the same design without the warp, with its own
// kappa, on a Kaiser window (beta 2) of 5113 taps about tap 2556, scaled per phase to the product sum e1/4
// of the low-delay bank at hop 128, and tilted by exp(alpha (n - 2556)), which leaves those product sums
// alone and moves the peak to tap 2784 (alpha by bisection, balancing the taps either side of the peak);
// kappa is found so that the peak is 1.0. Taps beyond 5112 are 0.
//
// Band HRTF, 25 x 90 x 37: planes 0 to 23 are the left-ear magnitude of the binaural HRTF set's rigid
// sphere (radius 8.75 cm, ear at azimuth +90 degrees, speed of sound 343 m/s) at the 24 critical-band
// centres, on the grid of azimuth 4k and elevation 5l - 90 degrees. Plane 24 is the interaural delay
// in ms of the same sphere along the path round it, -(a/c)(asin s + s) x 1000 with s = cos(el) sin(az)
// the direction's component towards the left ear (negative on the left; 0 at 0 and 180 degrees and at
// the poles).
//
// Stored burst, 2 x 16384: lc_reverb_burst (lowcomplexity/LcBurst.h) with the binaural renderer's
// parameters: 48 kHz, the 24 critical-band centres, the halved reverberation times and the
// diffuse-field equalisation at the centres as start gains, 2 outputs.

#include "LcTableGenerator.h"

#include "lowcomplexity/LcBandConstants.h"
#include "lowcomplexity/LcBurst.h"
#include "tables/LcTables.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdlib>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kTaps = 10240;
constexpr int kPhases = 1024;
constexpr int kDesignSize = kTaps * 8;
constexpr double kE0 = 5.487604;
constexpr double kE1 = 4.54456;
// Steepens the symmetric prototype's skirts (stopband below -72 dB from 1.25 bins) while its echoes stay
// below 0.0004.
constexpr double kSymmetricWarp = 0.3;
constexpr double kSphereRadius = 0.0875;
constexpr double kSpeedOfSound = 343.0;

// Zero-phase taps about centre of the erfc power-complementary design, the first length of them.
std::vector<double> powerComplementary(double kappa, double warp, double centre, int length)
{
    using Complex = std::complex<double>;
    const int bins = kDesignSize / 2 + 1;
    std::vector<Complex> spectrum(static_cast<size_t>(bins));
    for (int k = 0; k < bins; ++k) {
        const double cycles = static_cast<double>(k) / kDesignSize;
        const double f = cycles * 2048.0;
        const double x = f - 0.5;
        const double magnitude = std::sqrt(0.5 * std::erfc(kappa * (x + warp * x * x * x)));
        const double phase = -2.0 * kPi * cycles * centre;
        spectrum[static_cast<size_t>(k)] = magnitude * Complex(std::cos(phase), std::sin(phase));
    }
    spectrum[static_cast<size_t>(bins - 1)] = spectrum[static_cast<size_t>(bins - 1)].real();
    std::vector<double> time(kDesignSize);
    fftw_plan plan =
        fftw_plan_dft_c2r_1d(kDesignSize, reinterpret_cast<fftw_complex*>(spectrum.data()), time.data(), FFTW_ESTIMATE);
    fftw_execute(plan);
    fftw_destroy_plan(plan);
    time.resize(static_cast<size_t>(length));
    return time;
}

std::vector<double> symmetricPrototype(double kappa)
{
    std::vector<double> p = powerComplementary(kappa, kSymmetricWarp, 5119.5, kTaps);
    for (int r = 0; r < kPhases; ++r) {
        double sum = 0.0;
        for (int n = r; n < kTaps; n += kPhases) {
            sum += p[static_cast<size_t>(n)] * p[static_cast<size_t>(n)];
        }
        const double scale = std::sqrt(kE0 / 4.0 / sum);
        for (int n = r; n < kTaps; n += kPhases) {
            p[static_cast<size_t>(n)] *= scale;
        }
    }
    return p;
}

double besselI0(double x)
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 200 && term > 1e-17 * sum; ++k) {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
    }
    return sum;
}

constexpr double kLowDelayCentre = 2556.0; // the low-delay bank's symmetry point at hop 128
constexpr int kLowDelaySupport = 5113;
constexpr int kLowDelayPeak = 2784;

std::vector<double> lowDelayPrototype(double kappa)
{
    std::vector<double> q = powerComplementary(kappa, 0.0, kLowDelayCentre, kLowDelaySupport);
    const double beta = 2.0;
    for (int n = 0; n < kLowDelaySupport; ++n) {
        const double x = 2.0 * n / (kLowDelaySupport - 1) - 1.0;
        q[static_cast<size_t>(n)] *= besselI0(beta * std::sqrt(std::max(0.0, 1.0 - x * x))) / besselI0(beta);
    }
    q.resize(kTaps, 0.0);
    // Product sums of the taps n and 5112 - n that the low-delay bank pairs up; n and its partner share
    // one scale, so the sums come out exact.
    std::vector<double> scale(kPhases, 1.0);
    for (int r = 0; r < kPhases; ++r) {
        double sum = 0.0;
        for (int n = r; n < kLowDelaySupport; n += kPhases) {
            sum += q[static_cast<size_t>(n)] * q[static_cast<size_t>(kLowDelaySupport - 1 - n)];
        }
        scale[static_cast<size_t>(r)] = sum > 0.0 ? std::sqrt(kE1 / 4.0 / sum) : 1.0;
    }
    for (int n = 0; n < kLowDelaySupport; ++n) {
        q[static_cast<size_t>(n)] *= scale[static_cast<size_t>(n % kPhases)];
    }
    // The tilt that balances the two neighbours of tap 2784 puts the peak on it.
    auto leansLeft = [&q](double alpha) {
        const double before =
            q[static_cast<size_t>(kLowDelayPeak - 1)] * std::exp(alpha * (kLowDelayPeak - 1 - kLowDelayCentre));
        const double after =
            q[static_cast<size_t>(kLowDelayPeak + 1)] * std::exp(alpha * (kLowDelayPeak + 1 - kLowDelayCentre));
        return before > after;
    };
    double lo = 0.0, hi = 0.01;
    for (int i = 0; i < 60; ++i) {
        const double alpha = 0.5 * (lo + hi);
        (leansLeft(alpha) ? lo : hi) = alpha;
    }
    for (int n = 0; n < kLowDelaySupport; ++n) {
        q[static_cast<size_t>(n)] *= std::exp(hi * (n - kLowDelayCentre));
    }
    return q;
}

// Bisection on kappa so that taps[peak] is 1; the peak falls as kappa grows for both designs.
template <typename Design>
std::vector<double> tunedForUnitPeak(Design design, int peak, double lo, double hi)
{
    for (int i = 0; i < 40; ++i) {
        const double kappa = 0.5 * (lo + hi);
        (design(kappa)[static_cast<size_t>(peak)] > 1.0 ? lo : hi) = kappa;
    }
    std::vector<double> p = design(0.5 * (lo + hi));
    const double peakValue = p[static_cast<size_t>(peak)];
    if (std::fabs(peakValue - 1.0) > 1e-6) {
        std::fprintf(stderr, "prototype peak %.9g at %d, not 1\n", peakValue, peak);
        std::exit(1);
    }
    return p;
}

std::vector<float> prototypes()
{
    std::vector<float> taps;
    for (const std::vector<double>& p : {tunedForUnitPeak(symmetricPrototype, 5120, 3.0, 7.0),
                                         tunedForUnitPeak(lowDelayPrototype, kLowDelayPeak, 2.0, 8.0)}) {
        for (double v : p) {
            taps.push_back(static_cast<float>(v));
        }
    }
    return taps;
}

std::vector<float> bandHrtf()
{
    std::vector<float> table(static_cast<size_t>(kLcBandHrtfPlanes) * kLcBandHrtfColumns * kLcBandHrtfRows);
    auto at = [](int plane, int column, int row) {
        return (static_cast<size_t>(plane) * kLcBandHrtfColumns + static_cast<size_t>(column)) * kLcBandHrtfRows +
               static_cast<size_t>(row);
    };
    for (int column = 0; column < kLcBandHrtfColumns; ++column) {
        for (int row = 0; row < kLcBandHrtfRows; ++row) {
            const double az = 4.0 * column * kPi / 180.0, el = (5.0 * row - 90.0) * kPi / 180.0;
            double towardsLeft = std::clamp(std::cos(el) * std::sin(az), -1.0, 1.0);
            if (std::fabs(towardsLeft) < 1e-9) {
                towardsLeft = 0.0; // straight ahead, behind and at the poles
            }
            const double theta = std::acos(towardsLeft);
            for (int plane = 0; plane < kLcCriticalBands; ++plane) {
                const double mu = 2.0 * kPi * kLcCriticalBandHz[plane] * kSphereRadius / kSpeedOfSound;
                table[at(plane, column, row)] = static_cast<float>(std::abs(table_sphere_response(mu, theta)));
            }
            const double delayMs = -(kSphereRadius / kSpeedOfSound) * (std::asin(towardsLeft) + towardsLeft) * 1000.0;
            table[at(kLcCriticalBands, column, row)] = static_cast<float>(delayMs);
        }
    }
    return table;
}

std::vector<float> storedBurst()
{
    float times[kLcCriticalBands];
    for (int b = 0; b < kLcCriticalBands; ++b) {
        times[b] = kLcReverbTimesFull[b] * 0.5f;
    }
    const std::vector<std::vector<float>> burst =
        lc_reverb_burst(48000, kLcCriticalBands, kLcCriticalBandHz, times, kLcDiffuseEq, 2);
    std::vector<float> table;
    for (const std::vector<float>& channel : burst) {
        table.insert(table.end(), channel.begin(), channel.end());
    }
    return table;
}

void writeFloats(FILE* out, const char* name, const std::vector<float>& values)
{
    std::fprintf(out, "const float %s[%zu] = {\n", name, values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        std::fprintf(out, "%.9g", static_cast<double>(values[i]));
        std::fputs((i + 1) % 12 == 0 ? ",\n" : ",", out);
    }
    std::fputs("};\n\n", out);
}

} // namespace

void lc_tables_write(FILE* out)
{
    std::fputs("#include \"tables/LcTables.h\"\n\nnamespace {\n\n", out);
    writeFloats(out, "kLcPrototypes", prototypes());
    writeFloats(out, "kLcBandHrtf", bandHrtf());
    writeFloats(out, "kLcBurst", storedBurst());
    std::fputs("} // namespace\n\n"
               "const float* dsp_table_lc_prototype(int prototype)\n{\n"
               "    return prototype == 0 || prototype == 1 ? kLcPrototypes + prototype * 10240 : nullptr;\n}\n\n"
               "const float* dsp_table_lc_band_hrtf()\n{\n    return kLcBandHrtf;\n}\n\n"
               "const float* dsp_table_lc_burst(int channel)\n{\n"
               "    return channel == 0 || channel == 1 ? kLcBurst + channel * 16384 : nullptr;\n}\n",
               out);
}
