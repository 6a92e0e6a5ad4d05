/*
 * Checks how colour adapters turn ticket sections, camera metadata and calibration into the values
 * of a settings pool. Most tests prepare those inputs on the fixture, call apply with an instance
 * name and a pool, and read keys or a lookup image back; two call static calculations directly.
 * The ticket is shared within a test, so a section added to it stays in force for later applies.
 */
#include "AdapterTestSupport.h"

#include "ColorCubeAdapter.h"
#include "ColorMatrixAdapter.h"
#include "ColorMatrixTicketSection.h"
#include "GammaAdapter.h"
#include "GammaTicketSection.h"
#include "HueSaturationValueAdapter.h"
#include "HueSaturationValueTicketSection.h"

#include <QVariantMap>
#include <cmath>

using namespace IspStageTest;

namespace {

// A colour-matrix adapter whose solver is never there, as when the spectral data cannot be had.
class ColorMatrixWithoutSolver : public ColorMatrixAdapter
{
public:
    using ColorMatrixAdapter::ColorMatrixAdapter;

protected:
    // Null sends the adapter to its other sources, the calibration package and the camera's own
    // matrix, so the results do not depend on spectral data.
    SpectralSolver* spectralSolver(const QString&) const override { return nullptr; }
};

class ColourAdapters : public AdapterFixture
{
protected:
    // Keys are the prefix followed by row and column, so "matrix01" is row 0, column 1. The result
    // is row by row, like the literal lists it is compared with.
    static std::vector<float> matrixKeys(IxaIsp::SettingsPool& pool, const std::string& prefix)
    {
        std::vector<float> m;
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) {
                m.push_back(pool.getFloat(prefix + std::to_string(r) + std::to_string(c)));
            }
        }
        return m;
    }
    const std::vector<float> identity = {1, 0, 0, 0, 1, 0, 0, 0, 1};
};

TEST_F(ColourAdapters, CalibrationMatricesAtTheCamerasTemperatureWhenTheSolverFails)
{
    attachMetadata();
    device.setI32(28, 5000);
    // Every table has a single entry, under the same 5000 the device was just given. The numbers
    // are exact in binary floating point, which lets the matrix be compared with EXPECT_EQ.
    useCalibration("other = {\n  CCM = { ['5000K'] = " +
                   CalibrationPackage::luaMatrix({1.5, -0.25, -0.25, -0.125, 1.25, -0.125, 0, -0.5, 1.5}) +
                   " },\n  deviceCCM = { ['5000K'] = " + CalibrationPackage::luaMatrix({1, 2, 3, 4, 5, 6, 7, 8, 9}) +
                   " },\n  wpgain = { ['5000K'] = " + CalibrationPackage::luaArray({1.75, 1.5, 1.25, 2.25}) +
                   " },\n  brightness = { ['5000K'] = 0.75 },\n  scale = { ['5000K'] = 2 },\n}\n");
    ColorMatrixWithoutSolver adapter(context);
    auto pool = newPool();
    adapter.apply("ColorMatrix", *pool);
    EXPECT_EQ(matrixKeys(*pool, "matrix"),
              (std::vector<float>{1.5f, -0.25f, -0.25f, -0.125f, 1.25f, -0.125f, 0.0f, -0.5f, 1.5f}));
    // deviceCCM x diag(wpgain[2], 1, wpgain[1]) x brightness x scale.
    const std::vector<float> s2s = matrixKeys(*pool, "s2sMatrix");
    // The gains scale columns, since the diagonal matrix stands on the right, and 0.75 x 2 gives
    // the common factor 1.5. Element (0, 2) is 3 x 1.5 x 1.5 = 6.75; scaling rows instead would
    // give 3 x 1.25 x 1.5 = 5.625.
    const float p[3] = {1.25f, 1.0f, 1.5f};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            EXPECT_FLOAT_EQ(s2s[size_t(3 * r + c)], float(1 + 3 * r + c) * p[c] * 1.5f) << r << c;
        }
    }
    // The white point gains are already part of s2sMatrix, so the separate gains must stay at 1 or
    // they would count twice.
    EXPECT_EQ(pool->getFloat("wbGainR"), 1.0f);
    EXPECT_EQ(pool->getFloat("wbGainG"), 1.0f);
    EXPECT_EQ(pool->getFloat("wbGainB"), 1.0f);
}

TEST_F(ColourAdapters, CameraMatrixStandsInForAMissingCalibration)
{
    attachMetadata();
    device.setI32(28, 6500);
    // Twice the identity, so it cannot be mistaken for the identity that is used when no matrix is
    // found.
    const float own[9] = {2, 0, 0, 0, 2, 0, 0, 0, 2};
    ASSERT_TRUE(SdiMetadata::setColorMatrix(camera, 0, 6500, own));
    ColorMatrixWithoutSolver adapter(context);
    auto pool = newPool();
    adapter.apply("ColorMatrix", *pool);
    EXPECT_EQ(matrixKeys(*pool, "matrix"), std::vector<float>(own, own + 9));
    EXPECT_EQ(matrixKeys(*pool, "s2sMatrix"), identity);
    // A temperature override of 0 counts as set: no temperature, identities.
    auto section = std::make_shared<ColorMatrixTicketSection>();
    section->colorTemperature = 0;
    ticket.addSection(section);
    // The pool still holds the camera's matrix from the first apply, so this passes only if the
    // old keys are overwritten.
    adapter.apply("ColorMatrix", *pool);
    EXPECT_EQ(matrixKeys(*pool, "matrix"), identity);
    EXPECT_EQ(pool->getFloat("wbGainB"), 1.0f);
}

TEST_F(ColourAdapters, RecoveryStrengthCurve)
{
    // Up to 100 the curve is (value / 100) ^ 0.45, so 50 gives about 0.73. It is 1 at 100 and
    // still at 140, and 1.5 at 150 and at 200.
    const std::pair<float, float> cases[] = {
        {0.0f, 0.0f}, {50.0f, std::pow(0.5f, 0.45f)}, {100.0f, 1.0f}, {140.0f, 1.0f}, {150.0f, 1.5f}, {200.0f, 1.5f}};
    for (const auto& [value, strength] : cases) {
        EXPECT_FLOAT_EQ(ColorMatrixAdapter::recoveryStrength(value), strength) << value;
    }
}

TEST_F(ColourAdapters, HueWrapsAndSaturationBecomesAFactor)
{
    HueSaturationValueAdapter adapter(context);
    auto section = std::make_shared<HueSaturationValueTicketSection>();
    ticket.addSection(section);
    struct Case
    {
        float hue, saturation, value;
        float hueOut, saturationOut;
    };
    // Hue is brought into 0 to 360 with 360 itself becoming 0: -30 + 360 = 330 and 725 - 720 = 5.
    // Saturation is a percentage around 1, so -100 gives 0 and 50 gives 1.5.
    for (const Case& c : {Case{-30, -100, 0.5f, 330, 0}, Case{725, 0, 1, 5, 1}, Case{360, 50, 2, 0, 1.5f}}) {
        section->hue = c.hue;
        section->saturation = c.saturation;
        section->value = c.value;
        auto pool = newPool();
        adapter.apply("HueSaturationValue", *pool);
        EXPECT_FLOAT_EQ(pool->getFloat("hue"), c.hueOut) << c.hue;
        EXPECT_FLOAT_EQ(pool->getFloat("saturation"), c.saturationOut) << c.saturation;
        EXPECT_EQ(pool->getFloat("value"), c.value);
    }
}

TEST_F(ColourAdapters, GammaInstancesByExactNameAndTheStandardOverride)
{
    GammaAdapter adapter(context);
    auto inverse = newPool();
    adapter.apply("InverseGamma", *inverse);
    EXPECT_TRUE(inverse->getBool("enabled"));
    const std::vector<float> inverseRow = imageFloats(*inverse, "lookup");
    ASSERT_EQ(inverseRow.size(), 1024u);
    // BT.709 inverse: a code of 0.5 is about 0.2595 linear.
    EXPECT_NEAR(inverseRow[512], std::pow((512 / 1023.0 + 0.099) / 1.099, 1 / 0.45), 1e-5);

    auto forward = newPool();
    // Only the exact spelling "InverseGamma" selects the inverse. With a small i the same adapter
    // yields the forward curve, in three rows of 1024 instead of one.
    adapter.apply("inverseGamma", *forward);
    const std::vector<float> rows = imageFloats(*forward, "lookup");
    ASSERT_EQ(rows.size(), 3 * 1024u);
    EXPECT_NEAR(rows[512], std::pow(512 / 1023.0, 0.45) * 1.099 - 0.099, 1e-5);

    const QVariantMap overrides{{"standard", 1}};
    // The adapter is handed a pointer, so the map has to live until the pointer is cleared again
    // below.
    adapter.setOverrides(&overrides);
    auto srgb = newPool();
    adapter.apply("Gamma", *srgb);
    adapter.setOverrides(nullptr);
    // The sRGB curve gives about 0.736 here where BT.709 gives about 0.706, far more than the
    // tolerance, so the two standards cannot be confused.
    EXPECT_NEAR(imageFloats(*srgb, "lookup")[512], std::pow(512 / 1023.0, 1 / 2.4) * 1.055 - 0.055, 1e-5);
    auto plain = newPool();
    adapter.apply("Gamma", *plain);
    // Equal to the earlier table as a whole, which shows that clearing the overrides leaves
    // nothing behind.
    EXPECT_EQ(imageFloats(*plain, "lookup"), rows);

    // A linear inverse standard switches the inverse instance off.
    auto section = std::make_shared<GammaTicketSection>();
    section->inverseStandard = 0;
    ticket.addSection(section);
    auto off = newPool();
    adapter.apply("InverseGamma", *off);
    EXPECT_FALSE(off->getBool("enabled"));
    // A pool that is switched off has no lookup at all, so whoever reads it has to look at enabled
    // first.
    EXPECT_FALSE(off->contains("lookup"));
}

TEST_F(ColourAdapters, GammaOfACameraBeyondTheEightSensorsUsesNeutralSensorLevels)
{
    GammaAdapter adapter(context);
    auto section = std::make_shared<GammaTicketSection>();
    section->standard = 0;
    // Only sensor 0 gets a raised black level, so a first lookup entry of 0.5 tells that its
    // levels were used.
    section->sensorLevels[0].black = {0.5f, 0.5f, 0.5f};
    ticket.addSection(section);
    ticket.sourceId = 12;
    auto pool = newPool();
    adapter.apply("Gamma", *pool);
    EXPECT_NEAR(imageFloats(*pool, "lookup")[0], 0.0f, 1e-6);
    // The counterpart with a source that has levels: it shows that the 0 above came from the
    // source number and not from levels being ignored.
    ticket.sourceId = 0;
    adapter.apply("Gamma", *pool);
    EXPECT_NEAR(imageFloats(*pool, "lookup")[0], 0.5f, 1e-6);
}

} // namespace

namespace {

TEST_F(ColourAdapters, CubeOfIdentityTransformMapsEveryCellToItsGridColour)
{
    ColorCubeAdapter adapter(context);
    auto pool = newPool();
    adapter.apply("ColorCube", *pool);
    std::shared_ptr<IxaIsp::Image> image;
    ASSERT_TRUE(pool->tryGet("data", image));
    EXPECT_EQ(image->getWidth(), 33u);
    EXPECT_EQ(image->getHeight(), 33u);
    const std::vector<float> cells = floatsOf(image);
    // The 33 slices in depth do not show in width and height, but they do in the float count: 33 x
    // 33 x 33 cells of four floats are 143748.
    ASSERT_EQ(cells.size(), 33u * 33u * 33u * 4u);
    for (int k : {0, 7, 32}) {
        for (int j : {0, 16, 32}) {
            for (int i : {0, 1, 20, 32}) {
                // Red runs fastest and blue slowest. Cell (20, 0, 7) starts at float ((7 x 33 + 0)
                // x 33 + 20) x 4 = 30572, and its red is 20 / 32 = 0.625.
                const float* cell = &cells[((size_t(k) * 33 + j) * 33 + i) * 4];
                EXPECT_NEAR(cell[0], i / 32.0f, 2e-5f) << i << " " << j << " " << k;
                EXPECT_NEAR(cell[1], j / 32.0f, 2e-5f);
                EXPECT_NEAR(cell[2], k / 32.0f, 2e-5f);
                EXPECT_EQ(cell[3], 1.0f);
            }
        }
    }
    // A new cube for every frame.
    auto next = newPool();
    adapter.apply("ColorCube", *next);
    std::shared_ptr<IxaIsp::Image> again;
    ASSERT_TRUE(next->tryGet("data", again));
    // image still holds the first cube, so its address cannot be reused and different pointers do
    // mean different images.
    EXPECT_NE(again, image);
}

TEST_F(ColourAdapters, CubeAppliesTheMatricesBetweenTheTwoPowers)
{
    ColorMatrixAdapter::ColourTransform transform;
    // Only the entries that matter are set, and the expected values count on the others being 0.
    // All three channels are halved first.
    transform.sensorToSensor.m[0] = transform.sensorToSensor.m[4] = transform.sensorToSensor.m[8] = 0.5f;
    transform.whiteBalance.m[0] = 2.0f;
    transform.whiteBalance.m[4] = 1.0f;
    transform.whiteBalance.m[8] = 1.0f;
    // The colour matrix swaps red and blue.
    transform.colorMatrix.m[2] = transform.colorMatrix.m[4] = transform.colorMatrix.m[6] = 1.0f;
    const std::vector<float> cells = ColorCubeAdapter::cubeCells(transform, 5);
    // Cell (i, j, k) = (4, 2, 1): input (1, 0.5^2.2, 0.25^2.2).
    const float* cell = &cells[((1 * 5 + 2) * 5 + 4) * 4];
    // Red enters as 1, is halved and then doubled by the white balance, which brings it back to
    // exactly 1. Green and blue are only halved.
    const double red = std::min(1.0, 0.5 * 2.0);
    const double green = 0.5 * std::pow(0.5, 2.2);
    const double blue = 0.5 * std::pow(0.25, 2.2);
    // After the swap blue comes out in the red slot: 0.25 x 0.5 ^ (1 / 2.2) is about 0.182.
    // Halving before the last power therefore dims the result by about 0.73 and not by 0.5.
    EXPECT_NEAR(cell[0], std::pow(blue, 1 / 2.2), 1e-5);
    EXPECT_NEAR(cell[1], std::pow(green, 1 / 2.2), 1e-5);
    EXPECT_NEAR(cell[2], std::pow(red, 1 / 2.2), 1e-5);
}

} // namespace
