/*
 * Checks the correction data the store hands out as planar float records: fixed pattern noise,
 * spatial black levels, inverse encoding tables and demosaic gamma curves. Noise and black levels
 * come from PFM members of a package, whose version decides which layout is accepted, and unusable
 * input leads to a neutral or uniform record instead of a missing one. The encoding and gamma
 * curves are computed from the query's arguments and need no package. The interpolation functions
 * are also tested directly, against values worked out from their kernel.
 */
#include "StoreFixture.h"

#include <cmath>

namespace {

class CorrectionImages : public StoreFixture
{
protected:
    // Element (plane, row, column) of a planar record.
    static float at(const std::vector<float>& record, int width, int height, int plane, int row, int column)
    {
        // Planes follow one another, each stored row by row. For 1024 x 5 planes, plane 3, row 4,
        // column 1023 is 1023 + 1024 * (4 + 5 * 3) = 20479, the last of the 20480 values.
        return record[size_t(column + width * (row + height * plane))];
    }

    std::vector<float> fixedPatternNoise(int32_t selector = 0, int sensor = 0)
    {
        return floats(store().getData(ticket(sensor), CalibrationKey::FixedPatternNoise, selector));
    }
};

// Neutral means gain 1 and offset 0: row 3 of each plane holds the gains and all other rows are 0.
// Value 8192, for example, lies in row 8 of the whole record, which is row 3 of plane 1.
void expectNeutral(const std::vector<float>& record)
{
    ASSERT_EQ(record.size(), 4u * 5u * 1024u);
    for (size_t i = 0; i < record.size(); ++i) {
        const bool gainRow = (i / 1024) % 5 == 3;
        ASSERT_EQ(record[i], gainRow ? 1.0f : 0.0f) << "value " << i;
    }
}

// A version 6 image has one row of gains and one of offsets, each 2048 wide. Even columns go to
// planes 0 and 2, odd ones to planes 1 and 3, gains into row 3 and offsets into row 4. Column 10
// thus shows source column 20 in plane 0 and 21 in plane 1, and column 1023 of plane 3 shows 2047.
TEST_F(CorrectionImages, VersionSixNoiseSpreadsEvenAndOddColumnsOverThePlanes)
{
    // Gains 1.02 in row 0 and offsets -0.5 in row 1; the odd columns of sensor 1 carry their index.
    std::vector<float> flat(2048, 1.02f);
    flat.resize(4096, -0.5f);
    std::vector<float> indexed(4096);
    for (int c = 0; c < 2048; ++c) {
        indexed[size_t(c)] = float(c);
        indexed[size_t(2048 + c)] = -float(c);
    }
    CalibrationPackage p = package("other = { fpn = 'fpn.pfm' }", "other = { fpn = 'fpn.pfm' }");
    p.addSensorMember(sensor0, "fpn.pfm", CalibrationPackage::pfm(2048, 2, flat));
    // A positive scale in a PFM header declares big-endian samples, so this image covers the other
    // byte order.
    p.addSensorMember(sensor1, "fpn.pfm", CalibrationPackage::pfm(2048, 2, indexed, "1.0"));
    write(p, 6);

    const std::vector<float> record = fixedPatternNoise();
    ASSERT_EQ(record.size(), 20480u);
    for (int plane = 0; plane < 4; ++plane) {
        for (int column = 0; column < 1024; ++column) {
            ASSERT_EQ(at(record, 1024, 5, plane, 3, column), 1.02f);
            ASSERT_EQ(at(record, 1024, 5, plane, 4, column), -0.5f);
            for (int row = 0; row < 3; ++row) {
                ASSERT_EQ(at(record, 1024, 5, plane, row, column), 0.0f);
            }
        }
    }
    const std::vector<float> spread = fixedPatternNoise(0, 1);
    ASSERT_EQ(spread.size(), 20480u);
    EXPECT_EQ(at(spread, 1024, 5, 0, 3, 10), 20.0f);
    EXPECT_EQ(at(spread, 1024, 5, 2, 3, 10), 20.0f);
    EXPECT_EQ(at(spread, 1024, 5, 1, 3, 10), 21.0f);
    EXPECT_EQ(at(spread, 1024, 5, 3, 4, 1023), -2047.0f);
    // Selector 6 and above ask for the neutral record whatever the package holds.
    expectNeutral(fixedPatternNoise(6));
    expectNeutral(fixedPatternNoise(7, 1));
}

// Whole numbers this small are exact in a float, so the tests can compare them with EXPECT_EQ.
std::vector<float> ramp(int count, float start)
{
    std::vector<float> values = std::vector<float>(size_t(count));
    for (int i = 0; i < count; ++i) {
        values[size_t(i)] = start + float(i);
    }
    return values;
}

// Before version 6 there is one image per colour, and R, Gr, Gb and B fill planes 0 to 3. A plane
// has 5 * 1024 = 5120 values, so plane p starts at 5120 * p; the different starts of the ramps
// show which image landed where.
TEST_F(CorrectionImages, OlderNoiseImagesFillOnePlaneEach)
{
    const QByteArray names = "other = { fpn = { R = 'r.pfm', Gr = 'gr.pfm', Gb = 'gb.pfm', B = 'b.pfm' } }";
    CalibrationPackage p = package(names, "other = { fpn = { R = 'r.pfm', Gr = 'gr.pfm', Gb = 'gb.pfm' } }");
    p.addSensorMember(sensor0, "r.pfm", CalibrationPackage::pfm(1024, 5, ramp(5120, 0)));
    p.addSensorMember(sensor0, "gr.pfm", CalibrationPackage::pfm(1024, 5, ramp(5120, 10000)));
    // Longer than a plane: only the plane's 5120 values are taken.
    p.addSensorMember(sensor0, "gb.pfm", CalibrationPackage::pfm(1024, 8, ramp(8192, 20000)));
    // Shorter: copied from the plane's first value, the rest stays 0.
    p.addSensorMember(sensor0, "b.pfm", CalibrationPackage::pfm(2, 2, {7, 8, 9, 10}));
    p.addSensorMember(sensor1, "r.pfm", CalibrationPackage::pfm(1024, 5, ramp(5120, 0)));
    p.addSensorMember(sensor1, "gr.pfm", CalibrationPackage::pfm(1024, 5, ramp(5120, 0)));
    p.addSensorMember(sensor1, "gb.pfm", CalibrationPackage::pfm(1024, 5, ramp(5120, 0)));
    write(p, 5);

    const std::vector<float> record = fixedPatternNoise();
    ASSERT_EQ(record.size(), 20480u);
    EXPECT_EQ(record[0], 0.0f);
    EXPECT_EQ(record[5119], 5119.0f);
    EXPECT_EQ(record[5120], 10000.0f);
    EXPECT_EQ(record[10240], 20000.0f);
    // The last value of plane 2 is 20000 + 5119; the image's remaining 3072 values must not run
    // into plane 3.
    EXPECT_EQ(record[15359], 25119.0f);
    EXPECT_EQ(std::vector<float>(record.begin() + 15360, record.begin() + 15365), (std::vector<float>{7, 8, 9, 10, 0}));
    EXPECT_EQ(record[20479], 0.0f);
    // Without "B" the record is neutral.
    expectNeutral(fixedPatternNoise(0, 1));
}

// Covers no package at all, a named member that does not exist, and a table of images where
// version 7 expects a single name.
TEST_F(CorrectionImages, NoiseWithoutUsablePackageIsNeutral)
{
    expectNeutral(fixedPatternNoise());
    CalibrationPackage p = package("other = { fpn = 'missing.pfm' }", "other = { fpn = { R = 'r.pfm' } }");
    write(p, 7);
    // The first query remembered that there was no package, so the new one would stay unseen.
    store().removeDevice(device);
    expectNeutral(fixedPatternNoise());
    expectNeutral(fixedPatternNoise(0, 1));
}

// One image size and package version with the outcome: either the image's own value 10, or the
// fallback, which fills the record with the selector 64 and sets the black level to 2.
struct BlackCase
{
    const char* name;
    int version;
    int width;
    int height;
    float expectedValue; // everywhere
    float expectedLevel;
};

class SpatialBlack : public CorrectionImages, public testing::WithParamInterface<BlackCase>
{
};

TEST_P(SpatialBlack, UniformImagesAndFallbacks)
{
    const BlackCase& c = GetParam();
    CalibrationPackage p = package("other = { ['spatial-black'] = 'black.pfm' }");
    p.addSensorMember(sensor0, "black.pfm",
                      CalibrationPackage::pfm(c.width, c.height, std::vector<float>(size_t(c.width * c.height), 10)));
    write(p, c.version);
    const auto value = store().getData(ticket(), CalibrationKey::SpatialBlackLevel, 64);
    ASSERT_TRUE(value);
    EXPECT_EQ(value->dimensions().width, 60);
    EXPECT_EQ(value->dimensions().channels, 4);
    EXPECT_EQ(floats(value), std::vector<float>(14400, c.expectedValue));
    EXPECT_EQ(store().getSensorParameter(ticket(), CalibrationKey::BlackLevel, -1), c.expectedLevel);
}

// The image is split into four planes by even and odd rows and columns, so both sides must be
// even; 5 x 4 and 4 x 3 are refused. A version 6 package gets the fallback even with a good image.
// The names become part of the test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(Images, SpatialBlack,
                         testing::Values(BlackCase{"FourByFour", 7, 4, 4, 10, 10},
                                         BlackCase{"OddWidth", 7, 5, 4, 64, 2}, BlackCase{"OddHeight", 7, 4, 3, 64, 2},
                                         BlackCase{"VersionSixHasNone", 6, 4, 4, 64, 2}),
                         [](const testing::TestParamInfo<BlackCase>& info) { return std::string(info.param.name); });

TEST_F(CorrectionImages, SpatialBlackCornersAreThePlanesCornerSamples)
{
    // Sample (column c, row r) = 10 r + c.
    std::vector<float> image(16);
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            image[size_t(4 * r + c)] = float(10 * r + c);
        }
    }
    CalibrationPackage p = package("other = { ['spatial-black'] = 'black.pfm' }");
    p.addSensorMember(sensor0, "black.pfm", CalibrationPackage::pfm(4, 4, image));
    write(p);
    const std::vector<float> record = floats(store().getData(ticket(), CalibrationKey::SpatialBlackLevel, 0));
    ASSERT_EQ(record.size(), 14400u);
    // Plane 0: odd rows, even columns; plane 1: odd rows, odd columns; 2 and 3 the even rows.
    const float firstCorner[] = {10, 11, 0, 1};
    // The same four planes at rows 2 and 3, columns 2 and 3: row 3, column 2 is 10 * 3 + 2 = 32.
    const float lastCorner[] = {32, 33, 22, 23};
    for (int plane = 0; plane < 4; ++plane) {
        EXPECT_FLOAT_EQ(at(record, 60, 60, plane, 0, 0), firstCorner[plane]) << plane;
        EXPECT_FLOAT_EQ(at(record, 60, 60, plane, 59, 59), lastCorner[plane]) << plane;
        // Along a plane's first row the source column grows by 2 and the row stays, hence + 2.
        EXPECT_FLOAT_EQ(at(record, 60, 60, plane, 0, 59), firstCorner[plane] + 2) << plane;
    }
    // The mean over the whole image: rows average 1.5 and columns 1.5, so 10 * 1.5 + 1.5 = 16.5.
    EXPECT_FLOAT_EQ(store().getSensorParameter(ticket(), CalibrationKey::BlackLevel, -1), 16.5f);
}

// The curve runs between the second and third sample as the last argument goes from 0 to 1; the
// outer two only shape it. Evenly spaced samples must give a straight line.
TEST(CatmullRom, PassesThroughItsInnerSamples)
{
    EXPECT_EQ(catmullRom(3, 5, 11, -2, 0), 5.0f);
    EXPECT_EQ(catmullRom(3, 5, 11, -2, 1), 11.0f);
    EXPECT_FLOAT_EQ(catmullRom(0, 1, 2, 3, 0.5f), 1.5f);
    // Worked out by hand from the kernel: 0.25 x (1 + 0.5 x (4 + 0.5 x -3)).
    EXPECT_FLOAT_EQ(catmullRom(0, 0, 1, 0, 0.5f), 0.5625f);
    float block[16];
    for (int i = 0; i < 16; ++i) {
        block[i] = float(i % 4 + 4 * (i / 4)); // x + 4 y
    }
    // The position counts from the inner sample at x = 1, y = 1, so 0.25 and 0.5 mean x = 1.25 and
    // y = 1.5. The block is linear, which the kernel reproduces exactly: 1.25 + 4 * 1.5 = 7.25.
    EXPECT_FLOAT_EQ(bicubicCatmullRom(block, 0.25f, 0.5f), 1.25f + 4 * 1.5f);
}

// The built-in table's telling values.
const std::pair<int, float> tellingValues[] = {{0, 0},     {3, 1},     {255, 64},  {256, 64},   {511, 255},
                                               {512, 256}, {767, 664}, {768, 665}, {999, 1023}, {1023, 1023}};

TEST_F(CorrectionImages, InverseEncodingMappings)
{
    const Ticket anyCamera = ticket();
    const auto mapping = [&](int type, int bits, int parameter) {
        return store().getData(anyCamera, CalibrationKey::InverseEncodingMapping, type, bits, parameter);
    };
    // These pairs give the identity with parameter 0. For type 7 that is the knee curve with all
    // its slopes equal to 1.
    for (const auto& [type, bits] : {std::pair{2, 8}, {4, 8}, {2, 10}, {4, 10}, {7, 8}, {8, 10}}) {
        const auto value = mapping(type, bits, 0);
        ASSERT_TRUE(value) << type << "/" << bits;
        EXPECT_EQ(value->dimensions().bitDepth, bits);
        EXPECT_EQ(floats(value), ramp(1 << bits, 0)) << type << "/" << bits;
    }
    const std::vector<float> table = floats(mapping(3, 10, 5));
    ASSERT_EQ(table.size(), 1024u);
    for (const auto& [index, expected] : tellingValues) {
        EXPECT_EQ(table[size_t(index)], expected) << index;
    }
    // Equal neighbours are allowed: entries 255 and 256 are both 64.
    for (size_t i = 1; i < table.size(); ++i) {
        ASSERT_GE(table[i], table[i - 1]);
    }
    EXPECT_EQ(floats(mapping(6, 10, 0)), table);
    const std::vector<float> eight = floats(mapping(3, 8, 0));
    ASSERT_EQ(eight.size(), 256u);
    // The 8 bit table averages four neighbouring entries of the 10 bit one and rescales by 255 /
    // 1023. Entries 0 to 3 are 0, 0, 0 and 1, so the first average is 0.25.
    EXPECT_NEAR(eight[0], 0.25 * 255 / 1023, 1e-6);
    EXPECT_FLOAT_EQ(eight[255], 255.0f);
    EXPECT_FLOAT_EQ(eight[64], (table[256] + table[257] + table[258] + table[259]) * 0.25f * 255 / 1023);
    // Unknown types and bit depths a type does not support are missing, with no fallback.
    for (const auto& [type, bits] : {std::pair{9, 10}, {1, 10}, {2, 12}, {3, 9}}) {
        EXPECT_FALSE(mapping(type, bits, 0)) << type << "/" << bits;
    }
    // Shared by every camera: another device gets the same frame.
    Ticket other;
    other.deviceId = "PC00000999";
    EXPECT_EQ(store().getData(other, CalibrationKey::InverseEncodingMapping, 3, 10, 5), mapping(3, 10, 5));
    // The parameter is part of what a frame is remembered under, so another one gets a frame of
    // its own.
    EXPECT_NE(mapping(3, 10, 6), mapping(3, 10, 5));
}

// The forward knee curve, segment by segment: slopes l, g, 1, e and u over the breakpoints
// c/16, c/8, c/4, c/2.
double kneeForward(double x, int c, double b)
{
    // For c = 256 and b = 64 the slopes are 2.5, 1.5, 1 and 0.875, so the curve reaches 40 at 16,
    // 64 at 32, 96 at 64 and 152 at 128. The last segment then rises by (256 - 152) / 128 =
    // 0.8125.
    const double slopes[] = {1 + 3 * b / 128, 1 + b / 128, 1, 1 - b / 512};
    const double bounds[] = {0, c / 16.0, c / 8.0, c / 4.0, c / 2.0};
    double y = 0;
    for (int s = 0; s < 4; ++s) {
        if (x <= bounds[s + 1]) {
            return y + slopes[s] * (x - bounds[s]);
        }
        // Adds the full height of a segment that lies below x, so the next one starts where it
        // ended.
        y += slopes[s] * (bounds[s + 1] - bounds[s]);
    }
    // The last slope takes the curve to c at c.
    return y + (c - y) / (c - bounds[4]) * (x - bounds[4]);
}

// Sending each decoded value back through the forward curve must return its index, within a
// thousandth of the range. Parameter -40 makes the first slope 1 - 120 / 128 = 0.0625, nearly flat
// but still rising, so an inverse exists.
TEST_F(CorrectionImages, KneeDecodingInvertsTheKneeCurve)
{
    for (const auto& [bits, parameter] : {std::pair{8, 64}, {10, 64}, {10, 100}, {8, -40}}) {
        const std::vector<float> decoded =
            floats(store().getData(ticket(), CalibrationKey::InverseEncodingMapping, 7, bits, parameter));
        const int c = 1 << bits;
        ASSERT_EQ(decoded.size(), size_t(c));
        for (int i = 0; i < c; ++i) {
            ASSERT_NEAR(kneeForward(decoded[size_t(i)], c, parameter), i, 1e-3 * c) << bits << "/" << parameter;
        }
    }
}

// The two rows hold opposite curves: the first raises to 1 / 2.2, the second to 2.2. Both keep the
// end point 255, while 128 becomes about 186 in the first and 255 * (128 / 255)^2.2, about 56, in
// the second.
TEST_F(CorrectionImages, DemosaicGammaCurves)
{
    const auto value = store().getData(ticket(), CalibrationKey::DemosaicGamma, 8);
    ASSERT_TRUE(value);
    EXPECT_EQ(value->dimensions().height, 2);
    EXPECT_EQ(value->dimensions().bitDepth, 8);
    const std::vector<float> curves = floats(value);
    ASSERT_EQ(curves.size(), 512u);
    EXPECT_EQ(curves[0], 0.0f);
    EXPECT_FLOAT_EQ(curves[255], 255.0f);
    EXPECT_FLOAT_EQ(curves[256 + 255], 255.0f);
    EXPECT_NEAR(curves[256 + 128], 56.0, 0.1);
    EXPECT_NEAR(curves[128], 255 * std::pow(128 / 255.0, 1 / 2.2), 1e-3);
    // Bit counts that are zero, negative or too large are refused; a curve has 1 << bits samples,
    // which for 40 would not even fit an int.
    for (int bits : {0, -3, 17, 40}) {
        EXPECT_FALSE(store().getData(ticket(), CalibrationKey::DemosaicGamma, bits)) << bits;
    }
}

} // namespace
