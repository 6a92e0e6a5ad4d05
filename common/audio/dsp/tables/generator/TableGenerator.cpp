// Writes the audio DSP library's built-in tables as one C++ source, run by the build (a few seconds,
// fixed seeds, the same output every time). Usage: audio_dsp_table_generator <output.cpp>
//
// Virtual-loudspeaker gains, 36 x 6660: for each direction of the grid (column c = azimuth 2c degrees,
// row r = elevation 5r - 90 degrees, index r x 180 + c) the VBAP gains of the triangle of virtual
// loudspeakers that encloses it. The 36 directions are triangulated with the VBAP triplet search
// without the above/below restriction; of all triplets the one whose smallest gain is largest is
// taken, its gains g = p . L^-1 are scaled to unit energy and rounded to multiples of 0.001 (negative
// ones to 0); every other loudspeaker gets 0.
//
// HRTF set, 36 x 2 x 513 bins of a 1024-point transform: a rigid sphere of radius 8.75 cm with the
// ears at azimuth +90 (left) and -90 degrees (right) on its horizontal great circle, lit by a plane
// wave from the loudspeaker's direction (the classical series solution in Legendre polynomials and
// spherical Hankel functions, relative to the free field at the head's centre, speed of sound 343 m/s).
// The responses are delayed by 48 samples so that the ipsilateral lead stays causal, turned into
// impulse responses, faded in over 16 and out over 128 samples so that no tap lies beyond 512, and
// transformed back. The right ear of a loudspeaker is the left ear of its mirror image (azimuth
// negated).
//
// Diffuse filters, 12 and 8 x 2049 bins of a 4096-point transform: Gaussian noise from MT19937 (seed
// 51000 + channel for the 12-filter set, 52000 + channel for the 8-filter set, Box-Muller on the raw
// 32-bit outputs so that no library distribution is involved) under an exponential envelope that
// falls by 60 dB over 3585 taps; within each set the responses are made mutually orthogonal
// (Gram-Schmidt in channel order, so their correlation is 0) and each is scaled to unit energy. No tap
// lies beyond 3584, the longest response the convolver renders without wrap-around.
//
// SPAC encoding tables, 2 array kinds x 4 layers x 8 microphones x 32 bands: weights that turn the band
// energies of the eight capsules into an omnidirectional (layer 0) and three first-order components
// (layers 1 to 3: X, Y, Z). Band 1 of both kinds is the measured set of the arrays. Every other band is
// fitted to the capsule model of tables/CapsuleDirectivity.h (gain 1 - beta(f) + beta(f) cos theta
// from the capsule's outward axis) with the bins of the band at 48 kHz and 1024 points: layer 0 is
// 1 / (8 x bins), the mean capsule power per bin; layers 1 to 3 are the least-squares weights w_c
// minimising sum over 2000 directions s of (sum_i P_i(s) w_c[i] - s_c)^2, where P_i(s) is capsule i's
// band energy of a plane wave from s with unit power per bin (a 1e-9 share of the normal matrix's
// trace is added to its diagonal). For the symmetric arrays the model lets these weights read the
// direction exactly; each weight carries the sign of its capsule's x, y or z coordinate.
//
// The low-complexity renderers' prototypes, band HRTF and stored burst: see LcTableGenerator.cpp.
// Spherical-harmonic binaural decoder filters, 2 ears x 4 ACN channels x 513 bins: the HRTF set above
// folded into first-order SN3D filters by the least-squares decode of the 36 virtual loudspeakers,
// F = (Y^T Y)^-1 Y^T H with Y the 36 x 4 matrix of the speakers' SN3D gains (W, Y, Z, X) and H their
// HRTFs of one ear. From 2 kHz up H is replaced by the HRTF magnitudes with the phase of the previous
// bin's decode (advanced by the set's 48-sample delay), a magnitude least-squares fit: the complex
// fit of a first-order field to the ears' phase loses most of the treble (a frontal source would
// come out 16 dB low at 6 kHz). The responses are then windowed like the HRTFs (taps 16 .. 512).
// The pair is made exactly mirror-symmetric: W, Z and X rows take the mean of the two ears, the Y
// rows take +-(left - right) / 2; the imaginary parts of bins 0 and 512 are 0.
//
// Small-array encoder bin weights, 4 microphones x 1024 bins of the 2048-point spectrum: 1.0 in the
// lowest bins (0..5 for microphone 0, 0..4 for the others) and from bin 960 up; in between a dip of
// two raised-cosine halves down to the microphone's minimum (0.5522, 0.4568, 0.8187, 0.4568) at bin
// 200 (4.7 kHz). Microphones 1 and 3 share one curve.
//
// Loudspeaker-analysis responses, 181 angles x 513 bins of a 1024-point transform: a pressure capsule
// on a rigid sphere of radius 5 cm lit by a plane wave from a whole-degree angle off its axis (the
// sphere series above, speed of sound 343 m/s), delayed by 16 samples so that the lead of the near
// side stays causal, faded out over taps 385 to 512 so that no tap lies beyond 512, and scaled so
// that DC is exactly 0.965275 at every angle. The imaginary parts of bins 0 and 512 are 0.

#include "LcTableGenerator.h"
#include "layout/Triangulation.h"
#include "spac/SpacArrayTables.h"
#include "tables/CapsuleDirectivity.h"
#include "tables/VirtualSpeakerDirections.h"

#include <fftw3.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kColumns = 180;
constexpr int kRows = 37;
constexpr int kHrtfSize = 1024;
constexpr int kHrtfBins = kHrtfSize / 2 + 1;
constexpr int kHrtfTaps = 513;
constexpr int kHrtfDelay = 48;
constexpr int kDiffuseSize = 4096;
constexpr int kDiffuseBins = kDiffuseSize / 2 + 1;
constexpr int kDiffuseTaps = 3585;

std::vector<float> virtualSpeakerGains()
{
    std::vector<SpeakerRecord> speakers;
    for (int s = 0; s < kVirtualSpeakerCount; ++s) {
        speakers.push_back(speaker_record(kVirtualSpeakerDirections[s][0], kVirtualSpeakerDirections[s][1]));
    }
    const std::vector<SpeakerTriplet> triplets = triangulate_speakers(speakers, false);
    if (triplets.empty()) {
        std::fprintf(stderr, "no triangulation of the virtual speakers\n");
        std::exit(1);
    }
    std::vector<float> gains(static_cast<size_t>(kVirtualSpeakerCount) * kColumns * kRows, 0.0f);
    for (int row = 0; row < kRows; ++row) {
        for (int column = 0; column < kColumns; ++column) {
            const SpeakerRecord p = speaker_record(static_cast<float>(2 * column), static_cast<float>(5 * row - 90));
            const double pv[3] = {p.x, p.y, p.z};
            double unit[3];
            const SpeakerTriplet& enclosing = enclosing_triplet(triplets, pv, unit);
            const size_t d = static_cast<size_t>(row) * kColumns + static_cast<size_t>(column);
            for (int r = 0; r < 3; ++r) {
                const double g = std::max(0.0, unit[r]);
                gains[static_cast<size_t>(enclosing.index[r]) * kColumns * kRows + d] =
                    static_cast<float>(std::round(g * 1000.0) / 1000.0);
            }
        }
    }
    return gains;
}

using Complex = std::complex<double>;

// Plane-wave response at angle theta from the ear of a rigid sphere, mu = 2 pi f a / c.
Complex sphereResponse(double mu, double theta)
{
    if (mu <= 0.0) {
        return 1.0;
    }
    const double x = std::cos(theta);
    const int terms = static_cast<int>(mu) + 60;
    // Spherical Hankel functions of the first kind by upward recurrence (dominated by y_m above mu).
    std::vector<Complex> h(static_cast<size_t>(terms) + 2);
    h[0] = Complex(std::sin(mu) / mu, -std::cos(mu) / mu);
    h[1] = Complex(std::sin(mu) / (mu * mu) - std::cos(mu) / mu, -std::cos(mu) / (mu * mu) - std::sin(mu) / mu);
    for (int m = 1; m <= terms; ++m) {
        h[static_cast<size_t>(m) + 1] =
            (2.0 * m + 1.0) / mu * h[static_cast<size_t>(m)] - h[static_cast<size_t>(m) - 1];
    }
    Complex sum = 0.0;
    double pPrevious = 1.0, p = x;           // Legendre P_0, P_1
    Complex minusIPower = Complex(0.0, 1.0); // (-i)^(m - 1) at m = 0
    for (int m = 0; m <= terms; ++m) {
        const double legendre = m == 0 ? 1.0 : p;
        const Complex derivative =
            m == 0 ? -h[1] : h[static_cast<size_t>(m) - 1] - (m + 1.0) / mu * h[static_cast<size_t>(m)];
        const Complex term = minusIPower * (2.0 * m + 1.0) * legendre / derivative;
        sum += term;
        if (m > mu + 10 && std::abs(term) < 1e-14 * std::abs(sum)) {
            break;
        }
        minusIPower *= Complex(0.0, -1.0);
        if (m >= 1) {
            const double next = ((2.0 * m + 1.0) * x * p - m * pPrevious) / (m + 1.0);
            pPrevious = p;
            p = next;
        }
    }
    return sum / (mu * mu);
}

// Response of the left ear (0, 1, 0) to a loudspeaker at (azimuth, elevation) in degrees, as bins of
// the unscaled 1024-point transform of a causal response of at most 513 taps.
std::vector<double> leftEarSpectrum(double azimuthDeg, double elevationDeg, int conjugate)
{
    const double az = azimuthDeg * kPi / 180.0, el = elevationDeg * kPi / 180.0;
    const double cosTheta = std::clamp(std::cos(el) * std::sin(az), -1.0, 1.0);
    const double theta = std::acos(cosTheta);
    std::vector<Complex> bins(kHrtfBins);
    for (int k = 0; k < kHrtfBins; ++k) {
        const double f = k * 48000.0 / kHrtfSize;
        Complex hk = sphereResponse(2.0 * kPi * f * 0.0875 / 343.0, theta);
        if (conjugate) {
            hk = std::conj(hk);
        }
        const double phase = -2.0 * kPi * k * kHrtfDelay / kHrtfSize;
        bins[static_cast<size_t>(k)] = hk * Complex(std::cos(phase), std::sin(phase));
    }
    bins[kHrtfBins - 1] = bins[kHrtfBins - 1].real(); // the Nyquist bin of a real response
    std::vector<double> time(kHrtfSize);
    fftw_plan inverse =
        fftw_plan_dft_c2r_1d(kHrtfSize, reinterpret_cast<fftw_complex*>(bins.data()), time.data(), FFTW_ESTIMATE);
    fftw_execute(inverse);
    fftw_destroy_plan(inverse);
    for (int n = 0; n < kHrtfSize; ++n) {
        double w = 1.0;
        if (n < 16) {
            w = 0.5 - 0.5 * std::cos(kPi * n / 16.0);
        } else if (n >= kHrtfTaps) {
            w = 0.0;
        } else if (n > kHrtfTaps - 1 - 128) {
            w = 0.5 + 0.5 * std::cos(kPi * (n - (kHrtfTaps - 1 - 128)) / 128.0);
        }
        time[static_cast<size_t>(n)] *= w / kHrtfSize;
    }
    std::vector<Complex> out(kHrtfBins);
    fftw_plan forward =
        fftw_plan_dft_r2c_1d(kHrtfSize, time.data(), reinterpret_cast<fftw_complex*>(out.data()), FFTW_ESTIMATE);
    fftw_execute(forward);
    fftw_destroy_plan(forward);
    std::vector<double> split(2 * kHrtfBins);
    for (int k = 0; k < kHrtfBins; ++k) {
        split[static_cast<size_t>(k)] = out[static_cast<size_t>(k)].real();
        split[static_cast<size_t>(kHrtfBins + k)] = out[static_cast<size_t>(k)].imag();
    }
    return split;
}

// Time of the largest tap of a split 1024-point spectrum.
int peakTap(const std::vector<double>& split)
{
    std::vector<Complex> bins(kHrtfBins);
    for (int k = 0; k < kHrtfBins; ++k) {
        bins[static_cast<size_t>(k)] =
            Complex(split[static_cast<size_t>(k)], split[static_cast<size_t>(kHrtfBins + k)]);
    }
    std::vector<double> time(kHrtfSize);
    fftw_plan inverse =
        fftw_plan_dft_c2r_1d(kHrtfSize, reinterpret_cast<fftw_complex*>(bins.data()), time.data(), FFTW_ESTIMATE);
    fftw_execute(inverse);
    fftw_destroy_plan(inverse);
    return static_cast<int>(
        std::max_element(time.begin(), time.end(), [](double a, double b) { return std::fabs(a) < std::fabs(b); }) -
        time.begin());
}

// The series is written for one sign convention of time; the near ear must lead the far one, which
// picks the convention that matches the transforms here.
int sphereConjugation()
{
    const int nearPeak = peakTap(leftEarSpectrum(90.0, 0.0, 0));
    const int farPeak = peakTap(leftEarSpectrum(-90.0, 0.0, 0));
    return nearPeak < farPeak ? 0 : 1;
}

std::vector<float> hrtfSet()
{
    const int conjugate = sphereConjugation();
    std::vector<float> table;
    for (int s = 0; s < kVirtualSpeakerCount; ++s) {
        const double az = kVirtualSpeakerDirections[s][0], el = kVirtualSpeakerDirections[s][1];
        for (const std::vector<double>& ear :
             {leftEarSpectrum(az, el, conjugate), leftEarSpectrum(-az, el, conjugate)}) {
            for (double v : ear) {
                table.push_back(static_cast<float>(v));
            }
        }
    }
    if (peakTap(leftEarSpectrum(90.0, 0.0, conjugate)) >= kHrtfDelay) {
        std::fprintf(stderr, "the near ear does not lead\n");
        std::exit(1);
    }
    return table;
}

// Standard normal values from the raw outputs of MT19937.
class GaussianNoise
{
public:
    explicit GaussianNoise(uint32_t seed)
        : engine(seed)
    {
    }
    double next()
    {
        if (haveSpare) {
            haveSpare = false;
            return spare;
        }
        const double u1 = (static_cast<double>(engine()) + 0.5) / 4294967296.0;
        const double u2 = (static_cast<double>(engine()) + 0.5) / 4294967296.0;
        const double r = std::sqrt(-2.0 * std::log(u1));
        spare = r * std::sin(2.0 * kPi * u2);
        haveSpare = true;
        return r * std::cos(2.0 * kPi * u2);
    }

private:
    std::mt19937 engine;
    double spare = 0.0;
    bool haveSpare = false;
};

std::vector<float> diffuseSet(int count, uint32_t seedBase)
{
    const double tau = (kDiffuseTaps - 1) / std::log(1000.0);
    std::vector<std::vector<double>> responses;
    for (int c = 0; c < count; ++c) {
        GaussianNoise noise(seedBase + static_cast<uint32_t>(c));
        std::vector<double> h(kDiffuseTaps);
        for (int n = 0; n < kDiffuseTaps; ++n) {
            h[static_cast<size_t>(n)] = noise.next() * std::exp(-n / tau);
        }
        for (const std::vector<double>& earlier : responses) {
            double dot = 0.0;
            for (int n = 0; n < kDiffuseTaps; ++n) {
                dot += h[static_cast<size_t>(n)] * earlier[static_cast<size_t>(n)];
            }
            for (int n = 0; n < kDiffuseTaps; ++n) {
                h[static_cast<size_t>(n)] -= dot * earlier[static_cast<size_t>(n)];
            }
        }
        double energy = 0.0;
        for (double v : h) {
            energy += v * v;
        }
        for (double& v : h) {
            v /= std::sqrt(energy);
        }
        responses.push_back(h);
    }
    std::vector<float> table;
    std::vector<double> padded(kDiffuseSize);
    std::vector<Complex> bins(kDiffuseBins);
    fftw_plan forward =
        fftw_plan_dft_r2c_1d(kDiffuseSize, padded.data(), reinterpret_cast<fftw_complex*>(bins.data()), FFTW_ESTIMATE);
    for (const std::vector<double>& h : responses) {
        std::fill(padded.begin(), padded.end(), 0.0);
        std::copy(h.begin(), h.end(), padded.begin());
        fftw_execute(forward);
        for (const Complex& b : bins) {
            table.push_back(static_cast<float>(b.real()));
        }
        for (const Complex& b : bins) {
            table.push_back(static_cast<float>(b.imag()));
        }
    }
    fftw_destroy_plan(forward);
    return table;
}

constexpr int kEncodingLayers = 4;

// Band 1 of the two kinds as measured, [kind][layer][microphone].
const float kMeasuredBandOne[2][kEncodingLayers][kSpacMaxMics] = {
    {{0.1251f, 0.1252f, 0.1251f, 0.1252f, 0.1251f, 0.1252f, 0.1251f, 0.1252f},
     {9.7993f, 0.0028f, -9.7993f, -0.0028f, 9.7993f, -0.0028f, -9.7993f, 0.0028f},
     {0.0156f, 9.8274f, -0.0156f, -9.8274f, -0.0156f, 9.8274f, 0.0156f, -9.8274f},
     {-7.0131f, -6.8876f, -7.0131f, -6.8876f, 7.0131f, 6.8876f, 7.0131f, 6.8876f}},
    {{0.1253f, 0.1250f, 0.1253f, 0.1250f, 0.1250f, 0.1253f, 0.1250f, 0.1253f},
     {6.9721f, -6.9334f, -6.9721f, 6.9334f, 6.9334f, -6.9721f, -6.9334f, 6.9721f},
     {6.9721f, 6.9334f, -6.9721f, -6.9334f, 6.9334f, 6.9721f, -6.9334f, -6.9721f},
     {-6.9721f, -6.9334f, -6.9721f, -6.9334f, 6.9334f, 6.9721f, 6.9334f, 6.9721f}},
};

// Solves the symmetric positive system m x = b in place (Gaussian elimination with partial pivoting).
std::vector<double> solve(std::vector<double> m, std::vector<double> b, int n)
{
    for (int c = 0; c < n; ++c) {
        int pivot = c;
        for (int r = c + 1; r < n; ++r) {
            if (std::fabs(m[static_cast<size_t>(r * n + c)]) > std::fabs(m[static_cast<size_t>(pivot * n + c)])) {
                pivot = r;
            }
        }
        for (int k = 0; k < n; ++k) {
            std::swap(m[static_cast<size_t>(c * n + k)], m[static_cast<size_t>(pivot * n + k)]);
        }
        std::swap(b[static_cast<size_t>(c)], b[static_cast<size_t>(pivot)]);
        for (int r = c + 1; r < n; ++r) {
            const double f = m[static_cast<size_t>(r * n + c)] / m[static_cast<size_t>(c * n + c)];
            for (int k = c; k < n; ++k) {
                m[static_cast<size_t>(r * n + k)] -= f * m[static_cast<size_t>(c * n + k)];
            }
            b[static_cast<size_t>(r)] -= f * b[static_cast<size_t>(c)];
        }
    }
    std::vector<double> x(static_cast<size_t>(n));
    for (int r = n - 1; r >= 0; --r) {
        double v = b[static_cast<size_t>(r)];
        for (int k = r + 1; k < n; ++k) {
            v -= m[static_cast<size_t>(r * n + k)] * x[static_cast<size_t>(k)];
        }
        x[static_cast<size_t>(r)] = v / m[static_cast<size_t>(r * n + r)];
    }
    return x;
}

// [kind][layer][microphone][band], 2 x 4 x 8 x 32.
std::vector<float> spacEncodingTables()
{
    constexpr int mics = kSpacMaxMics, bands = kSpacMaxBands, directions = 2000;
    std::vector<float> table(static_cast<size_t>(2 * kEncodingLayers * mics * bands), 0.0f);
    auto at = [](int kind, int layer, int mic, int band) {
        return static_cast<size_t>(((kind * kEncodingLayers + layer) * mics + mic) * bands + band);
    };
    // Directions evenly over the sphere (a Fibonacci lattice).
    std::vector<std::array<double, 3>> s(directions);
    const double golden = kPi * (3.0 - std::sqrt(5.0));
    for (int d = 0; d < directions; ++d) {
        const double z = 1.0 - (2.0 * d + 1.0) / directions;
        const double r = std::sqrt(1.0 - z * z);
        s[static_cast<size_t>(d)] = {r * std::cos(golden * d), r * std::sin(golden * d), z};
    }
    for (int kind = 0; kind < 2; ++kind) {
        const float(*positions)[3] = spac_array_positions(kind);
        std::vector<std::array<double, 3>> axis(mics);
        for (int i = 0; i < mics; ++i) {
            const double x = positions[i][0], y = positions[i][1], z = positions[i][2];
            const double l = std::sqrt(x * x + y * y + z * z);
            axis[static_cast<size_t>(i)] = {x / l, y / l, z / l};
        }
        int first = 0;
        for (int b = 0; b < bands; ++b) {
            const int last = static_cast<int>(kSpacBandUpperHz[b] / 48000.0f * 1024.0f);
            const int bins = std::max(1, last - first + 1);
            if (b == 1) {
                for (int layer = 0; layer < kEncodingLayers; ++layer) {
                    for (int i = 0; i < mics; ++i) {
                        table[at(kind, layer, i, b)] = kMeasuredBandOne[kind][layer][i];
                    }
                }
                first = last + 1;
                continue;
            }
            for (int i = 0; i < mics; ++i) {
                table[at(kind, 0, i, b)] = static_cast<float>(1.0 / (8.0 * bins));
            }
            // Band energies of every capsule for every direction.
            std::vector<double> p(static_cast<size_t>(directions * mics), 0.0);
            for (int d = 0; d < directions; ++d) {
                for (int i = 0; i < mics; ++i) {
                    const auto& u = axis[static_cast<size_t>(i)];
                    const auto& v = s[static_cast<size_t>(d)];
                    const double cosAngle = u[0] * v[0] + u[1] * v[1] + u[2] * v[2];
                    double energy = 0.0;
                    for (int k = first; k < first + bins; ++k) {
                        const double g = spac_capsule_directivity(cosAngle, k * 48000.0 / 1024.0);
                        energy += g * g;
                    }
                    p[static_cast<size_t>(d * mics + i)] = energy;
                }
            }
            std::vector<double> normal(static_cast<size_t>(mics * mics), 0.0);
            for (int d = 0; d < directions; ++d) {
                for (int i = 0; i < mics; ++i) {
                    for (int j = 0; j < mics; ++j) {
                        normal[static_cast<size_t>(i * mics + j)] +=
                            p[static_cast<size_t>(d * mics + i)] * p[static_cast<size_t>(d * mics + j)];
                    }
                }
            }
            double trace = 0.0;
            for (int i = 0; i < mics; ++i) {
                trace += normal[static_cast<size_t>(i * mics + i)];
            }
            for (int i = 0; i < mics; ++i) {
                normal[static_cast<size_t>(i * mics + i)] += 1e-9 * trace;
            }
            for (int c = 0; c < 3; ++c) {
                std::vector<double> rhs(static_cast<size_t>(mics), 0.0);
                for (int d = 0; d < directions; ++d) {
                    for (int i = 0; i < mics; ++i) {
                        rhs[static_cast<size_t>(i)] +=
                            p[static_cast<size_t>(d * mics + i)] * s[static_cast<size_t>(d)][static_cast<size_t>(c)];
                    }
                }
                const std::vector<double> w = solve(normal, rhs, mics);
                for (int i = 0; i < mics; ++i) {
                    table[at(kind, c + 1, i, b)] = static_cast<float>(w[static_cast<size_t>(i)]);
                }
            }
            first = last + 1;
        }
    }
    return table;
}

std::vector<float> shDecoderSet(const std::vector<float>& hrtf)
{
    constexpr int channels = 4;
    std::vector<std::array<double, channels>> y(kVirtualSpeakerCount);
    std::vector<double> normal(channels * channels, 0.0);
    for (int s = 0; s < kVirtualSpeakerCount; ++s) {
        const double az = kVirtualSpeakerDirections[s][0] * kPi / 180.0;
        const double el = kVirtualSpeakerDirections[s][1] * kPi / 180.0;
        y[static_cast<size_t>(s)] = {1.0, std::cos(el) * std::sin(az), std::sin(el), std::cos(el) * std::cos(az)};
        for (int i = 0; i < channels; ++i) {
            for (int j = 0; j < channels; ++j) {
                normal[static_cast<size_t>(i * channels + j)] += y[static_cast<size_t>(s)][static_cast<size_t>(i)] *
                                                                 y[static_cast<size_t>(s)][static_cast<size_t>(j)];
            }
        }
    }
    // pinv[s] = (Y^T Y)^-1 y(s): the weight of speaker s in each SH channel's filter.
    std::vector<std::vector<double>> pinv;
    for (int s = 0; s < kVirtualSpeakerCount; ++s) {
        const auto& ys = y[static_cast<size_t>(s)];
        pinv.push_back(solve(normal, std::vector<double>(ys.begin(), ys.end()), channels));
    }
    // folded[ear][channel][bin]
    std::vector<Complex> folded(static_cast<size_t>(2 * channels * kHrtfBins));
    auto at = [](int ear, int channel, int bin) {
        return static_cast<size_t>((ear * channels + channel) * kHrtfBins + bin);
    };
    // Below 2 kHz the complex least-squares fold; above, where a first-order field cannot follow the
    // ears' phase and the complex fold loses most of the energy, the least-squares fit of the HRTF
    // magnitudes with the phase of the previous bin's decode advanced by the set's bulk delay.
    const int magnitudeFirstBin = static_cast<int>(std::ceil(2000.0 * kHrtfSize / 48000.0));
    const Complex bulkStep = std::polar(1.0, -2.0 * kPi * kHrtfDelay / kHrtfSize);
    for (int ear = 0; ear < 2; ++ear) {
        for (int k = 0; k < kHrtfBins; ++k) {
            for (int s = 0; s < kVirtualSpeakerCount; ++s) {
                const float* h = hrtf.data() + (static_cast<size_t>(s) * 2 + static_cast<size_t>(ear)) * 2 * kHrtfBins;
                Complex target(h[k], h[kHrtfBins + k]);
                if (k >= magnitudeFirstBin) {
                    Complex previous = 0.0;
                    for (int c = 0; c < channels; ++c) {
                        previous += y[static_cast<size_t>(s)][static_cast<size_t>(c)] * folded[at(ear, c, k - 1)];
                    }
                    target = std::abs(target) * std::polar(1.0, std::arg(previous * bulkStep));
                }
                for (int c = 0; c < channels; ++c) {
                    folded[at(ear, c, k)] += pinv[static_cast<size_t>(s)][static_cast<size_t>(c)] * target;
                }
            }
        }
    }
    // The magnitude fit does not bound the responses' length: the HRTFs' window keeps every tap within
    // 16 .. 512, so the decoder's overlap-add stays an exact linear convolution.
    for (int ear = 0; ear < 2; ++ear) {
        for (int c = 0; c < channels; ++c) {
            std::vector<Complex> bins(folded.begin() + static_cast<long>(at(ear, c, 0)),
                                      folded.begin() + static_cast<long>(at(ear, c, 0)) + kHrtfBins);
            bins[kHrtfBins - 1] = bins[kHrtfBins - 1].real();
            std::vector<double> time(kHrtfSize);
            fftw_plan inverse = fftw_plan_dft_c2r_1d(kHrtfSize, reinterpret_cast<fftw_complex*>(bins.data()),
                                                     time.data(), FFTW_ESTIMATE);
            fftw_execute(inverse);
            fftw_destroy_plan(inverse);
            for (int n = 0; n < kHrtfSize; ++n) {
                double w = 1.0;
                if (n < 16) {
                    w = 0.5 - 0.5 * std::cos(kPi * n / 16.0);
                } else if (n >= kHrtfTaps) {
                    w = 0.0;
                } else if (n > kHrtfTaps - 1 - 128) {
                    w = 0.5 + 0.5 * std::cos(kPi * (n - (kHrtfTaps - 1 - 128)) / 128.0);
                }
                time[static_cast<size_t>(n)] *= w / kHrtfSize;
            }
            fftw_plan forward = fftw_plan_dft_r2c_1d(kHrtfSize, time.data(),
                                                     reinterpret_cast<fftw_complex*>(bins.data()), FFTW_ESTIMATE);
            fftw_execute(forward);
            fftw_destroy_plan(forward);
            std::copy(bins.begin(), bins.end(), folded.begin() + static_cast<long>(at(ear, c, 0)));
        }
    }
    for (int c = 0; c < channels; ++c) {
        for (int k = 0; k < kHrtfBins; ++k) {
            const Complex left = folded[at(0, c, k)], right = folded[at(1, c, k)];
            Complex l = c == 1 ? 0.5 * (left - right) : 0.5 * (left + right);
            if (k == 0 || k == kHrtfBins - 1) {
                l = l.real();
            }
            folded[at(0, c, k)] = l;
            folded[at(1, c, k)] = c == 1 ? -l : l;
        }
    }
    std::vector<float> table(static_cast<size_t>(2 * 2 * channels * kHrtfBins));
    const size_t half = static_cast<size_t>(2 * channels * kHrtfBins);
    for (size_t i = 0; i < half; ++i) {
        table[i] = static_cast<float>(folded[i].real());
        table[half + i] = static_cast<float>(folded[i].imag());
    }
    return table;
}

std::vector<float> spacEncoderBinWeights()
{
    const double minima[4] = {0.5522, 0.4568, 0.8187, 0.4568};
    constexpr int bins = 1024, middle = 200, top = 960;
    std::vector<float> table;
    for (int m = 0; m < 4; ++m) {
        const int flatEnd = m == 0 ? 5 : 4; // last bin of the flat start
        for (int k = 0; k < bins; ++k) {
            double depth = 0.0;
            if (k > flatEnd && k <= middle) {
                depth = 0.5 - 0.5 * std::cos(kPi * (k - flatEnd) / (middle - flatEnd));
            } else if (k > middle && k < top) {
                depth = 0.5 + 0.5 * std::cos(kPi * (k - middle) / (top - middle));
            }
            table.push_back(static_cast<float>(1.0 - (1.0 - minima[m]) * depth));
        }
    }
    return table;
}

std::vector<float> lsAnalysisResponses(int conjugate)
{
    constexpr int angles = 181, size = 1024, bins = size / 2 + 1, taps = 513, delay = 16;
    std::vector<float> re, im;
    for (int a = 0; a < angles; ++a) {
        std::vector<Complex> spectrum(bins);
        for (int k = 0; k < bins; ++k) {
            const double f = k * 48000.0 / size;
            Complex h = sphereResponse(2.0 * kPi * f * 0.05 / 343.0, a * kPi / 180.0);
            if (conjugate) {
                h = std::conj(h);
            }
            spectrum[static_cast<size_t>(k)] = h * std::polar(1.0, -2.0 * kPi * k * delay / size);
        }
        spectrum[bins - 1] = spectrum[bins - 1].real();
        std::vector<double> time(size);
        fftw_plan inverse =
            fftw_plan_dft_c2r_1d(size, reinterpret_cast<fftw_complex*>(spectrum.data()), time.data(), FFTW_ESTIMATE);
        fftw_execute(inverse);
        fftw_destroy_plan(inverse);
        for (int n = 0; n < size; ++n) {
            double w = 1.0;
            if (n >= taps) {
                w = 0.0;
            } else if (n > taps - 1 - 128) {
                w = 0.5 + 0.5 * std::cos(kPi * (n - (taps - 1 - 128)) / 128.0);
            }
            time[static_cast<size_t>(n)] *= w / size;
        }
        fftw_plan forward =
            fftw_plan_dft_r2c_1d(size, time.data(), reinterpret_cast<fftw_complex*>(spectrum.data()), FFTW_ESTIMATE);
        fftw_execute(forward);
        fftw_destroy_plan(forward);
        const double scale = 0.965275 / spectrum[0].real();
        for (int k = 0; k < bins; ++k) {
            re.push_back(static_cast<float>(spectrum[static_cast<size_t>(k)].real() * scale));
            im.push_back(k == 0 || k == bins - 1 ? 0.0f
                                                 : static_cast<float>(spectrum[static_cast<size_t>(k)].imag() * scale));
        }
        re[re.size() - bins] = 0.965275f;
    }
    re.insert(re.end(), im.begin(), im.end());
    return re;
}

void writeArray(FILE* out, const char* name, const std::vector<float>& values, const char* format)
{
    std::fprintf(out, "const float %s[%zu] = {\n", name, values.size());
    for (size_t i = 0; i < values.size(); ++i) {
        std::fprintf(out, format, static_cast<double>(values[i]));
        std::fputs((i + 1) % 12 == 0 ? ",\n" : ",", out);
    }
    std::fputs("};\n\n", out);
}

} // namespace

std::complex<double> table_sphere_response(double mu, double theta)
{
    return sphereResponse(mu, theta);
}

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output.cpp>\n", argv[0]);
        return 2;
    }
    const std::vector<float> gains = virtualSpeakerGains();
    const std::vector<float> hrtf = hrtfSet();
    const std::vector<float> diffuse12 = diffuseSet(12, 51000);
    const std::vector<float> diffuse8 = diffuseSet(8, 52000);
    const std::vector<float> encoding = spacEncodingTables();
    const std::vector<float> shDecoder = shDecoderSet(hrtf);
    const std::vector<float> binWeights = spacEncoderBinWeights();
    const std::vector<float> lsResponses = lsAnalysisResponses(sphereConjugation());
    const std::string temporary = std::string(argv[1]) + ".part";
    FILE* out = std::fopen(temporary.c_str(), "w");
    if (!out) {
        std::fprintf(stderr, "cannot write %s\n", temporary.c_str());
        return 1;
    }
    std::fputs("// Written by audio_dsp_table_generator (tables/generator/TableGenerator.cpp); do not edit.\n"
               "#include \"tables/DspTables.h\"\n\nnamespace {\n\n",
               out);
    writeArray(out, "kVlsGains", gains, "%.3g");
    writeArray(out, "kHrtf", hrtf, "%.9g");
    writeArray(out, "kDiffuse12", diffuse12, "%.9g");
    writeArray(out, "kDiffuse8", diffuse8, "%.9g");
    writeArray(out, "kSpacEncoding", encoding, "%.9g");
    writeArray(out, "kShDecoder", shDecoder, "%.9g");
    writeArray(out, "kSpacEncoderBinWeights", binWeights, "%.9g");
    writeArray(out, "kLsResponses", lsResponses, "%.9g");
    std::fprintf(out, "} // namespace\n\n"
                      "const float* dsp_table_vls_gains()\n{\n    return kVlsGains;\n}\n\n"
                      "const float* dsp_table_hrtf(int speaker, int ear)\n{\n"
                      "    if (speaker < 0 || speaker >= kVirtualSpeakerCount || ear < 0 || ear > 1) {\n"
                      "        return nullptr;\n    }\n"
                      "    return kHrtf + (static_cast<long>(speaker) * 2 + ear) * 2 * kHrtfBins;\n}\n\n"
                      "const float* dsp_table_diffuse_filter(int setSize, int channel)\n{\n"
                      "    if (setSize == 12 && channel >= 0 && channel < 12) {\n"
                      "        return kDiffuse12 + static_cast<long>(channel) * 2 * kDiffuseFilterBins;\n    }\n"
                      "    if (setSize == 8 && channel >= 0 && channel < 8) {\n"
                      "        return kDiffuse8 + static_cast<long>(channel) * 2 * kDiffuseFilterBins;\n    }\n"
                      "    return nullptr;\n}\n\n"
                      "const float* dsp_table_spac_encoding(int arrayKind)\n{\n"
                      "    return kSpacEncoding + (arrayKind == 0 ? 0 : kSpacEncodingTableSize);\n}\n");
    lc_tables_write(out);
    std::fputs("\nconst float* dsp_table_sh_decoder()\n{\n    return kShDecoder;\n}\n", out);
    std::fputs("\nconst float* dsp_table_spac_encoder_bin_weights()\n{\n    return kSpacEncoderBinWeights;\n}\n", out);
    std::fputs("\nconst float* dsp_table_ls_responses()\n{\n    return kLsResponses;\n}\n", out);
    if (std::fclose(out) != 0 || std::rename(temporary.c_str(), argv[1]) != 0) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
