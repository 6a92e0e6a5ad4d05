/*
 * Checks SpectralSolver on three levels: its static colour functions against known numbers, its
 * correction matrices and gains, and its lens shading maps. The solver works on a SpectrumDatabase
 * it is given by pointer and leaves its results there, so the tests query the database to see
 * which source and target were solved. One fixture builds a sensor from the observer curves so
 * that the right matrix is known beforehand, one uses the built-in spectra, and one writes
 * artificial shading measurements. The order is the same throughout: load spectra, create the
 * solver, set the measurement grid if maps are wanted, then solve.
 */
#include "SpectralSolver.h"
#include "SpectralTestSupport.h"
#include "SpectrumDatabase.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int gridFirst = 300;
constexpr int gridLast = 1100;
// Both ends count, so 300 to 1100 nm gives 801 samples per curve.
constexpr int samples = gridLast - gridFirst + 1;

// Observer to linear RGB of the solver's target.
constexpr double xyzToRgb[3][3] = {
    {3.241, -1.5374, -0.4986},
    {-0.9692, 1.876, 0.041556},
    {0.055643, -0.20403, 1.057},
};

using Channels = std::array<double, 3>;

// A headerless five-column sensor file (wavelength, Gr, R, B, Gb) on the solver's 1 nm grid.
QByteArray sensorFile(const std::function<Channels(int)>& rgbAt)
{
    QByteArray text;
    for (int w = gridFirst; w <= gridLast; ++w) {
        const Channels rgb = rgbAt(w);
        // Seventeen significant digits bring a double back unchanged from text. Both green columns
        // get this same string, so the mean the database takes of them is the value itself.
        const QByteArray green = QByteArray::number(rgb[1], 'g', 17);
        text += QByteArray::number(w) + "," + green + "," + QByteArray::number(rgb[0], 'g', 17) + "," +
                QByteArray::number(rgb[2], 'g', 17) + "," + green + "\n";
    }
    return text;
}

// Holds the chart, the lights and the observer but no sensor; a test writes its own sensor file
// and loads it into slot 0 before solving.
class SolverData : public testing::Test
{
protected:
    SolverData()
        : database(gridFirst, gridLast)
    {
        registerSpectralResources();
        database.loadSpectra(":/spectra/colorCheckerTargetReflectanceSpectra.csv", Reflectance);
        database.loadSpectra(":/spectra/illuminantSpectra.csv", Illuminant);
        database.loadSpectra(":/spectra/standardObserverSpectralSensitivity.csv", Observer);
        observer = database.spectra(Observer, 0);
    }

    // The target's linear RGB matching functions, red seeing redSeesGreen of green as well.
    void loadRgbMatchingSensor(double redSeesGreen)
    {
        const QString path = QDir(directory.path()).filePath("sensor.csv");
        ASSERT_TRUE(writeTextFile(path, sensorFile([&](int w) {
                                      Channels rgb;
                                      for (int c = 0; c < 3; ++c) {
                                          rgb[c] = 0;
                                          for (int k = 0; k < 3; ++k) {
                                              // Row c of the matrix weighs the three observer
                                              // curves, which gives the response of an ideal
                                              // linear RGB camera at this wavelength.
                                              rgb[c] += xyzToRgb[c][k] * observerAt(k, w);
                                          }
                                      }
                                      // This must follow the loop, since it needs the finished
                                      // green value. With 0.3 the red channel becomes R + 0.3 G.
                                      rgb[0] += redSeesGreen * rgb[1];
                                      return rgb;
                                  })));
        database.loadSensorSensitivity(0, path.toStdString());
        // A file the database could not use would leave the slot empty, so the size shows that the
        // three curves arrived.
        ASSERT_EQ(database.spectra(SensorSensitivity, 0)->size(), 3u * samples);
    }

    double observerAt(int curve, int w) const
    {
        // Curves lie back to back, 801 samples apiece: curve 1 at 550 nm is element 801 + 250 =
        // 1051. Nothing checks the range, so w must stay within the grid.
        return (*observer)[static_cast<size_t>(curve * samples + w - gridFirst)];
    }

    QTemporaryDir directory;
    SpectrumDatabase database;
    std::shared_ptr<const std::vector<double>> observer;
};

// Row by row, as the solver writes its matrices; gains use the same 3 x 3 shape with their values
// on the diagonal.
const std::array<float, 9> identity = {1, 0, 0, 0, 1, 0, 0, 0, 1};

} // namespace

// Published CIEDE2000 test pairs whose lightness agrees: the solver's difference leaves lightness out.
TEST(SpectralSolver, ColourDifferenceMatchesThePublishedPairsOfEqualLightness)
{
    struct Pair
    {
        SpectralSolver::Lab first;
        SpectralSolver::Lab second;
        double deltaE;
    };
    // Several rows differ by 0.0001 in one coordinate and yet change the result, such as 7.1792
    // and 7.2195. Their hues lie about 180 degrees apart, where the mean hue jumps to the other
    // side of the circle, so they pin down the handling of that wrap.
    const Pair pairs[] = {
        {{50, 2.6772, -79.7751}, {50, 0, -82.7485}, 2.0425},
        {{50, 3.1571, -77.2803}, {50, 0, -82.7485}, 2.8615},
        {{50, 2.8361, -74.0200}, {50, 0, -82.7485}, 3.4412},
        {{50, -1.3802, -84.2814}, {50, 0, -82.7485}, 1.0000},
        {{50, -1.1848, -84.8006}, {50, 0, -82.7485}, 1.0000},
        {{50, -0.9009, -85.5211}, {50, 0, -82.7485}, 1.0000},
        {{50, 0, 0}, {50, -1, 2}, 2.3669},
        {{50, -1, 2}, {50, 0, 0}, 2.3669},
        {{50, 2.4900, -0.0010}, {50, -2.4900, 0.0009}, 7.1792},
        {{50, 2.4900, -0.0010}, {50, -2.4900, 0.0010}, 7.1792},
        {{50, 2.4900, -0.0010}, {50, -2.4900, 0.0011}, 7.2195},
        {{50, 2.4900, -0.0010}, {50, -2.4900, 0.0012}, 7.2195},
        {{50, -0.0010, 2.4900}, {50, 0.0009, -2.4900}, 4.8045},
        {{50, -0.0010, 2.4900}, {50, 0.0010, -2.4900}, 4.8045},
        {{50, -0.0010, 2.4900}, {50, 0.0011, -2.4900}, 4.7461},
        {{50, 2.5, 0}, {50, 0, -2.5}, 4.3065},
        {{50, 2.5, 0}, {50, 3.1736, 0.5854}, 1.0000},
        {{50, 2.5, 0}, {50, 3.2972, 0}, 1.0000},
        {{50, 2.5, 0}, {50, 1.8634, 0.5757}, 1.0000},
        {{50, 2.5, 0}, {50, 3.2592, 0.3350}, 1.0000},
    };
    for (const Pair& pair : pairs) {
        // The expected values have four decimals, so half a unit of the last one is the widest
        // error that still rounds to them.
        EXPECT_NEAR(SpectralSolver::colourDifference(pair.first, pair.second), pair.deltaE, 5e-5)
            << pair.first[1] << "," << pair.first[2] << " against " << pair.second[1] << "," << pair.second[2];
    }
    // Equal colours must give exactly zero, without a rounding remainder.
    EXPECT_EQ(SpectralSolver::colourDifference({50, 10, 20}, {50, 10, 20}), 0);
}

TEST(SpectralSolver, LabOfLinearRgbHasWhiteAtOneHundredAndBlackAtZero)
{
    const SpectralSolver::Lab white = SpectralSolver::labFromLinearRgb({1, 1, 1});
    EXPECT_NEAR(white[0], 100, 1e-3);
    EXPECT_NEAR(white[1], 0, 1e-2);
    EXPECT_NEAR(white[2], 0, 1e-2);
    const SpectralSolver::Lab black = SpectralSolver::labFromLinearRgb({0, 0, 0});
    EXPECT_NEAR(black[0], 0, 1e-12);
    const SpectralSolver::Lab red = SpectralSolver::labFromLinearRgb({1, 0, 0});
    // Loose bounds are enough to catch swapped channels: pure green has a negative a and pure blue
    // a negative b.
    EXPECT_GT(red[1], 70);
    EXPECT_GT(red[2], 50);
}

TEST(SpectralSolver, NormalisationLiftsOnlyASmallestRowSumBelowOne)
{
    struct Case
    {
        SpectralSolver::Matrix matrix;
        double scale;
    };
    // In the first case the smallest row sum is 0.5 + 0.2 + 0.1 = 0.8, so all nine entries grow by
    // 1 / 0.8 = 1.25 and keep their ratios. A smallest sum of zero has no reciprocal, and that
    // matrix has to come back unchanged.
    const Case cases[] = {
        {{0.5, 0.2, 0.1, 1, 0, 0, 0, 0.5, 0.7}, 1.25}, // smallest row sum 0.8
        {{0.6, 0.4, 0.2, 1, 0.3, 0, 0.2, 1, 0.1}, 1},  // smallest 1.2
        {{1, 0, 0, 0.25, 0.5, 0.25, 0, 0, 2}, 1},      // exactly 1
        {{1, 0, 0, 0.5, -0.25, -0.25, 0, 0, 2}, 1},    // exactly 0
    };
    for (const Case& c : cases) {
        // The function works in place, so the copy keeps the original entries for the comparison.
        SpectralSolver::Matrix m = c.matrix;
        SpectralSolver::normaliseMatrix(m);
        for (int i = 0; i < 9; ++i) {
            EXPECT_DOUBLE_EQ(m[i], c.matrix[i] * c.scale) << "entry " << i << " of the case scaled by " << c.scale;
        }
    }
}

TEST_F(SolverData, ACameraSeeingTheTargetsMatchingFunctionsNeedsNoCorrection)
{
    loadRgbMatchingSensor(0);
    // The chart must lie inside the target gamut, or the clamp of the targets would bend the fit.
    const auto chart = database.spectra(Reflectance, 0);
    // Index 1 is D65 in the built-in illuminant table.
    const double* d65 = database.illuminantValues(1);
    for (int p = 0; p < 24; ++p) {
        for (int c = 0; c < 3; ++c) {
            double rgb = 0;
            for (int k = 0; k < 3; ++k) {
                double tristimulus = 0;
                for (int i = 0; i < samples; ++i) {
                    // Observer times light times reflectance, summed over the 1 nm grid. No
                    // normalisation is needed because just the sign of the resulting RGB matters
                    // here.
                    tristimulus += (*observer)[static_cast<size_t>(k * samples + i)] * d65[i] *
                                   (*chart)[static_cast<size_t>(p * samples + i)];
                }
                rgb += xyzToRgb[c][k] * tristimulus;
            }
            ASSERT_GE(rgb, 0) << "patch " << p << " channel " << c;
        }
    }

    SpectralSolver solver(&database);
    std::array<float, 9> matrix{};
    std::array<float, 9> gains{};
    // 6504 K selects D65, which is also the target used here, so neither the light nor the sensor
    // leaves anything to correct.
    ASSERT_TRUE(solver.colorCorrectionMatrix(0, matrix, gains, 6504));
    // The comparison is exact, so even a drift of rounding size away from identity counts as a
    // failure.
    EXPECT_EQ(matrix, identity);
    EXPECT_EQ(gains, identity);
}

TEST_F(SolverData, ARedChannelThatAlsoSeesGreenHasGreenTakenOutOfRed)
{
    loadRgbMatchingSensor(0.3);
    SpectralSolver solver(&database);
    std::array<float, 9> matrix{};
    std::array<float, 9> gains{};
    ASSERT_TRUE(solver.colorCorrectionMatrix(0, matrix, gains, 6504));
    // Row by row: output red takes green away; output green needs far less of red. Read the other way
    // round the two entries change places.
    EXPECT_LT(matrix[1], -0.1f);
    // Index 1 is the red row's green entry, and index 3 the green row's red entry.
    EXPECT_NEAR(matrix[3], 0.0f, 0.1f);
    EXPECT_LT(matrix[1], matrix[3] - 0.05f);
    EXPECT_GT(matrix[0], 1.0f);
    // The grey is too red by the share of green: red keeps gain 1, the others rise by that share.
    EXPECT_EQ(gains[0], 1.0f);
    // On a grey with equal R, G and B this sensor's red reads 1 + 0.3 = 1.3 times the others. The
    // gains raise green and blue to it, so neither channel is turned down.
    EXPECT_NEAR(gains[4], 1.3f, 1e-3f);
    EXPECT_NEAR(gains[8], 1.3f, 1e-3f);
}

// Solver on the complete built-in data, with the golden sensor in slot 0.
class BuiltInSolver : public testing::Test
{
protected:
    BuiltInSolver()
        : database(gridFirst, gridLast)
        , solver(&loaded(database))
    {
    }

    // Runs inside the initialiser list so that the database is filled before the solver receives
    // its address. Being static, it touches nothing of the half-built fixture but the reference
    // passed in.
    static SpectrumDatabase& loaded(SpectrumDatabase& database)
    {
        loadBuiltInSpectra(database);
        return database;
    }

    // Members are initialised in the order of declaration, so the database has to stay above the
    // solver that points to it.
    SpectrumDatabase database;
    SpectralSolver solver;
};

TEST_F(BuiltInSolver, GainsAreDiagonalWithTheSmallestExactlyOne)
{
    // Seven temperatures from the table, then 6500, which has no entry, and -1, which asks for the
    // custom light.
    for (const int temperature : {2856, 3200, 4000, 4230, 5003, 5503, 6504, 6500, -1}) {
        std::array<float, 9> matrix{};
        std::array<float, 9> gains{};
        ASSERT_TRUE(solver.colorCorrectionMatrix(0, matrix, gains, temperature)) << temperature;
        // Row by row, the diagonal of a 3 x 3 matrix is 0, 4 and 8; these are the other six.
        for (const int offDiagonal : {1, 2, 3, 5, 6, 7}) {
            EXPECT_EQ(gains[offDiagonal], 0.0f) << temperature;
        }
        EXPECT_EQ(std::min({gains[0], gains[4], gains[8]}), 1.0f) << temperature;
        const float smallestRowSum = std::min(
            {matrix[0] + matrix[1] + matrix[2], matrix[3] + matrix[4] + matrix[5], matrix[6] + matrix[7] + matrix[8]});
        // A smallest row sum between 0 and 1 is lifted to 1 by the normalisation; the margin
        // covers float rounding in the stored entries and their sums.
        EXPECT_GE(smallestRowSum, 1.0f - 1e-5f) << temperature;
        for (const float value : matrix) {
            EXPECT_TRUE(std::isfinite(value)) << temperature;
        }
    }
    // 6500 K is not in the table and was solved with "D75" as its source, -1 without a custom light with
    // the last one, "F12"; both against "D65".
    for (const int source : {0, 8}) {
        int slot = 0;
        std::array<float, 9> matrix{};
        std::array<float, 9> gains{};
        // Illuminant 0 is D75, 8 is F12, and the last argument is the target, D65. The slot is
        // passed by reference and may be changed by the lookup, hence a fresh variable in each
        // round.
        EXPECT_TRUE(database.findSolvedMatrix(slot, matrix, gains, source, 1)) << source;
    }
}

TEST_F(BuiltInSolver, RepeatedRequestsAreAnsweredFromTheCacheUntilACustomLightArrives)
{
    std::array<float, 9> matrix{};
    std::array<float, 9> gains{};
    ASSERT_TRUE(solver.colorCorrectionMatrix(0, matrix, gains, 3200));
    int slot = 0;
    std::array<float, 9> cachedMatrix{};
    std::array<float, 9> cachedGains{};
    // 3200 K is illuminant 4, so the solved entry must lie under source 4 and target 1.
    ASSERT_TRUE(database.findSolvedMatrix(slot, cachedMatrix, cachedGains, 4, 1));
    EXPECT_EQ(cachedMatrix, matrix);

    // Any sensor without a sensitivity of its own shares slot 0 and its cached entry.
    for (const int sensor : {0, 3, -2}) {
        // Slot 3 is not loaded and -2 is no valid slot; both must give the same result as slot 0.
        std::array<float, 9> again{};
        std::array<float, 9> againGains{};
        ASSERT_TRUE(solver.colorCorrectionMatrix(sensor, again, againGains, 3200));
        EXPECT_EQ(again, matrix) << sensor;
        EXPECT_EQ(againGains, gains) << sensor;
    }
    // Were the solved matrix the identity, an answer that never used the sensor could pass the
    // comparisons above.
    EXPECT_NE(matrix, identity) << "the golden sensor needs a correction";

    QTemporaryDir directory;
    const QString lamp = QDir(directory.path()).filePath("lamp.csv");
    // First 380, last 780 and step 400 make two samples, so the lamp is a straight ramp from 50 to
    // 100, for example 75 at 580 nm.
    ASSERT_TRUE(writeTextFile(lamp, "lamp\n380\n780\n400\n<--END_OF_HEADER-->\n50\n100\n"));
    database.addIlluminantFromFile(lamp.toStdString());
    // Adding a light drops the solved matrices, even those whose source is another lamp.
    EXPECT_FALSE(database.findSolvedMatrix(slot, cachedMatrix, cachedGains, 4, 1));
    std::array<float, 9> resolved{};
    ASSERT_TRUE(solver.colorCorrectionMatrix(0, resolved, gains, 3200));
    // The new lamp goes to the end of the list, so 3200 K is still illuminant 4 and the fresh
    // solve has the same input.
    EXPECT_EQ(resolved, matrix) << "the same data solve to the same matrix";
    EXPECT_TRUE(database.findSolvedMatrix(slot, cachedMatrix, cachedGains, 4, 1));

    // The custom light (temperature -1) is a different source.
    ASSERT_TRUE(solver.colorCorrectionMatrix(0, resolved, gains, -1));
    // Before the lamp was added, -1 fell back to F12; now it selects the lamp.
    EXPECT_NE(resolved, matrix);
}

TEST_F(BuiltInSolver, TargetsOutsideTheIlluminantsFailWithoutTouchingTheOutputs)
{
    // Both overloads return the index of the illuminant found: D50 is 3, and 5503 K is D55 at 2.
    EXPECT_EQ(solver.setTargetIlluminant(std::string("D50")), 3);
    EXPECT_EQ(solver.setTargetIlluminant(5503), 2);
    std::array<float, 9> matrix;
    std::array<float, 9> gains;
    matrix.fill(42);
    gains.fill(42);
    // With a target that exists the solve succeeds, which shows that changing the target leaves
    // the solver usable.
    ASSERT_TRUE(solver.colorCorrectionMatrix(0, matrix, gains, 6504));

    // Chart and observer are present but no lights, so neither a source nor a target index can be
    // in range.
    SpectrumDatabase lightless(gridFirst, gridLast);
    lightless.loadSpectra(":/spectra/colorCheckerTargetReflectanceSpectra.csv", Reflectance);
    lightless.loadSpectra(":/spectra/standardObserverSpectralSensitivity.csv", Observer);
    SpectralSolver unlit(&lightless);
    matrix.fill(42);
    gains.fill(42);
    std::vector<float> red(4, 42.0f);
    std::vector<float> green = red;
    std::vector<float> blue = red;
    // With the grid set, the shading request cannot fail for want of one; the lack of lights is
    // what stops it.
    unlit.setMeasurementGridSize(100, 100);
    MessageCatcher messages;
    EXPECT_FALSE(unlit.colorCorrectionMatrix(0, matrix, gains, 6504));
    EXPECT_FALSE(unlit.colorShadingMaps(2, 2, red, green, blue, 6504));
    // One message from the matrix request and one from the shading request.
    EXPECT_EQ(messages.count("Source/target spectrum index out of range!"), 2);
    EXPECT_EQ(matrix[0], 42.0f);
    EXPECT_EQ(gains[4], 42.0f);
    // Neither the values nor the size may change: the request was for 2 x 2 entries, and the four
    // old ones must remain.
    EXPECT_EQ(red, std::vector<float>(4, 42.0f));

    // Lights but no sensor: nothing to read, so no result.
    lightless.loadSpectra(":/spectra/illuminantSpectra.csv", Illuminant);
    EXPECT_FALSE(unlit.colorCorrectionMatrix(0, matrix, gains, 6504));
    EXPECT_EQ(matrix[0], 42.0f);
}

TEST_F(BuiltInSolver, ShadingMapsAreOneAtTheBrightestGreenAndRiseTowardsTheCorners)
{
    // The built-in measurement centres reach 2025 across and 1751 down, so this grid encloses
    // them.
    solver.setMeasurementGridSize(2048, 1764);
    std::vector<float> red;
    std::vector<float> green;
    std::vector<float> blue;
    ASSERT_TRUE(solver.colorShadingMaps(64, 64, red, green, blue, 5003));
    ASSERT_EQ(red.size(), 64u * 64);
    ASSERT_EQ(blue.size(), 64u * 64);
    // Map entries are gains, the reciprocal of the response, so the brightest place has the
    // smallest entry.
    const auto brightest = std::min_element(green.begin(), green.end());
    // The three maps share one row-by-row layout, so this index is valid in red and blue as well.
    const size_t reference = static_cast<size_t>(brightest - green.begin());
    EXPECT_EQ(*brightest, 1.0f) << "no green exceeds the reference";
    EXPECT_FLOAT_EQ(red[reference], 1.0f);
    EXPECT_FLOAT_EQ(blue[reference], 1.0f);
    // First and last entry of the top row, then of the bottom row, which starts at 63 * 64.
    for (const size_t corner : {size_t(0), size_t(63), size_t(63 * 64), size_t(64 * 64 - 1)}) {
        EXPECT_GT(green[corner], 1.3f) << corner;
        EXPECT_GT(red[corner], green[corner]) << "red falls off faster towards the corners";
    }
    for (const auto* map : {&red, &green, &blue}) {
        for (const float gain : *map) {
            // Green cannot fall below 1, but red and blue are scaled by their values at green's
            // brightest place and may be slightly brighter elsewhere. The upper bound is the cap
            // on gains.
            ASSERT_GT(gain, 0.5f);
            ASSERT_LE(gain, 16.0f);
        }
    }

    std::vector<float> again[3];
    ASSERT_TRUE(solver.colorShadingMaps(64, 64, again[0], again[1], again[2], 5003));
    EXPECT_EQ(again[0], red);
    EXPECT_EQ(again[1], green);
    EXPECT_EQ(again[2], blue);
    // Width and height belong to the cache key, so the 64 x 64 result must not answer this
    // request.
    ASSERT_TRUE(solver.colorShadingMaps(32, 16, again[0], again[1], again[2], 5003));
    EXPECT_EQ(again[1].size(), 32u * 16) << "another size is solved anew";
}

// Chart and lights without observer or sensor: shading maps are solved from the measurements and
// do not need either.
class ShadingData : public testing::Test
{
protected:
    ShadingData()
        : database(gridFirst, gridLast)
    {
        registerSpectralResources();
        database.loadSpectra(":/spectra/colorCheckerTargetReflectanceSpectra.csv", Reflectance);
        database.loadSpectra(":/spectra/illuminantSpectra.csv", Illuminant);
    }

    // One measurement per (x, y, brightness): flat sensitivities scaled by the brightness.
    void loadMeasurements(const std::vector<std::array<int, 3>>& positions)
    {
        QByteArray list;
        for (size_t i = 0; i < positions.size(); ++i) {
            const QByteArray name = "m" + QByteArray::number(static_cast<int>(i)) + ".csv";
            QByteArray text;
            for (int w = 350; w <= 750; w += 5) {
                // Brightness counts in 64ths: 64 writes 1.0 and 2 writes 0.03125, both exact in
                // binary. The four channels are equal, so averaging the two greens changes
                // nothing.
                const QByteArray value = QByteArray::number(positions[i][2] / 64.0, 'g', 17);
                text += QByteArray::number(w) + "," + value + "," + value + "," + value + "," + value + "\n";
            }
            ASSERT_TRUE(writeTextFile(QDir(directory.path()).filePath(QString::fromLatin1(name)), text));
            list += name + "," + QByteArray::number(positions[i][0]) + "," + QByteArray::number(positions[i][1]) + "\n";
        }
        const QString listPath = QDir(directory.path()).filePath("list.csv");
        ASSERT_TRUE(writeTextFile(listPath, list));
        // The names in the list are appended to this directory as they are, hence the slash at the
        // end.
        database.loadMeasurementCentres(listPath.toStdString(), directory.path().toStdString() + "/");
        // An entry whose file cannot be read is left out, so a full count shows that every file
        // arrived.
        ASSERT_EQ(database.measurementCount(), static_cast<int>(positions.size()));
    }

    QTemporaryDir directory;
    SpectrumDatabase database;
};

TEST_F(ShadingData, ValuesBelowASixteenthOfTheReferenceAreCappedAtSixteen)
{
    // A bright centre and corners at a thirty-second of it, on a 101 x 101 grid mapped to 11 x 11.
    loadMeasurements({{50, 50, 64}, {0, 0, 2}, {100, 0, 2}, {0, 100, 2}, {100, 100, 2}});
    SpectralSolver solver(&database);
    solver.setMeasurementGridSize(101, 101);
    std::vector<float> maps[3];
    ASSERT_TRUE(solver.colorShadingMaps(11, 11, maps[0], maps[1], maps[2], 6504));
    for (const auto& map : maps) {
        // Positions 0 to 100 map to columns 0 to 10, so the centre at 50 falls on column 5 of row
        // 5.
        EXPECT_FLOAT_EQ(map[5 + 11 * 5], 1.0f);
        for (const size_t corner : {size_t(0), size_t(10), size_t(110), size_t(120)}) {
            // A thirty-second of the reference would need a gain of 32, which is cut to 16.
            EXPECT_EQ(map[corner], 16.0f) << corner;
        }
        // Entry 5 is the middle of the top edge, halfway between two dark corners and nearer to
        // the bright centre, so its gain lies strictly between the two extremes.
        EXPECT_GT(map[5], 1.0f);
        EXPECT_LT(map[5], 16.0f);
    }
}

TEST_F(ShadingData, SingularLayoutsAndMissingGridsGiveNoMaps)
{
    // The first two share a position but differ in brightness, so no surface can pass through
    // both.
    loadMeasurements({{10, 10, 64}, {10, 10, 32}, {90, 20, 16}});
    SpectralSolver solver(&database);
    // Three entries is a size that none of the requests would produce, so a resized output shows
    // up as well as an overwritten one.
    std::vector<float> maps[3] = {std::vector<float>(3, 7.0f), std::vector<float>(3, 7.0f),
                                  std::vector<float>(3, 7.0f)};
    const struct
    {
        int gridWidth;
        int gridHeight;
        int width;
        int height;
    } cases[] = {
        {101, 101, 8, 8}, // two measurements at one place: the spline system is singular
        {1, 101, 8, 8},   // no grid to scale the positions by
        {101, 0, 8, 8},
        {101, 101, 0, 8}, // no map
    };
    MessageCatcher messages;
    for (const auto& c : cases) {
        solver.setMeasurementGridSize(c.gridWidth, c.gridHeight);
        EXPECT_FALSE(solver.colorShadingMaps(c.width, c.height, maps[0], maps[1], maps[2], 6504));
        for (const auto& map : maps) {
            EXPECT_EQ(map, std::vector<float>(3, 7.0f));
        }
    }
    EXPECT_EQ(messages.count("degenerate"), 0) << "the spline's failure stays inside";
    std::vector<float> cached[3];
    // A failed request must not leave an entry behind, or the next one would be answered with it.
    // 6504 K as source and the target are both index 1.
    EXPECT_FALSE(database.findShadingMaps(8, 8, cached[0], cached[1], cached[2], 1, 1));
}
