#include "AdapterTestSupport.h"

#include "ColorMatrixTicketSection.h"
#include "DeadPixelRemovalAdapter.h"
#include "DevignetteAdapter.h"
#include "Dimensions.h"
#include "FixedPatternNoiseAdapter.h"
#include "GainMapAdapter.h"
#include "GainMapTicketSection.h"
#include "InverseEncodingMappingAdapter.h"
#include "LevelsAdapter.h"
#include "LevelsTicketSection.h"
#include "ReadableFrame.h"

#include <cmath>

using namespace IspStageTest;

namespace {

class RawCorrectionAdapters : public AdapterFixture
{
protected:
    void setCamera(int codingMode, int blackSample, int blackOffset, int whiteOffset)
    {
        camera.setU8(14, uint8_t(codingMode));
        camera.setU16(462, uint16_t(blackSample));
        camera.setU16(464, uint16_t(blackOffset));
        camera.setU16(460, uint16_t(whiteOffset));
    }
};

TEST_F(RawCorrectionAdapters, LevelsFollowTheCodingMode)
{
    attachMetadata();
    LevelsAdapter levels(context);
    levels.init();
    struct Case
    {
        int mode;
        int sample, offset, white;
        float black, whiteLevel;
    };
    // Mode 2: fixed levels whatever the metadata; 4: sample + offset, 1023 - offset - margin.
    for (const Case& c : {Case{2, 60, 4, 7, 10.0f, 923.0f}, Case{4, 60, 4, 7, 64.0f, 919.0f}}) {
        setCamera(c.mode, c.sample, c.offset, c.white);
        auto pool = newPool();
        levels.apply("Levels", *pool);
        EXPECT_EQ(pool->getFloat("blackLevel"), c.black) << c.mode;
        EXPECT_EQ(pool->getFloat("whiteLevel"), c.whiteLevel) << c.mode;
        EXPECT_EQ(pool->getFloat("referenceMax"), 1023.0f);
        // Without a store the black map is a zero map.
        EXPECT_EQ(imageFloats(*pool, "spatialBlackLevelMap"), std::vector<float>(4, 0.0f));
    }
}

TEST_F(RawCorrectionAdapters, LevelsAverageTheLastHundredBlackSamplesPerSensor)
{
    attachMetadata();
    LevelsAdapter levels(context);
    levels.init();
    auto pool = newPool();
    // 150 frames of sensor 0: samples 0..149 x 256; the last 100 average to 99.5 x 256.
    for (int i = 0; i < 150; ++i) {
        setCamera(6, i * 256 / 4, 0, 23);
        levels.apply("Levels", *pool);
    }
    double expected = 0.0;
    for (int i = 50; i < 150; ++i) {
        expected += i * 256 / 4;
    }
    expected /= 100.0;
    EXPECT_FLOAT_EQ(pool->getFloat("blackLevel"), float(expected / 256.0));
    EXPECT_EQ(pool->getFloat("whiteLevel"), 1000.0f);
    // Another sensor keeps an average of its own.
    camera.setU32(8, 5);
    setCamera(6, 512, 0, 23);
    levels.apply("Levels", *pool);
    EXPECT_FLOAT_EQ(pool->getFloat("blackLevel"), 2.0f);
    // A new device identity restarts every average.
    camera.setU32(8, 0);
    device.setU32(8, 777);
    setCamera(6, 1024, 0, 23);
    levels.apply("Levels", *pool);
    EXPECT_FLOAT_EQ(pool->getFloat("blackLevel"), 4.0f);
    // A sensor index beyond the eight never reaches the history.
    camera.setU32(8, 1000000);
    setCamera(6, 2560, 0, 23);
    levels.apply("Levels", *pool);
    EXPECT_FLOAT_EQ(pool->getFloat("blackLevel"), 10.0f);
    camera.setU32(8, 0);
    setCamera(6, 1024, 0, 23);
    levels.apply("Levels", *pool);
    EXPECT_FLOAT_EQ(pool->getFloat("blackLevel"), 4.0f);
}

TEST_F(RawCorrectionAdapters, WithoutACameraBlockTheRawValuesPassUnchanged)
{
    LevelsAdapter levels(context);
    InverseEncodingMappingAdapter mapping(context);
    GainMapAdapter gainMap(context);
    FixedPatternNoiseAdapter noise(context);
    for (StaticFunctionAdapter* a :
         std::initializer_list<StaticFunctionAdapter*>{&levels, &mapping, &gainMap, &noise}) {
        a->init();
    }
    useCalibration();
    auto pool = newPool();
    levels.apply("Levels", *pool);
    mapping.apply("InverseEncodingMapping", *pool);
    gainMap.apply("GainMap", *pool);
    noise.apply("FixedPatternNoise", *pool);
    EXPECT_EQ(pool->getFloat("blackLevel"), 0.0f);
    EXPECT_EQ(pool->getFloat("whiteLevel"), 1023.0f);
    EXPECT_EQ(imageFloats(*pool, "lookup"), (std::vector<float>{0.0f, 1.0f}));
    EXPECT_EQ(imageFloats(*pool, "map"), std::vector<float>(64 * 64 * 4, 1.0f));
    // Unit gains and no offsets in both segments: a map of zeros would zero the picture.
    EXPECT_EQ(imageFloats(*pool, "data"),
              (std::vector<float>{1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 0, 0, 0}));
    EXPECT_EQ(pool->getFloat("offsetX"), 0.0f);
}

TEST_F(RawCorrectionAdapters, InverseEncodingTableIsScaledToUnitAndCachedPerDevice)
{
    attachMetadata();
    camera.setU8(14, 7);
    camera.setU16(466, 3);
    CalibrationDatabase& store = useCalibration();
    InverseEncodingMappingAdapter mapping(context);
    mapping.init();
    auto pool = newPool();
    mapping.apply("InverseEncodingMapping", *pool);
    const std::shared_ptr<ReadableFrame> value =
        store.getData(ticket, CalibrationKey::InverseEncodingMapping, 7, 10, 3);
    ASSERT_TRUE(value);
    const std::vector<float> table = imageFloats(*pool, "lookup");
    ASSERT_EQ(table.size(), 1024u);
    const float* codes = static_cast<const float*>(value->hostData());
    for (size_t i : {size_t(0), size_t(100), size_t(1023)}) {
        EXPECT_FLOAT_EQ(table[i], codes[i] / 1023.0f) << i;
    }
    std::shared_ptr<IxaIsp::Image> first;
    pool->tryGet("lookup", first);
    mapping.apply("InverseEncodingMapping", *pool);
    std::shared_ptr<IxaIsp::Image> again;
    pool->tryGet("lookup", again);
    EXPECT_EQ(again, first);
    // Another camera with the same coding gets a table of its own.
    ticket.deviceId = "PC00000999";
    mapping.apply("InverseEncodingMapping", *pool);
    pool->tryGet("lookup", again);
    EXPECT_NE(again, first);
}

TEST_F(RawCorrectionAdapters, ThreeChannelBayerFramesSwitchBloomFilterAndRgbInput)
{
    attachMetadata();
    DeadPixelRemovalAdapter deadPixels(context);
    GainMapAdapter gainMap(context);
    deadPixels.init();
    gainMap.init();
    for (int32_t layout :
         {int32_t(Dimensions::BayerRGB), int32_t(Dimensions::BayerGBRG), int32_t(Dimensions::Planar)}) {
        context.inputDimensions.layout = layout;
        auto pool = newPool();
        deadPixels.apply("DeadPixelRemoval", *pool);
        gainMap.apply("GainMap", *pool);
        const bool rgb = layout == Dimensions::BayerRGB;
        EXPECT_EQ(pool->getBool("bloomFilter"), rgb) << layout;
        EXPECT_EQ(pool->getInt("referenceMax"), 2048);
        EXPECT_EQ(pool->contains("rgbInput"), rgb) << layout;
        EXPECT_FALSE(pool->contains("deadPixelList"));
    }
}

// A solver that is never there, so that every colour-shading request falls back.
class GainMapWithoutSolver : public GainMapAdapter
{
public:
    using GainMapAdapter::GainMapAdapter;

protected:
    SpectralSolver* spectralSolver(const QString&) const override { return nullptr; }
};

TEST_F(RawCorrectionAdapters, GainMapFromTheRadialModelWhenTheSolverIsMissing)
{
    attachMetadata();
    auto section = std::make_shared<GainMapTicketSection>();
    ticket.addSection(section);
    GainMapWithoutSolver gainMap(context);
    gainMap.init();
    const std::vector<float> radial = GainMapAdapter::radialMap(1024.0f, 1024.0f, 2048);
    // The model: the centre cell's gain is about 1 and the corner's the largest, at most 4.
    EXPECT_NEAR(radial[(32 * 64 + 32) * 4], 1.0f, 0.02f);
    EXPECT_GT(radial[0], 1.5f);
    EXPECT_LE(radial[0], 4.0f);
    for (float share : {5.0f, 50.0f, 95.0f}) {
        section->colorShadingShare = share;
        auto pool = newPool();
        gainMap.apply("GainMap", *pool);
        const std::vector<float> map = imageFloats(*pool, "map");
        ASSERT_EQ(map.size(), radial.size());
        for (size_t i : {size_t(0), size_t(777), map.size() - 1}) {
            EXPECT_FLOAT_EQ(map[i], radial[i]) << share;
        }
    }
}

TEST_F(RawCorrectionAdapters, GainMapOffsetsAndRecovery)
{
    attachMetadata();
    auto colour = std::make_shared<ColorMatrixTicketSection>();
    ticket.addSection(colour);
    GainMapWithoutSolver gainMap(context);
    gainMap.init();
    // A lens centred on the reference size gives no shift.
    camera.setF32(56, 1023.5f);
    camera.setF32(60, 1023.5f);
    struct Case
    {
        float recovery, strength;
    };
    for (const Case& c : {Case{140.0f, 1.0f}, Case{85.0f, 0.0f}, Case{20.0f, 0.0f}, Case{112.5f, 0.5f}}) {
        colour->recoveryValue = c.recovery;
        auto pool = newPool();
        gainMap.apply("GainMap", *pool);
        EXPECT_NEAR(pool->getFloat("offsetX"), 0.0f, 1e-6f);
        EXPECT_NEAR(pool->getFloat("offsetY"), 0.0f, 1e-6f);
        EXPECT_FLOAT_EQ(pool->getFloat("recoveryStrength"), c.strength) << c.recovery;
    }
    // Off centre the map moves back by the share of the strength.
    camera.setF32(56, 1023.5f + 204.7f);
    auto shifted = std::make_shared<GainMapTicketSection>();
    shifted->centerShiftStrength = 50.0f;
    shifted->offsetY = 0.25f;
    ticket.addSection(shifted);
    auto pool = newPool();
    gainMap.apply("GainMap", *pool);
    EXPECT_NEAR(pool->getFloat("offsetX"), -0.05f, 1e-5f);
    EXPECT_NEAR(pool->getFloat("offsetY"), 0.25f, 1e-6f);
}

TEST_F(RawCorrectionAdapters, SetReferenceSizeFlagUsesTheSectionOffsetsAndAUnitModel)
{
    attachMetadata();
    camera.setU8(15, 1);
    auto section = std::make_shared<GainMapTicketSection>();
    section->colorShadingShare = 5.0f;
    section->offsetX = 0.125f;
    ticket.addSection(section);
    GainMapWithoutSolver gainMap(context);
    gainMap.init();
    auto pool = newPool();
    gainMap.apply("GainMap", *pool);
    EXPECT_EQ(pool->getFloat("offsetX"), 0.125f);
    EXPECT_EQ(pool->getFloat("offsetY"), 0.0f);
    const std::vector<float> map = imageFloats(*pool, "map");
    for (float gain : map) {
        ASSERT_TRUE(std::isfinite(gain));
        ASSERT_EQ(gain, 1.0f);
    }
}

TEST_F(RawCorrectionAdapters, DevignetteCentreComesFromTheCalibrationOrTheCamera)
{
    attachMetadata();
    camera.setF32(56, 1000.0f);
    camera.setF32(60, 1100.0f);
    DevignetteAdapter devignette(context);
    auto pool = newPool();
    devignette.apply("Devignette", *pool);
    EXPECT_FLOAT_EQ(pool->getFloat("centerX"), 1000.0f / 2048.0f);
    EXPECT_FLOAT_EQ(pool->getFloat("centerY"), 1100.0f / 2048.0f);
    useCalibration("other = { cx = 1010.5 }");
    devignette.apply("Devignette", *pool);
    EXPECT_FLOAT_EQ(pool->getFloat("centerX"), 1010.5f / 2048.0f);
    EXPECT_FLOAT_EQ(pool->getFloat("centerY"), 1100.0f / 2048.0f);
}

TEST_F(RawCorrectionAdapters, SpatialBlackLevelMapIsCachedAndForgottenWithItsDevice)
{
    attachMetadata();
    CalibrationPackage package;
    package.addSensorIds({{0, sensorId}});
    package.addSensorMember(sensorId, "meta.dat", "other = { ['spatial-black'] = 'black.pfm' }");
    package.addSensorMember(sensorId, "black.pfm", CalibrationPackage::pfm(4, 4, std::vector<float>(16, 10.0f)));
    ASSERT_FALSE(
        package.writeInto(directory.path(), CalibrationPackage::fileName(7, "PC00000123", "00000001")).isEmpty());
    useCalibration();
    LevelsAdapter levels(context);
    levels.init();
    auto pool = newPool();
    levels.apply("Levels", *pool);
    std::shared_ptr<IxaIsp::Image> first;
    ASSERT_TRUE(pool->tryGet("spatialBlackLevelMap", first));
    const std::vector<float> map = floatsOf(first);
    ASSERT_GT(map.size(), 4u);
    EXPECT_EQ(map.front(), 10.0f);
    levels.apply("Levels", *pool);
    std::shared_ptr<IxaIsp::Image> again;
    pool->tryGet("spatialBlackLevelMap", again);
    EXPECT_EQ(again, first);
    // Another selector is another map; forgetting the device drops both.
    auto section = std::make_shared<LevelsTicketSection>();
    section->spatialBlackLevelSelector = 64.9f;
    ticket.addSection(section);
    levels.apply("Levels", *pool);
    pool->tryGet("spatialBlackLevelMap", again);
    EXPECT_NE(again, first);
    ticket.sections.erase(LevelsTicketSection::staticName());
    levels.invalidateDevice(ticket.deviceId);
    levels.apply("Levels", *pool);
    pool->tryGet("spatialBlackLevelMap", again);
    EXPECT_NE(again, first);
    EXPECT_EQ(floatsOf(again), map);
}

} // namespace
