// The shading maps' spline system (79 x 79 with the built-in 76 positions) solved the way the spline
// fit does it, by the explicit inverse and a product, against a plain LU solve of the same system.

#include "BenchComparisons.h"
#include "DenseMatrix.h"
#include "SpectrumDatabase.h"
#include "ThinPlateSpline.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <utility>
#include <vector>

namespace {

// For n positions matrix is (n + 3) x (n + 3) and values is (n + 3) x 3, one column per channel.
struct SplineSystem
{
    DenseMatrix<double> matrix;
    DenseMatrix<double> values;
};

// The positions as the shading maps place them on a 64 x 64 map, the white patch's response as values.
const SplineSystem& builtInSystem()
{
    // Built on the first call and shared by both benchmarks, so they solve the same input.
    static const SplineSystem system = [] {
        // Must come before the loads below, whose paths lie inside the registered resources.
        registerSpectralResources();
        // 300 to 1100 nm at 1 nm gives 801 samples per curve.
        SpectrumDatabase database(300, 1100);
        database.loadSpectra(":/spectra/colorCheckerTargetReflectanceSpectra.csv", Reflectance);
        database.loadSpectra(":/spectra/illuminantSpectra.csv", Illuminant);
        database.loadMeasurementCentres(":/spectra/LSCMeasurementCenters.csv", ":/spectra/");
        const int n = database.measurementCount();
        const int samples = database.sampleCount();
        const auto chart = database.spectra(Reflectance, 0);
        // Points into database, so it is valid only inside this lambda; null when there is no
        // illuminant 1.
        const double* light = database.illuminantValues(1);
        std::vector<SplinePoint> points;
        SplineSystem result;
        result.values = DenseMatrix<double>(n + 3, 3, 0.0);
        // The patch read below is curve 18, so the chart needs 19 curves, 19 * 801 = 15219 values.
        // If the light or the chart is missing, no point is added and the matrix is only 3 x 3,
        // which the size check in SplineSolveByInverse catches.
        for (int l = 0; l < n && light && chart->size() >= 19u * samples; ++l) {
            const auto centre = database.measurementCentre(l);
            // Scales x from 0 ... 2047 and y from 0 ... 1763 to 0 ... 63, the index range of a
            // 64-wide map.
            points.push_back({63.0 / 2047 * centre.first, 63.0 / 1763 * centre.second});
            const auto curves = database.spectra(ShadingMeasurement, l);
            for (int c = 0; c < 3; ++c) {
                double sum = 0;
                for (int i = 0; i < samples; ++i) {
                    // The curves lie one after another: with 801 samples, channel 2 starts at 1602
                    // and patch 18 at 14418.
                    sum += (*curves)[static_cast<size_t>(c * samples + i)] * light[i] *
                           (*chart)[static_cast<size_t>(18 * samples + i)];
                }
                result.values(l, c) = sum;
            }
        }
        result.matrix = ThinPlateSpline::systemMatrix(points);
        return result;
    }();
    return system;
}

// Gaussian elimination with partial pivoting on a flat copy, both sides at once.
std::vector<double> plainLuSolve(const DenseMatrix<double>& a, const DenseMatrix<double>& b)
{
    const int n = a.rows();
    const int m = b.cols();
    std::vector<double> lu(static_cast<size_t>(n) * n);
    std::vector<double> x(static_cast<size_t>(n) * m);
    for (int i = 0; i < n; ++i) {
        for (int j = 0; j < n; ++j) {
            lu[static_cast<size_t>(i) * n + j] = a(i, j);
        }
        for (int j = 0; j < m; ++j) {
            x[static_cast<size_t>(i) * m + j] = b(i, j);
        }
    }
    for (int k = 0; k < n; ++k) {
        // The spline matrix has a zero diagonal, so without a row exchange the very first step
        // would divide by zero.
        int pivot = k;
        for (int i = k + 1; i < n; ++i) {
            if (std::fabs(lu[static_cast<size_t>(i) * n + k]) > std::fabs(lu[static_cast<size_t>(pivot) * n + k])) {
                pivot = i;
            }
        }
        if (pivot != k) {
            for (int j = 0; j < n; ++j) {
                std::swap(lu[static_cast<size_t>(k) * n + j], lu[static_cast<size_t>(pivot) * n + j]);
            }
            // The right-hand side must follow the same exchange, or its rows would belong to other
            // equations.
            for (int j = 0; j < m; ++j) {
                std::swap(x[static_cast<size_t>(k) * m + j], x[static_cast<size_t>(pivot) * m + j]);
            }
        }
        const double diagonal = lu[static_cast<size_t>(k) * n + k];
        for (int i = k + 1; i < n; ++i) {
            const double factor = lu[static_cast<size_t>(i) * n + k] / diagonal;
            // Starts right of column k: the entries below the diagonal keep their old values,
            // because no later step computes with them.
            for (int j = k + 1; j < n; ++j) {
                lu[static_cast<size_t>(i) * n + j] -= factor * lu[static_cast<size_t>(k) * n + j];
            }
            for (int j = 0; j < m; ++j) {
                x[static_cast<size_t>(i) * m + j] -= factor * x[static_cast<size_t>(k) * m + j];
            }
        }
    }
    // Back substitution runs from the last row up and overwrites x in place, so the rows below i
    // already hold final results.
    for (int i = n - 1; i >= 0; --i) {
        for (int j = 0; j < m; ++j) {
            double sum = x[static_cast<size_t>(i) * m + j];
            for (int k = i + 1; k < n; ++k) {
                sum -= lu[static_cast<size_t>(i) * n + k] * x[static_cast<size_t>(k) * m + j];
            }
            x[static_cast<size_t>(i) * m + j] = sum / lu[static_cast<size_t>(i) * n + i];
        }
    }
    return x;
}

bool sameWeights(const DenseMatrix<double>& ours, const std::vector<double>& reference)
{
    // The tolerance is relative to the largest reference weight: with a largest of 2000, a
    // difference up to 0.002 passes.
    double largest = 0;
    for (const double value : reference) {
        largest = std::fmax(largest, std::fabs(value));
    }
    for (int i = 0; i < ours.rows(); ++i) {
        for (int j = 0; j < ours.cols(); ++j) {
            // Written as a negated <= so that a NaN on either side counts as a mismatch.
            if (!(std::fabs(ours(i, j) - reference[static_cast<size_t>(i) * ours.cols() + j]) <= 1e-6 * largest)) {
                return false;
            }
        }
    }
    return true;
}

void SplineSolveByInverse(benchmark::State& state)
{
    const SplineSystem& system = builtInSystem();
    // 76 positions plus 3 rows make 79. The size is tested first, so an incomplete system is never
    // inverted. Building and checking happen before the loop and stay out of the timing.
    if (system.matrix.rows() != 79 ||
        !sameWeights(system.matrix.inverse().multiply(system.values), plainLuSolve(system.matrix, system.values))) {
        state.SkipWithError("the built-in spline system is not the 79 x 79 one, or the two solves disagree");
        return;
    }
    for (auto _ : state) {
        // The inverse is recomputed in each iteration, since the spline's constructor pays for it
        // on every fit.
        DenseMatrix<double> weights = system.matrix.inverse().multiply(system.values);
        benchmark::DoNotOptimize(weights(0, 0));
    }
}

void SplineSolveByPlainLu(benchmark::State& state)
{
    const SplineSystem& system = builtInSystem();
    for (auto _ : state) {
        // The time includes the flat copies of both sides that plainLuSolve allocates.
        std::vector<double> weights = plainLuSolve(system.matrix, system.values);
        benchmark::DoNotOptimize(weights.data());
    }
}

} // namespace

BENCHMARK(SplineSolveByInverse)->Unit(benchmark::kMicrosecond);
BENCHMARK(SplineSolveByPlainLu)->Unit(benchmark::kMicrosecond);

namespace {

// Initialising this constant performs the registration before main runs; the two names must match
// the benchmark functions above.
const bool registered = registerComparison("spline solve / plain LU", "SplineSolveByInverse", "SplineSolveByPlainLu");

} // namespace
