/*
 * Synthesises array signals in the frequency domain. The constructor derives capsule positions and
 * axes from the SPAC tables, addWave adds one plane wave to every slot's half spectrum, and render
 * turns each spectrum into samples and may reorder the slots to input channels. Waves accumulate,
 * so a diffuse field is many addWave calls followed by one render. Equal seeds repeat the same
 * signal.
 */
#include "MicArrayFixture.h"

#include "spac/SpacArrayTables.h"
#include "tables/CapsuleDirectivity.h"

#include <fftw3.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <random>

namespace {

constexpr double kPi = 3.14159265358979323846;

// Standard normal values from the raw outputs of MT19937 (Box-Muller), the same on every library.
class Gaussian
{
public:
    explicit Gaussian(uint32_t seed)
        : engine(seed)
    {
    }
    double next()
    {
        // The added 0.5 keeps u1 above zero, so the logarithm stays finite; the divisor is 2^32.
        // Only the cosine half of Box-Muller is used, so each value consumes two engine outputs.
        const double u1 = (static_cast<double>(engine()) + 0.5) / 4294967296.0;
        const double u2 = (static_cast<double>(engine()) + 0.5) / 4294967296.0;
        return std::sqrt(-2.0 * std::log(u1)) * std::cos(2.0 * kPi * u2);
    }
    double uniform() { return (static_cast<double>(engine()) + 0.5) / 4294967296.0; }

private:
    std::mt19937 engine;
};

} // namespace

MicArrayFixture::MicArrayFixture(int kind, int length, int sampleRate)
    : arrayKind(kind)
    , size(length)
    , rate(sampleRate)
{
    const float(*positions)[3] = spac_array_positions(kind);
    // Converts table units to metres: a neighbour distance of 2 in the table would give 0.05.
    const double scale = kNeighbourMetres / spac_array_neighbour_distance(kind);
    for (int i = 0; i < kSpacMaxMics; ++i) {
        const double x = positions[i][0], y = positions[i][1], z = positions[i][2];
        const double l = std::sqrt(x * x + y * y + z * z);
        metres.push_back({x * scale, y * scale, z * scale});
        // The axis is the direction from the centre through the capsule, so no table position may
        // lie at the origin.
        axes.push_back({x / l, y / l, z / l});
    }
}

double MicArrayFixture::arrivalDelay(int slot, float azimuthDeg, float elevationDeg) const
{
    const double az = azimuthDeg * kPi / 180.0, el = elevationDeg * kPi / 180.0;
    const double s[3] = {std::cos(el) * std::cos(az), std::cos(el) * std::sin(az), std::sin(el)};
    const std::vector<double>& r = metres[static_cast<size_t>(slot)];
    // s points towards the source, so a capsule nearer to it gets a negative delay: 0.1 m along +x
    // with a wave from azimuth 0 gives -0.1 / 343 * 48000, about -14 samples.
    return -(r[0] * s[0] + r[1] * s[1] + r[2] * s[2]) / kSpeedOfSound * rate;
}

// Angles are in radians here, unlike the public methods. Each spectrum holds size + 2 doubles,
// with bin k's real part at 2k and its imaginary part at 2k + 1.
void MicArrayFixture::addWave(std::vector<std::vector<double>>& spectra, double azimuth, double elevation,
                              unsigned seed, double gain) const
{
    const int bins = size / 2 + 1;
    const double s[3] = {std::cos(elevation) * std::cos(azimuth), std::cos(elevation) * std::sin(azimuth),
                         std::sin(elevation)};
    // Flat complex Gaussian spectrum without DC and Nyquist (which would need real values).
    Gaussian noise(seed);
    std::vector<std::complex<double>> source(static_cast<size_t>(bins));
    for (int k = 1; k < bins - 1; ++k) {
        // A braced list is evaluated left to right, so the real part is always drawn first and a
        // seed gives the same signal with every compiler.
        source[static_cast<size_t>(k)] = {noise.next(), noise.next()};
    }
    // Unit rms: x[n] = sum over the Hermitian spectrum, so sum x^2 = size x sum_k 2 |X_k|^2.
    double energy = 0.0;
    for (const std::complex<double>& v : source) {
        energy += 2.0 * std::norm(v);
    }
    // FFTW's inverse transform applies no 1 / size factor, so the mean square of the output equals
    // energy before scaling. The directivity is applied later, so gain is the rms before the
    // capsule response.
    const double unit = gain / std::sqrt(energy);
    for (int i = 0; i < kSpacMaxMics; ++i) {
        const std::vector<double>& u = axes[static_cast<size_t>(i)];
        const double cosAngle = u[0] * s[0] + u[1] * s[1] + u[2] * s[2];
        const double delay = -(metres[static_cast<size_t>(i)][0] * s[0] + metres[static_cast<size_t>(i)][1] * s[1] +
                               metres[static_cast<size_t>(i)][2] * s[2]) /
                             kSpeedOfSound * rate;
        std::vector<double>& out = spectra[static_cast<size_t>(i)];
        for (int k = 1; k < bins - 1; ++k) {
            const double f = static_cast<double>(k) * rate / size;
            // A delay becomes a phase proportional to frequency, which also works for fractions of
            // a sample and wraps round the period. A delay of size / 4 turns bin 1 by -pi / 2.
            const double phase = -2.0 * kPi * k * delay / size;
            const std::complex<double> v = source[static_cast<size_t>(k)] * unit *
                                           spac_capsule_directivity(cosAngle, f) *
                                           std::complex<double>(std::cos(phase), std::sin(phase));
            out[static_cast<size_t>(2 * k)] += v.real();
            out[static_cast<size_t>(2 * k + 1)] += v.imag();
        }
    }
}

std::vector<std::vector<float>> MicArrayFixture::render(std::vector<std::vector<double>>& spectra, Order order) const
{
    std::vector<std::vector<float>> slots;
    std::vector<double> time(static_cast<size_t>(size));
    for (std::vector<double>& spectrum : spectra) {
        // The complex-to-real transform overwrites its input, so a spectrum can be rendered only
        // once. FFTW_ESTIMATE matters because it plans without touching the arrays, which are
        // already filled.
        fftw_plan plan =
            fftw_plan_dft_c2r_1d(size, reinterpret_cast<fftw_complex*>(spectrum.data()), time.data(), FFTW_ESTIMATE);
        fftw_execute(plan);
        fftw_destroy_plan(plan);
        slots.emplace_back(time.begin(), time.end());
    }
    if (order == Order::AnalysisSlots) {
        return slots;
    }
    const int* micOrder = spac_array_mic_order(arrayKind);
    std::vector<std::vector<float>> inputs(slots.size());
    for (int c = 0; c < kSpacMaxMics; ++c) {
        // If micOrder[0] were 3, input 0 would carry slot 3.
        inputs[static_cast<size_t>(c)] = slots[static_cast<size_t>(micOrder[c])];
    }
    return inputs;
}

std::vector<std::vector<float>> MicArrayFixture::planeWave(float azimuthDeg, float elevationDeg, unsigned seed,
                                                           float level, Order order) const
{
    // size + 2 doubles hold size / 2 + 1 complex bins: 16384 samples need 8193 bins. The zeros are
    // the start of the sums and the final value of the DC and Nyquist bins.
    std::vector<std::vector<double>> spectra(kSpacMaxMics, std::vector<double>(static_cast<size_t>(size + 2), 0.0));
    addWave(spectra, azimuthDeg * kPi / 180.0, elevationDeg * kPi / 180.0, seed, level);
    return render(spectra, order);
}

std::vector<std::vector<float>> MicArrayFixture::diffuseField(int waves, unsigned seed, float level, Order order) const
{
    std::vector<std::vector<double>> spectra(kSpacMaxMics, std::vector<double>(static_cast<size_t>(size + 2), 0.0));
    Gaussian directions(seed);
    for (int w = 0; w < waves; ++w) {
        // Uniform z with uniform azimuth covers the sphere evenly by area; uniform elevation would
        // crowd the poles.
        const double z = 2.0 * directions.uniform() - 1.0;
        const double azimuth = 2.0 * kPi * directions.uniform();
        // Each wave gets its own noise seed: seed 1 starts at 7920 and seed 2 at 15839, so their
        // ranges stay apart up to 7919 waves. Powers of independent waves add, hence the square
        // root: 100 waves each get a tenth of level.
        addWave(spectra, azimuth, std::asin(z), seed * 7919u + static_cast<unsigned>(w) + 1u,
                level / std::sqrt(static_cast<double>(waves)));
    }
    return render(spectra, order);
}
