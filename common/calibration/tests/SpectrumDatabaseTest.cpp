/*
 * Tests SpectrumDatabase with the built-in resources, with small files written to a temporary
 * directory, and with results stored directly in its caches. Curves of one kind lie back to back
 * in a single vector, resampled to the 1 nm grid given to the constructor, so a sample is found at
 * curve times sample count plus wavelength minus first wavelength. Lookups of things that were not
 * loaded give an empty vector, a null pointer or a fallback index, and the tests fix which of
 * these applies where.
 */
#include "SpectrumDatabase.h"
#include "SpectralCsv.h"
#include "SpectralTestSupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>

namespace {

constexpr int gridFirst = 300;
constexpr int gridLast = 1100;

class BuiltInSpectra : public testing::Test
{
protected:
    BuiltInSpectra()
        : database(gridFirst, gridLast)
    {
        loadBuiltInSpectra(database);
    }

    // The pointer must be the start of one curve and the wavelength within 300 to 1100 nm; nothing
    // is checked.
    double at(const double* curve, int wavelength) const { return curve[wavelength - gridFirst]; }

    SpectrumDatabase database;
};

struct WhitePoint
{
    const char* name;
    double x;
    double y;
};

// The printed white points have four decimals.
constexpr double whitePointTolerance = 1e-4;

} // namespace

TEST_F(BuiltInSpectra, HoldsTheChartTheLightsTheObserverAndTheSensors)
{
    // 300 to 1100 nm with both ends counted.
    EXPECT_EQ(database.sampleCount(), 801);
    EXPECT_EQ(database.count(Reflectance), 24);
    EXPECT_EQ(database.count(Illuminant), 9);
    EXPECT_EQ(database.count(Observer), 3);
    EXPECT_EQ(database.spectra(Reflectance, 0)->size(), 24u * 801);
    EXPECT_EQ(database.spectra(SensorSensitivity, 0)->size(), 3u * 801);
    ASSERT_EQ(database.measurementCount(), 76);
    for (int i = 0; i < database.measurementCount(); ++i) {
        const auto centre = database.measurementCentre(i);
        EXPECT_GE(centre.first, 26);
        EXPECT_LE(centre.first, 2025);
        EXPECT_GE(centre.second, 13);
        EXPECT_LE(centre.second, 1751);
        EXPECT_EQ(database.spectra(ShadingMeasurement, i)->size(), 3u * 801);
    }
}

// The typed tables against the white points printed beside them: a mistyped row moves the chromaticity.
// Summed at the tables' own 5 nm points, as the printed values are: the line spectra of the fluorescent
// lamps come out differently when their linear 1 nm interpolation is summed.
TEST_F(BuiltInSpectra, IlluminantsHaveTheirPublishedWhitePointsUnderTheTypedObserver)
{
    const WhitePoint whitePoints[] = {
        {"D75", 0.2990, 0.3149}, {"D65", 0.3127, 0.3290}, {"D55", 0.3324, 0.3474}, {"D50", 0.3457, 0.3585},
        {"A", 0.4476, 0.4074},   {"F2", 0.3721, 0.3751},  {"F11", 0.3805, 0.3769}, {"F12", 0.4370, 0.4042},
    };
    const auto observer = database.spectra(Observer, 0);
    ASSERT_EQ(observer->size(), 3u * 801);
    // These are eight of the nine lights; 3200K has no white point listed here.
    for (const WhitePoint& white : whitePoints) {
        const double* light = database.illuminantValues(database.findIlluminant(white.name));
        // An unknown name yields index 0, so a pointer alone does not prove that the light was
        // found. A wrong curve is caught by its chromaticity below.
        ASSERT_NE(light, nullptr);
        std::array<double, 3> xyz = {0, 0, 0};
        for (int c = 0; c < 3; ++c) {
            for (int w = 360; w <= 830; w += 5) {
                xyz[c] += (*observer)[static_cast<size_t>(c * 801 + w - gridFirst)] * at(light, w);
            }
        }
        // Dividing by the sum cancels the scale, so the absolute level of a light has no
        // influence.
        const double sum = xyz[0] + xyz[1] + xyz[2];
        EXPECT_NEAR(xyz[0] / sum, white.x, whitePointTolerance) << white.name;
        EXPECT_NEAR(xyz[1] / sum, white.y, whitePointTolerance) << white.name;
    }
}

TEST_F(BuiltInSpectra, AOneNanometreCurveKeepsItsSamples)
{
    DoubleColumns columns;
    std::vector<SpectrumHeader> headers;
    ASSERT_TRUE(readSpectralCsv(":/spectra/illuminantSpectra.csv", columns, &headers));
    const int lamp = database.findIlluminant("3200K");
    // Just a curve that already has 1 nm steps can be compared sample by sample without
    // interpolation.
    ASSERT_EQ(headers[static_cast<size_t>(lamp)].step, 1);
    const double* values = database.illuminantValues(lamp);
    for (int w = 360; w <= 780; ++w) {
        // The file's curve starts at 360 nm, so row w - 360 belongs to w; copying must not alter a
        // bit.
        ASSERT_EQ(at(values, w), columns[static_cast<size_t>(lamp)][static_cast<size_t>(w - 360)]) << w;
    }
    EXPECT_EQ(at(values, 359), 0);
    EXPECT_EQ(at(values, 781), 0) << "the empty fields below the shorter columns are not part of the curve";
}

TEST_F(BuiltInSpectra, TemperaturesSelectTheirIlluminants)
{
    // Temperatures match exactly: 6504 finds D65, while 6500 finds nothing and falls back to index
    // 0. 3000 and -1 both give 8 for different reasons: the first is F12's own entry, the second
    // takes the last light.
    const std::pair<int, int> cases[] = {
        {6504, 1}, {6500, 0}, {7504, 0}, {5503, 2}, {5003, 3}, {3200, 4},
        {2856, 5}, {4230, 6}, {4000, 7}, {3000, 8}, {-1, 8},   {0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(database.illuminantIndexFor(c.first), c.second) << c.first << " K";
    }
    EXPECT_EQ(database.findIlluminant(""), 0);
    // The fallback is the same index as the first light, so the caller cannot tell a miss from a
    // hit.
    EXPECT_EQ(database.findIlluminant("nothing like it"), 0);
}

TEST(Spectrum, ResamplesLinearlyInsideItsRangeAndZeroOutside)
{
    Spectrum curve;
    curve.first = 380;
    curve.last = 395;
    curve.step = 5;
    // A sample stored beyond last (400) does not count; one short of last (395 missing) holds the top one.
    curve.values = {10, 20, 40};
    // The samples sit at 380, 385 and 390. 382 is two fifths of the way from 10 to 20, which gives
    // 14, and 389 is four fifths from 20 to 40, which gives 36.
    curve.resample(300, 1100);
    ASSERT_EQ(curve.values.size(), 801u);
    const std::pair<int, double> cases[] = {
        {300, 0},  {379, 0},
        {380, 10}, {382, 0.6 * 10 + 0.4 * 20},
        {385, 20}, {389, 20 + 0.8 * 20},
        {390, 40}, {393, 40},
        {395, 40}, {396, 0},
        {1100, 0},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(curve.values[static_cast<size_t>(c.first - 300)], c.second) << c.first << " nm";
    }
    // After resampling, values start at 300 nm although first still says 380, so first must not be
    // used to index them.
    EXPECT_EQ(curve.first, 380) << "the grid read stays on record";
    EXPECT_EQ(curve.step, 5);

    // Headers from a file may hold anything.
    Spectrum wild;
    // The distance between these two limits does not fit an int, so the resampling has to do its
    // arithmetic in a wider type.
    wild.first = std::numeric_limits<int>::min();
    wild.last = std::numeric_limits<int>::max();
    wild.step = 7;
    wild.values = {1, 2, 3};
    wild.resample(300, 310);
    // The three samples lie at the very bottom of the int range, far below 300, so the whole grid
    // holds the last one.
    EXPECT_EQ(wild.values, std::vector<double>(11, 3.0));
    Spectrum stepless;
    stepless.first = 300;
    stepless.last = 310;
    stepless.values = {1, 2, 3};
    stepless.resample(300, 310);
    // The step was left at its default here, and the curve then counts as zero even inside its
    // range.
    EXPECT_EQ(stepless.values, std::vector<double>(11, 0.0));
}

class SpectraOnDisk : public testing::Test
{
protected:
    std::string file(const char* name) const { return QDir(directory.path()).filePath(name).toStdString(); }
    bool write(const char* name, const QByteArray& text) const
    {
        return writeTextFile(QString::fromStdString(file(name)), text);
    }

    QTemporaryDir directory;
};

TEST_F(SpectraOnDisk, SensorFilesGiveRedBlueAndTheMeanOfBothGreens)
{
    // wavelength, Gr, R, B, Gb over 400 ... 404 nm in 2 nm steps.
    ASSERT_TRUE(write("sensor.csv", "400,1,5,9,3\n402,2,6,10,4\n404,3,7,11,5\n"));
    ASSERT_TRUE(write("short.csv", "400,1,5\n402,2,6\n"));
    SpectrumDatabase database(400, 404);
    // Loading slot 2 first makes the list three slots long and leaves 0 and 1 empty.
    database.loadSensorSensitivity(2, file("sensor.csv"));
    database.loadSensorSensitivity(0, file("short.csv"));
    EXPECT_EQ(database.sensorSlotCount(), 3);
    const auto curves = database.spectra(SensorSensitivity, 2);
    // Five samples each of red, green and blue. Green at 400 nm is (1 + 3) / 2 = 2, and the odd
    // wavelengths are interpolated, as red's 5.5 at 401.
    const std::vector<double> expected = {5, 5.5, 6, 6.5, 7, 2, 2.5, 3, 3.5, 4, 9, 9.5, 10, 10.5, 11};
    EXPECT_EQ(*curves, expected);
    EXPECT_TRUE(database.spectra(SensorSensitivity, 0)->empty()) << "a file of three columns loads nothing";
    EXPECT_TRUE(database.spectra(SensorSensitivity, 1)->empty());
    EXPECT_TRUE(database.spectra(SensorSensitivity, 7)->empty());
}

TEST_F(SpectraOnDisk, MeasurementCentresNameTheirFilesAndPositions)
{
    ASSERT_TRUE(write("a.csv", "400,1,2,3,4\n402,1,2,3,4\n"));
    ASSERT_TRUE(write("b.csv", "400,5,6,7,8\n402,5,6,7,8\n"));
    // The middle entry names a file that does not exist. It is skipped together with its position,
    // so b.csv becomes measurement 1, not 2.
    ASSERT_TRUE(write("list.csv", "a.csv,26,13\r\nmissing.csv,5,5\r\nb.csv,2025,1751\r\n"));
    SpectrumDatabase database(400, 402);
    database.loadMeasurementCentres(file("list.csv"), directory.path().toStdString() + "/");
    ASSERT_EQ(database.measurementCount(), 2);
    EXPECT_EQ(database.measurementCentre(0), std::make_pair(26, 13));
    EXPECT_EQ(database.measurementCentre(1), std::make_pair(2025, 1751));
    // Red is 6, green the mean of 5 and 8, and blue 7, over the three samples from 400 to 402 nm.
    EXPECT_EQ(*database.spectra(ShadingMeasurement, 1), (std::vector<double>{6, 6, 6, 6.5, 6.5, 6.5, 7, 7, 7}));
}

TEST_F(SpectraOnDisk, MissingFilesLeaveTheirKindsEmpty)
{
    SpectrumDatabase database(300, 1100);
    database.loadSpectra(file("none.csv"), Reflectance);
    database.loadSpectra(file("none.csv"), Illuminant);
    database.loadMeasurementCentres(file("none.csv"), "");
    EXPECT_EQ(database.count(Reflectance), 0);
    EXPECT_EQ(database.count(Illuminant), 0);
    EXPECT_EQ(database.measurementCount(), 0);
    EXPECT_TRUE(database.spectra(Reflectance, 0)->empty());
    EXPECT_EQ(database.illuminantValues(0), nullptr);
    EXPECT_EQ(database.illuminantIndexFor(-1), -1) << "no illuminant at all: the solver's range check refuses it";

    // Created after the lookups above so that the count covers these three kinds alone.
    MessageCatcher messages;
    for (int kind : {1, 5, -1}) {
        EXPECT_TRUE(database.spectra(kind, 0)->empty()) << kind;
    }
    EXPECT_EQ(messages.count("Asked for data that doesn't exist!"), 3);
}

TEST_F(SpectraOnDisk, ACustomIlluminantIsAddedOnceAndForgetsTheSolvedMatrices)
{
    SpectrumDatabase database(300, 1100);
    loadBuiltInSpectra(database);
    const std::array<float, 9> matrix = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    const std::array<float, 9> gains = {1, 0, 0, 0, 2, 0, 0, 0, 3};
    // Stored for sensor slot 0 with source 4 and target 1; the lookups below must use the same
    // pair.
    database.storeSolvedMatrix(0, matrix, gains, 4, 1);
    std::array<float, 9> foundMatrix{};
    std::array<float, 9> foundGains{};
    int slot = 5;
    ASSERT_TRUE(database.findSolvedMatrix(slot, foundMatrix, foundGains, 4, 1));
    EXPECT_EQ(slot, 0) << "an unloaded sensor slot reads slot 0";
    EXPECT_EQ(foundMatrix, matrix);
    EXPECT_EQ(foundGains, gains);

    // Steps of 100 from 400 to 700 nm make four samples, 1 to 4. At 550 nm the value is midway
    // between 2 and 3.
    ASSERT_TRUE(write("lamp.csv", "lamp\n400\n700\n100\n<--END_OF_HEADER-->\n1\n2\n3\n4\n"));
    MessageCatcher messages;
    database.addIlluminantFromFile(file("lamp.csv"));
    database.addIlluminantFromFile(file("lamp.csv"));
    // The announcement comes on both calls, before the duplicate is noticed; the second call then
    // skips the file, so the count rises from 9 to 10 once.
    EXPECT_EQ(messages.count(QString::fromStdString("Adding illuminant from file " + file("lamp.csv"))), 2);
    EXPECT_EQ(messages.count("Illuminant already exist. Skipping..."), 1);
    ASSERT_EQ(database.count(Illuminant), 10);
    EXPECT_EQ(database.illuminantIndexFor(-1), 9);
    EXPECT_DOUBLE_EQ(database.illuminantValues(9)[550 - 300], 2.5);
    slot = 0;
    EXPECT_FALSE(database.findSolvedMatrix(slot, foundMatrix, foundGains, 4, 1));

    // A file that cannot be read changes nothing.
    database.addIlluminantFromFile(file("absent.csv"));
    EXPECT_EQ(database.count(Illuminant), 10);
    // The failed load must not replace the path on record either.
    EXPECT_EQ(database.customIlluminant(), file("lamp.csv"));
}

TEST(SpectrumDatabase, KeepsTheSixteenNewestShadingMaps)
{
    SpectrumDatabase database(300, 1100);
    std::vector<float> red;
    std::vector<float> green;
    std::vector<float> blue;
    // Seventeen widths make seventeen different keys, one more than are kept, so storing the last
    // pushes out width 1.
    for (int width = 1; width <= 17; ++width) {
        const std::vector<float> map(static_cast<size_t>(width), static_cast<float>(width));
        database.storeShadingMaps(width, 1, map, map, map, 0, 1);
    }
    EXPECT_FALSE(database.findShadingMaps(1, 1, red, green, blue, 0, 1));
    ASSERT_TRUE(database.findShadingMaps(2, 1, red, green, blue, 0, 1));
    // The width doubles as the fill value, so the content shows which entry was returned.
    EXPECT_EQ(red, std::vector<float>(2, 2.0f));
    ASSERT_TRUE(database.findShadingMaps(17, 1, red, green, blue, 0, 1));
    EXPECT_EQ(blue.size(), 17u);
    EXPECT_FALSE(database.findShadingMaps(17, 1, red, green, blue, 1, 1)) << "another source is another entry";
}
