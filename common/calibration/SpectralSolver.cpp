/*
 * Computes two kinds of camera correction from spectra: a colour matrix with white-balance gains,
 * and per-channel gain maps over the image area. Both start by turning a colour temperature into a
 * source illuminant, check it together with the stored target illuminant, and ask the database for
 * an earlier result before solving. The matrix path simulates camera and observer responses to the
 * chart patches, balances them on the neutral patches and runs a step-by-step search over a cost
 * function. The map path integrates one reference patch at each measured position and interpolates
 * between positions with a spline. New results go back to the database.
 */
#include "SpectralSolver.h"

#include "CalibrationLogging.h"
#include "SpectrumDatabase.h"
#include "ThinPlateSpline.h"

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <exception>
#include <limits>

namespace {

constexpr double pi = 3.14159265358979323846;
constexpr double degrees = 180.0 / pi;
constexpr double radians = pi / 180.0;

// Observer tristimulus values to linear RGB of the target.
constexpr double xyzToRgb[3][3] = {
    {3.241, -1.5374, -0.4986},
    {-0.9692, 1.876, 0.041556},
    {0.055643, -0.20403, 1.057},
};

// Weights of the neutral patches, white to black, in the grey balance.
constexpr double neutralWeights[6] = {0.8, 1, 1, 1, 0.5, 0.2};
// The sum of the six weights above (0.8 + 3 x 1 + 0.5 + 0.2); it has to change with them, or the
// weighted means are scaled wrongly.
constexpr double neutralWeightSum = 4.5;

// The entries the search moves, in order, and its step sizes (55, 30, 10, 3 and 1 of 256).
constexpr int freeEntries[6] = {7, 1, 2, 3, 5, 6};
constexpr double stepSizes[5] = {0.21484375, 0.1171875, 0.0390625, 0.01171875, 0.00390625};

// Floor for a relative shading value, which limits the gain in a map to 1 / 0.0625 = 16.
constexpr float smallestShadingValue = 0.0625f;

double pow7(double x)
{
    const double x2 = x * x;
    return x2 * x2 * x2 * x;
}

// Hue angle in 0 to 360 degrees: atan2 answers from -180 to 180, so -90 becomes 270. A colour
// without chroma has no hue and counts as 0.
double hueDegrees(double b, double aPrime)
{
    if (aPrime == 0 && b == 0) {
        return 0;
    }
    double h = std::atan2(b, aPrime) * degrees;
    if (h < 0) {
        h += 360;
    }
    return h;
}

// The Lab transfer curve: a cube root, with a straight line near black where the root would be too
// steep. At t = 0 it gives 16/116, which makes the lightness exactly 0.
double labF(double t)
{
    return t > 0.008856451679035631 ? std::cbrt(t) : (903.2962962962963 * t + 16) / 116;
}

// Length of the vector of entries c, c + 3 and c + 6, the three that form output channel c during
// the search.
double columnLength(const SpectralSolver::Matrix& w, int c)
{
    return std::sqrt(w[c] * w[c] + w[c + 3] * w[c + 3] + w[c + 6] * w[c + 6]);
}

// The grey constraint: each diagonal entry follows from the other two entries of its row.
void deriveDiagonal(SpectralSolver::Matrix& w, const SpectralSolver::Rgb& g)
{
    // Solves w[0] g[0] + w[1] g[1] + w[2] g[2] = g[0] for w[0], and the other two rows likewise.
    // With a grey of (1, 1, 1) and w[1] = 0.1, w[2] = 0.2 this gives w[0] = 0.7. No component of g
    // may be 0.
    w[0] = (g[0] - w[1] * g[1] - w[2] * g[2]) / g[0];
    w[4] = (g[1] - w[3] * g[0] - w[5] * g[2]) / g[1];
    w[8] = (g[2] - w[6] * g[0] - w[7] * g[1]) / g[2];
}

double chroma(const SpectralSolver::Lab& lab)
{
    return std::sqrt(lab[1] * lab[1] + lab[2] * lab[2]);
}

// Σ over the grid of a(λ) b(λ) c(λ).
double tripleSum(const double* a, const double* b, const double* c, int count)
{
    double sum = 0;
    for (int i = 0; i < count; ++i) {
        sum += a[i] * b[i] * c[i];
    }
    return sum;
}

bool positiveAndFinite(double value)
{
    // NaN, infinities, zero and negative numbers all fail, so a value that passes can be divided
    // by.
    return std::isfinite(value) && value > 0;
}

} // namespace

// Sample and patch counts are taken once, here. The reflectances have to be loaded before the
// solver is built; otherwise the patch count stays at its old value and the solves refuse to run.
SpectralSolver::SpectralSolver(SpectrumDatabase* database)
    : sampleCount(database ? database->sampleCount() : 0)
    , patchCount(database ? database->count(Reflectance) : 0)
    , spectrumDatabase(database)
{
}

void SpectralSolver::setMeasurementGridSize(int width, int height)
{
    gridWidth = width;
    gridHeight = height;
}

int SpectralSolver::setTargetIlluminant(const std::string& name)
{
    // A name that is not found also gives index 0, so the return value alone does not tell a miss
    // from the first illuminant.
    targetIlluminant = spectrumDatabase ? spectrumDatabase->findIlluminant(name) : 0;
    return targetIlluminant;
}

int SpectralSolver::setTargetIlluminant(int temperature)
{
    targetIlluminant = spectrumDatabase ? spectrumDatabase->illuminantIndexFor(temperature) : 0;
    return targetIlluminant;
}

void SpectralSolver::setReferencePatch(int patch)
{
    // Stored unchecked; colorShadingMaps refuses an index outside the patches.
    referencePatch = patch;
}

bool SpectralSolver::illuminantsInRange(int source, int target) const
{
    // Without a database the count is 0, so every pair of indices is refused.
    const int n = spectrumDatabase ? spectrumDatabase->count(Illuminant) : 0;
    if (source < 0 || source >= n || target < 0 || target >= n) {
        qCDebug(lcCalibration) << "Source/target spectrum index out of range!";
        return false;
    }
    return true;
}

SpectralSolver::Lab SpectralSolver::labFromLinearRgb(const Rgb& rgb)
{
    const double r = rgb[0];
    const double g = rgb[1];
    const double b = rgb[2];
    // The sums are scaled to a white of 95.047, 100, 108.883. For RGB (1, 1, 1) x, y and z all
    // come to about 1, so white lands at L = 100 with a and b near 0.
    const double x = (0.412424 * r + 0.357579 * g + 0.180464 * b) * 100 / 95.047;
    const double y = 0.212656 * r + 0.715158 * g + 0.0721856 * b;
    const double z = (0.0193324 * r + 0.119193 * g + 0.950444 * b) * 100 / 108.883;
    const double fx = labF(x);
    const double fy = labF(y);
    const double fz = labF(z);
    return {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}

// Compares chroma and hue only; entry 0 of both colours is never read, so a pure lightness error
// costs nothing.
double SpectralSolver::colourDifference(const Lab& target, const Lab& corrected)
{
    const double a1 = target[1];
    const double b1 = target[2];
    const double a2 = corrected[1];
    const double b2 = corrected[2];
    const double meanChroma = (std::sqrt(a1 * a1 + b1 * b1) + std::sqrt(a2 * a2 + b2 * b2)) / 2;
    // Stretches the a axis for weak colours: at mean chroma 0 the factor 1 + g is 1.5, at 25 about
    // 1.15, and for strong colours it approaches 1.
    const double g = 0.5 * (1 - std::sqrt(pow7(meanChroma) / (pow7(meanChroma) + pow7(25))));
    const double a1p = (1 + g) * a1;
    const double a2p = (1 + g) * a2;
    const double c1p = std::sqrt(a1p * a1p + b1 * b1);
    const double c2p = std::sqrt(a2p * a2p + b2 * b2);
    const double meanChromaP = (c1p + c2p) / 2;
    const double h1p = hueDegrees(b1, a1p);
    const double h2p = hueDegrees(b2, a2p);
    const double meanHue = std::fabs(h1p - h2p) > 180 ? (h1p + h2p + 360) / 2 : (h1p + h2p) / 2;
    // Takes the short way round the hue circle. Target 350 and corrected 10 differ by -340, which
    // becomes 20.
    double deltaHue = h2p - h1p;
    if (std::fabs(deltaHue) > 180) {
        deltaHue += h1p >= h2p ? 360 : -360;
    }
    const double deltaChroma = c2p - c1p;
    const double deltaHueTerm = 2 * std::sqrt(c1p * c2p) * std::sin(deltaHue / 2 * radians);
    const double t = 1 - 0.17 * std::cos((meanHue - 30) * radians) + 0.24 * std::cos(2 * meanHue * radians) +
                     0.32 * std::cos((3 * meanHue + 6) * radians) - 0.20 * std::cos((4 * meanHue - 63) * radians);
    const double sc = 1 + 0.045 * meanChromaP;
    const double sh = 1 + 0.015 * meanChromaP * t;
    // The rotation term matters only for hues around 275 degrees, the blues, where chroma and hue
    // errors interact; away from there the exponential fades to 0.
    const double deltaTheta = 30 * std::exp(-std::pow((meanHue - 275) / 25, 2));
    const double rt =
        -2 * std::sqrt(pow7(meanChromaP) / (pow7(meanChromaP) + pow7(25))) * std::sin(2 * deltaTheta * radians);
    const double chromaTerm = deltaChroma / sc;
    const double hueTerm = deltaHueTerm / sh;
    return std::sqrt(chromaTerm * chromaTerm + hueTerm * hueTerm + rt * chromaTerm * hueTerm);
}

double SpectralSolver::matrixCost(const Matrix& w, const std::vector<Rgb>& balanced, const std::vector<Lab>& targets)
{
    // Only the first 18 patches are judged, and never more than both lists hold.
    const size_t patches = std::min({balanced.size(), targets.size(), static_cast<size_t>(chromaticPatchCount)});
    double squaredError = 0;
    double correctedChroma = 0;
    double targetChroma = 0;
    for (size_t p = 0; p < patches; ++p) {
        const Rgb& in = balanced[p];
        // Negative results are cut to 0 before the Lab conversion, so a candidate is judged by the
        // clipped colour.
        const Rgb out = {std::max(0.0, w[0] * in[0] + w[3] * in[1] + w[6] * in[2]),
                         std::max(0.0, w[1] * in[0] + w[4] * in[1] + w[7] * in[2]),
                         std::max(0.0, w[2] * in[0] + w[5] * in[1] + w[8] * in[2])};
        const Lab corrected = labFromLinearRgb(out);
        const double difference = colourDifference(targets[p], corrected);
        squaredError += difference * difference;
        correctedChroma += chroma(corrected);
        targetChroma += chroma(targets[p]);
    }
    const double error = std::sqrt(squaredError / chromaticPatchCount);
    const double r = 0.299 * columnLength(w, 0);
    const double g = 0.587 * columnLength(w, 1);
    const double b = 0.114 * columnLength(w, 2);
    // The divisor is the value of the root for the identity matrix, sqrt(0.299² + 0.587² +
    // 0.114²), so the identity has a noise gain of 1 and larger entries raise it.
    const double noiseGain = std::sqrt(r * r + g * g + b * b) / 0.668555159;
    // The two means share their patch count, so the ratio of the sums is the ratio of the means.
    const double saturation = correctedChroma / targetChroma;
    // Corrected colours with 90 % of the target chroma multiply the cost by 1.1, and so do those
    // with 110 %. The targets need some chroma, as their sum is the divisor of the ratio.
    return noiseGain * error * (1 + std::fabs(saturation - 1));
}

// Starts at the identity and moves one off-diagonal entry at a time, coarse steps first. Each move
// recomputes the diagonal, so six numbers are searched instead of nine. The result is a local
// minimum for the finest step, not necessarily the global one.
SpectralSolver::Matrix SpectralSolver::searchMatrix(const std::vector<Rgb>& balanced, const std::vector<Rgb>& targets,
                                                    const Rgb& grey)
{
    std::vector<Lab> targetLabs;
    targetLabs.reserve(targets.size());
    for (const Rgb& target : targets) {
        targetLabs.push_back(labFromLinearRgb(target));
    }
    Matrix w = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    double h = matrixCost(w, balanced, targetLabs);
    for (const double d : stepSizes) {
        // The marks only decide when to go on to the next finer step; each pass tries all six
        // entries whatever their marks.
        bool marked[6] = {true, true, true, true, true, true};
        bool anyMarked = true;
        while (anyMarked) {
            anyMarked = std::any_of(std::begin(marked), std::end(marked), [](bool m) { return m; });
            for (int e = 0; e < 6; ++e) {
                const int entry = freeEntries[e];
                for (;;) {
                    // Both neighbours are built from the current best matrix, so a rejected trial
                    // leaves no trace.
                    Matrix lower = w;
                    lower[entry] -= d;
                    deriveDiagonal(lower, grey);
                    Matrix upper = w;
                    upper[entry] += d;
                    deriveDiagonal(upper, grey);
                    const double lowerCost = matrixCost(lower, balanced, targetLabs);
                    const double upperCost = matrixCost(upper, balanced, targetLabs);
                    // The lower neighbour wins when both improve. The strict comparison makes the
                    // cost fall with each accepted move, so the search cannot circle between equal
                    // matrices.
                    if (lowerCost < h) {
                        w = lower;
                        h = lowerCost;
                    } else if (upperCost < h) {
                        w = upper;
                        h = upperCost;
                    } else {
                        marked[e] = false;
                        break;
                    }
                    // A change to one entry can open up improvements in the others, so all six
                    // have to fail again before this step size is finished.
                    std::fill(std::begin(marked), std::end(marked), true);
                }
            }
        }
    }
    // The search formed output channel c from column c; the consumer applies rows.
    return {w[0], w[3], w[6], w[1], w[4], w[7], w[2], w[5], w[8]};
}

void SpectralSolver::normaliseMatrix(Matrix& w)
{
    const double smallest = std::min({w[0] + w[1] + w[2], w[3] + w[4] + w[5], w[6] + w[7] + w[8]});
    // Row sums of 0.8, 1 and 1.1 give a scale of 1.25 and become 1, 1.25 and 1.375. The one shared
    // factor keeps the proportions between output channels.
    if (smallest == 0 || smallest >= 1) {
        return;
    }
    const double scale = 1 / smallest;
    for (double& value : w) {
        value *= scale;
    }
}

bool SpectralSolver::colorCorrectionMatrix(int sensor, std::array<float, 9>& matrix, std::array<float, 9>& gains,
                                           int temperature)
{
    if (!spectrumDatabase) {
        return false;
    }
    SpectrumDatabase& db = *spectrumDatabase;
    const int source = db.illuminantIndexFor(temperature);
    const int target = targetIlluminant;
    if (!illuminantsInRange(source, target)) {
        return false;
    }
    // The lookup replaces an unknown sensor by slot 0 through this variable. The spectra and the
    // later store must use the replaced value, so the lookup has to come first.
    int slot = sensor;
    if (db.findSolvedMatrix(slot, matrix, gains, source, target)) {
        return true;
    }

    const int n = sampleCount;
    const auto reflectances = db.spectra(Reflectance, 0);
    const auto observer = db.spectra(Observer, 0);
    const auto sensitivity = db.spectra(SensorSensitivity, slot);
    // These two point into the database's own illuminant list, which must not change until the
    // solve is done; the three sets above are held as separate copies.
    const double* sourceLight = db.illuminantValues(source);
    const double* targetLight = db.illuminantValues(target);
    const int patches = patchCount;
    // Missing or short data fails the solve rather than being read beyond.
    if (n <= 0 || patches < chromaticPatchCount + neutralPatchCount || db.sampleCount() != n ||
        reflectances->size() != static_cast<size_t>(patches) * n || observer->size() != 3 * static_cast<size_t>(n) ||
        sensitivity->size() != 3 * static_cast<size_t>(n) || !sourceLight || !targetLight) {
        qCDebug(lcCalibration) << "Spectral data for the colour matrix is missing";
        return false;
    }

    std::vector<Rgb> camera(static_cast<size_t>(patches));
    std::vector<Rgb> tristimulus(static_cast<size_t>(patches));
    double cameraMax = 0;
    double tristimulusMax = 0;
    for (int p = 0; p < patches; ++p) {
        const double* reflectance = reflectances->data() + static_cast<size_t>(p) * n;
        for (int c = 0; c < 3; ++c) {
            camera[p][c] = tripleSum(sensitivity->data() + static_cast<size_t>(c) * n, sourceLight, reflectance, n);
            tristimulus[p][c] = tripleSum(observer->data() + static_cast<size_t>(c) * n, targetLight, reflectance, n);
            cameraMax = std::max(cameraMax, camera[p][c]);
            tristimulusMax = std::max(tristimulusMax, tristimulus[p][c]);
        }
    }
    // Checked before the divisions below, which use these two maxima.
    if (!positiveAndFinite(cameraMax) || !positiveAndFinite(tristimulusMax)) {
        qCDebug(lcCalibration) << "Spectral data for the colour matrix is all dark";
        return false;
    }

    std::vector<Rgb> targets(static_cast<size_t>(patches));
    double targetMax = 0;
    for (int p = 0; p < patches; ++p) {
        for (int c = 0; c < 3; ++c) {
            // One maximum for all patches and channels, so the ratios between channels, which
            // carry the colour, survive the scaling.
            camera[p][c] /= cameraMax;
            tristimulus[p][c] /= tristimulusMax;
        }
        for (int r = 0; r < 3; ++r) {
            targets[p][r] = xyzToRgb[r][0] * tristimulus[p][0] + xyzToRgb[r][1] * tristimulus[p][1] +
                            xyzToRgb[r][2] * tristimulus[p][2];
            targetMax = std::max(targetMax, targets[p][r]);
        }
    }
    if (!positiveAndFinite(targetMax)) {
        return false;
    }
    for (Rgb& colour : targets) {
        for (double& value : colour) {
            // Target colours outside the RGB range have negative components; they are cut to 0 so
            // that the search aims at colours that can be shown.
            value = std::clamp(value / targetMax, 0.0, 1.0);
        }
    }

    // Weighted mean of the six neutral patches, which follow the 18 chromatic ones in the
    // reflectance list.
    Rgb targetGrey = {0, 0, 0};
    Rgb cameraGrey = {0, 0, 0};
    for (int i = 0; i < neutralPatchCount; ++i) {
        const int p = chromaticPatchCount + i;
        for (int c = 0; c < 3; ++c) {
            targetGrey[c] += neutralWeights[i] * targets[p][c] / neutralWeightSum;
            cameraGrey[c] += neutralWeights[i] * camera[p][c] / neutralWeightSum;
        }
    }
    Rgb gain;
    for (int c = 0; c < 3; ++c) {
        gain[c] = targetGrey[c] / cameraGrey[c];
    }
    const double smallestGain = *std::min_element(gain.begin(), gain.end());
    const double largestGrey = *std::max_element(targetGrey.begin(), targetGrey.end());
    Rgb grey;
    // The smallest gain becomes 1. Target grey (0.5, 0.5, 0.5) over camera grey (0.25, 0.5, 0.4)
    // gives gains 2, 1 and 1.25. The grey handed to the search is scaled so that its largest
    // channel is 1.
    for (int c = 0; c < 3; ++c) {
        gain[c] /= smallestGain;
        grey[c] = targetGrey[c] / largestGrey;
    }
    for (int c = 0; c < 3; ++c) {
        // A channel the neutral patches leave dark cannot be balanced.
        if (!positiveAndFinite(gain[c]) || !positiveAndFinite(grey[c])) {
            qCDebug(lcCalibration) << "Spectral data for the colour matrix gives no grey balance";
            return false;
        }
    }

    std::vector<Rgb> balanced(static_cast<size_t>(patches));
    double balancedMax = 0;
    for (int p = 0; p < patches; ++p) {
        for (int c = 0; c < 3; ++c) {
            balanced[p][c] = camera[p][c] * gain[c];
            balancedMax = std::max(balancedMax, balanced[p][c]);
        }
    }
    // The gains can lift values above 1; a shared divisor brings them back without shifting the
    // balance.
    for (Rgb& colour : balanced) {
        for (double& value : colour) {
            value /= balancedMax;
        }
    }

    Matrix w = searchMatrix(balanced, targets, grey);
    normaliseMatrix(w);
    for (int i = 0; i < 9; ++i) {
        matrix[static_cast<size_t>(i)] = static_cast<float>(w[static_cast<size_t>(i)]);
    }
    // The gains go out as a 3x3 diagonal matrix, in the same nine-value shape as the colour
    // matrix.
    gains = {static_cast<float>(gain[0]), 0, 0, 0, static_cast<float>(gain[1]), 0, 0, 0, static_cast<float>(gain[2])};
    db.storeSolvedMatrix(slot, matrix, gains, source, target);
    return true;
}

// The target illuminant is checked and is part of the cache key, but does not enter the map
// values. Grid size and reference patch are not part of the key, so they have to be set before the
// first request.
bool SpectralSolver::colorShadingMaps(int width, int height, std::vector<float>& red, std::vector<float>& green,
                                      std::vector<float>& blue, int temperature)
{
    if (!spectrumDatabase) {
        return false;
    }
    SpectrumDatabase& db = *spectrumDatabase;
    const int source = db.illuminantIndexFor(temperature);
    const int target = targetIlluminant;
    if (!illuminantsInRange(source, target)) {
        return false;
    }
    // The positions are scaled by the measurement grid; below 2 points it has no extent.
    constexpr int largestMapSide = 4096;
    if (width < 1 || height < 1 || width > largestMapSide || height > largestMapSide || gridWidth < 2 ||
        gridHeight < 2) {
        return false;
    }
    if (db.findShadingMaps(width, height, red, green, blue, source, target)) {
        return true;
    }

    const int n = sampleCount;
    const auto reflectances = db.spectra(Reflectance, 0);
    const double* sourceLight = db.illuminantValues(source);
    if (n <= 0 || db.sampleCount() != n || referencePatch < 0 || referencePatch >= patchCount ||
        reflectances->size() < static_cast<size_t>(referencePatch + 1) * n || !sourceLight) {
        return false;
    }
    const double* reflectance = reflectances->data() + static_cast<size_t>(referencePatch) * n;

    std::vector<SplinePoint> points;
    std::vector<std::array<double, 3>> values;
    // Maps the first and last grid points onto the first and last map pixels: with 5 grid points
    // and a width of 17 the scale is 4, and grid column 2 lands on pixel 8.
    const double scaleX = static_cast<double>(width - 1) / (gridWidth - 1);
    const double scaleY = static_cast<double>(height - 1) / (gridHeight - 1);
    for (int l = 0; l < db.measurementCount(); ++l) {
        const auto sensitivity = db.spectra(ShadingMeasurement, l);
        // One incomplete measurement fails the whole request instead of leaving a hole in the
        // surface.
        if (sensitivity->size() != 3 * static_cast<size_t>(n)) {
            return false;
        }
        std::array<double, 3> response;
        for (int c = 0; c < 3; ++c) {
            response[c] = tripleSum(sensitivity->data() + static_cast<size_t>(c) * n, sourceLight, reflectance, n);
        }
        const auto centre = db.measurementCentre(l);
        points.push_back({scaleX * centre.first, scaleY * centre.second});
        values.push_back(response);
    }

    const size_t size = static_cast<size_t>(width) * static_cast<size_t>(height);
    // Filled apart from the caller's vectors, which therefore stay untouched if the solve fails.
    std::vector<float> maps[3] = {std::vector<float>(size), std::vector<float>(size), std::vector<float>(size)};
    try {
        const ThinPlateSpline spline(std::move(points), values);
        std::array<double, 3> reference = {0, 0, 0};
        for (int j = 0; j < height; ++j) {
            for (int i = 0; i < width; ++i) {
                const std::array<double, 3> value = spline.evaluate({static_cast<double>(i), static_cast<double>(j)});
                const size_t index = static_cast<size_t>(i) + static_cast<size_t>(width) * j;
                for (int c = 0; c < 3; ++c) {
                    maps[c][index] = static_cast<float>(value[c]);
                }
                // The pixel with the strongest green is the reference for all three channels, so
                // the maps are relative to one place in the image. If green is nowhere positive
                // the reference stays 0 and is refused below.
                if (value[1] > reference[1]) {
                    reference = value;
                }
            }
        }
        for (int c = 0; c < 3; ++c) {
            const float referenceValue = static_cast<float>(reference[c]);
            if (!positiveAndFinite(referenceValue)) {
                // No positive reference to divide by: nothing sensible to hand out.
                return false;
            }
            const float inverse = 1.0f / referenceValue;
            for (float& value : maps[c]) {
                // The gain is the inverse of the relative response: half the reference gives 2.
                // Red and blue may peak elsewhere and then get gains below 1.
                value = 1.0f / std::max(value * inverse, smallestShadingValue);
            }
        }
    } catch (const std::exception&) {
        return false;
    }
    red = std::move(maps[0]);
    green = std::move(maps[1]);
    blue = std::move(maps[2]);
    db.storeShadingMaps(width, height, red, green, blue, source, target);
    return true;
}
