// Raw camera frames through the ISP wrapper in each preview mode, on the machine's OpenCL device,
// against a host reference of the same chain made from the algorithms' double-precision references.

#include "EndToEndReference.h"
#include "EndToEndTestSupport.h"

#include "CalibrationDatabase.h"
#include "ClContextRecord.h"
#include "Dimensions.h"
#include "DimensionsFactory.h"
#include "OpenClTestSupport.h"
#include "SDITicketSection.h"
#include "Ticket.h"

#include "ReferenceColorMatrix.h"
#include "ReferenceDataConversion.h"
#include "ReferenceDeadPixelRemoval.h"
#include "ReferenceGainMap.h"
#include "ReferenceGamma.h"
#include "ReferenceHsvToRgb.h"
#include "ReferenceHueSaturationValue.h"
#include "ReferenceImage.h"
#include "ReferenceInverseEncodingMapping.h"
#include "ReferenceLevels.h"
#include "ReferencePixel.h"
#include "ReferenceRgbToHsv.h"
#include "ReferenceRgbToYCbCr.h"
#include "ReferenceScaler.h"
#include "ReferenceTemporalNoiseFilter.h"

#include <QVariantMap>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace ref = IxaIspReference;
using namespace EndToEndTest;

namespace {

constexpr int Width = 32; // the half-size frame of a 64 x 32 sensor
constexpr int Height = 16;
constexpr int OutWidth = 16;
constexpr int OutHeight = 8;
constexpr int Planes = 3;

// The raw frame: a smooth colour pattern darkened towards the corners, in 10-bit codes above the
// camera's black, three planes of 16-bit samples, and two stuck pixels.
std::vector<uint16_t> rawFrame()
{
    std::vector<uint16_t> samples(size_t(Width) * Height * Planes);
    for (int p = 0; p < Planes; ++p) {
        for (int y = 0; y < Height; ++y) {
            for (int x = 0; x < Width; ++x) {
                const double u = (x + 0.5) / Width - 0.5;
                const double v = (y + 0.5) / Height - 0.5;
                const double scene = 0.5 + 0.2 * std::sin(3.0 * u + 2.0 * v + 1.7 * p);
                const double vignetting = 1.0 - 0.9 * (u * u + v * v);
                samples[size_t(p) * Width * Height + size_t(y) * Width + x] =
                    uint16_t(std::lround(120.0 + 300.0 * scene * vignetting));
            }
        }
        for (const auto& at : PlaneDeadPixels) {
            samples[size_t(p) * Width * Height + size_t(at.second) * Width + at.first] = 1023;
        }
    }
    return samples;
}

QByteArray calibrationChunk()
{
    return colourCalibrationChunk(planeDeadPixelList());
}

// What the adapters should write for the frame, worked out here from the calibration, the
// metadata and the solver, as the reference chain takes it.
struct ReferenceSettings
{
    ref::DeadPixelRemovalSettings deadPixels;
    ref::InverseEncodingMappingSettings mapping;
    ref::LevelsSettings levels;
    ref::GainMapSettings gainMap;
    ref::ColorMatrixSettings colorMatrix;
    ref::GammaSettings gamma;
};

ReferenceSettings referenceSettings(CalibrationDatabase* database, const Ticket& ticket, bool hasMetadata)
{
    ReferenceSettings s;
    // Dead pixels: the store's list, on all three planes of a three-channel Bayer frame.
    s.deadPixels.bloomFilter = true;
    s.deadPixels.referenceMax = 2048;
    s.deadPixels.deadPixelList = storedDeadPixels(database, ticket);
    // Without metadata the frame has no coding: no table, no black map.
    CalibrationDatabase* coded = hasMetadata ? database : nullptr;
    // Inverse encoding: the store's table for the coding in 0..1, else the identity.
    s.mapping.lookup = inverseEncodingLookup(coded, ticket);
    // Levels: coding mode 6 takes the average black sample / 256 and 1023 - white offset.
    s.levels.referenceMax = 1023.0;
    s.levels.blackLevel = hasMetadata ? BlackSample / 256.0 : 0.0;
    s.levels.whiteLevel = hasMetadata ? 1023.0 - WhiteOffset : 1023.0;
    s.levels.spatialBlackLevelMap = spatialBlackLevelMap(coded, ticket);
    // Lens shading: the solver's colour-shading map at the scene temperature, the radial model when
    // it fails, unit gains without metadata; shifted towards the lens centre.
    s.gainMap.rgbInput = true;
    const float cx = database != nullptr ? LensCentreX : 1024.0f;
    const float cy = 1024.0f;
    SpectralSolver* solver = spectralSolver(database, ticket);
    std::vector<float> cells(64 * 64 * 4, 1.0f);
    if (hasMetadata) {
        cells = shadingCells(solver, cx, cy);
        s.gainMap.offsetX = -(cx / 2047.0 - 0.5);
        s.gainMap.offsetY = -(cy / 2047.0 - 0.5);
    }
    s.gainMap.map = floatsImage(cells.data(), 64, 64, 4);
    // Colour (none without metadata) and the tone curve (BT.709, full range, neutral levels).
    if (hasMetadata) {
        s.colorMatrix = colourMatrix(database, ticket, solver);
    }
    s.gamma.lookup = bt709Curve();
    return s;
}

enum class Mode
{
    LowRes,
    LowResHq,
    Remote
};

// The chain of the mode on the host, from the raw planes to the RGBA8 buffer's bytes.
std::vector<uint8_t> referencePreview(std::vector<uint16_t> raw, const ReferenceSettings& s, Mode mode, bool ycbcr)
{
    ref::deadPixelRemoval(raw, Width, Height, Planes, s.deadPixels);
    ref::DataConversionSettings in;
    in.inputBitDepth = 10;
    ref::Image image =
        ref::dataConversionToImage(std::vector<double>(raw.begin(), raw.end()), Width, Height, Planes, true, in);
    if (mode != Mode::LowRes) {
        // One frame of a fresh history: the filter hands it on as it is.
        ref::TemporalNoiseFilter filter;
        ref::TemporalNoiseFilterSettings settings;
        settings.frameCount = 10;
        settings.sigma = 10.0;
        image = *filter.process(image, ref::TemporalFrame{0, 0, "clip", false}, settings);
    }
    image = ref::inverseEncodingMapping(image, s.mapping);
    image = ref::levels(image, s.levels);
    image = ref::gainMap(image, s.gainMap);
    image = ref::colorMatrix(image, s.colorMatrix);
    image = ref::gamma(image, s.gamma);
    if (mode != Mode::Remote) {
        image = ref::hsvToRgb(ref::hueSaturationValue(ref::rgbToHsv(image), ref::HueSaturationValueSettings()));
        ref::RgbToYCbCrSettings toYCbCr;
        toYCbCr.enabled = ycbcr;
        image = ref::rgbToYCbCr(image, toYCbCr);
    }
    ref::ScalerSettings scaler;
    scaler.outputWidth = OutWidth;
    scaler.outputHeight = OutHeight;
    image = ref::scale(image, scaler);
    ref::DataConversionSettings out;
    out.outputBitDepth = 8;
    const std::vector<uint64_t> samples = ref::dataConversionFromImage(image, 4, false, out, 8);
    return std::vector<uint8_t>(samples.begin(), samples.end());
}

const char* modeName(Mode mode)
{
    switch (mode) {
    case Mode::LowRes:
        return "RawToRgbLowRes";
    case Mode::LowResHq:
        return "RawToRgbLowResHq";
    default:
        return "Remote";
    }
}

class PreviewModesEndToEnd : public CalibratedEndToEnd
{
protected:
    static void SetUpTestSuite()
    {
        makeWrappers({modeName(Mode::LowRes), modeName(Mode::LowResHq), modeName(Mode::Remote)}, true);
    }

    void SetUp() override
    {
        setUpCamera(Kelvin);
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        ASSERT_TRUE(wrappers->uncalibrated.wrapper) << "the wrapper could not be set up";
        for (ModeWrapper* w : {&wrappers->uncalibrated, &wrappers->calibrated}) {
            for (int id : w->pipes) {
                ASSERT_GE(id, 0);
            }
        }
        const Dimensions input = factory.get(3, 1, 0, 10);
        ASSERT_EQ(input.width, Width);
        ASSERT_EQ(input.channels, Planes);
        road = Road::make(input, rgbaBuffer(OutWidth, OutHeight), 2, "PreviewInput", "PreviewOutput");
    }

    static void writePackage(const std::string& deviceId)
    {
        wrappers->writePackage(deviceId, {{"meta.dat", calibrationChunk()}});
    }

    // Runs the raw frame through the pipe; the output's bytes, or empty when no output came.
    std::vector<uint8_t> develop(ModeWrapper& w, Mode mode, const Ticket& ticket, const QVariantMap& overrides = {})
    {
        const std::vector<uint16_t> raw = rawFrame();
        const std::shared_ptr<ReadableFrame> ready =
            submitInput(*record, *road.inputPool, ticket, raw.data(), raw.size() * sizeof(uint16_t));
        if (!ready) {
            return {};
        }
        return pictureOf(*record,
                         processExpectingSuccess(*w.wrapper, w.pipes[size_t(mode)], ready, road, ticket, overrides));
    }

    static void expectWithinOneCode(const std::vector<uint8_t>& actual, const std::vector<uint8_t>& expected,
                                    const char* what)
    {
        ASSERT_EQ(actual.size(), expected.size()) << what;
        const auto [worst, worstAt] = worstByte(actual, expected);
        EXPECT_LE(worst, 1) << what << ": byte " << worstAt << " (pixel " << worstAt / 4 << ", channel " << worstAt % 4
                            << ") is " << int(actual[worstAt]) << ", expected " << int(expected[worstAt]);
    }

    // Beyond the device's rounding: bytes more than two codes apart.
    static size_t differingBytes(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
    {
        return EndToEndTest::differingBytes(a, b, 2);
    }

    DimensionsFactory factory{64, 32, 10};
    Road road;
};

TEST_F(PreviewModesEndToEnd, CalibratedCameraFrameEqualsTheHostChainInEveryMode)
{
    const Ticket probe = cameraTicket(true);
    ASSERT_FALSE(probe.deviceId.empty());
    writePackage(probe.deviceId);
    const ReferenceSettings settings = referenceSettings(&wrappers->database, probe, true);
    ASSERT_EQ(settings.deadPixels.deadPixelList.size(), PlaneDeadPixels.size()) << "the package's dead pixels";
    for (Mode mode : {Mode::LowRes, Mode::LowResHq, Mode::Remote}) {
        SCOPED_TRACE(modeName(mode));
        const std::vector<uint8_t> developed = develop(wrappers->calibrated, mode, cameraTicket(true));
        expectWithinOneCode(developed, referencePreview(rawFrame(), settings, mode, false), modeName(mode));
        expectMostlyUnclipped(developed, modeName(mode));
        // The calibration changes the picture: the same frame of an uncalibrated camera differs.
        const std::vector<uint8_t> neutral = develop(wrappers->uncalibrated, mode, cameraTicket(true));
        EXPECT_GT(differingBytes(developed, neutral), developed.size() / 4);
    }
}

TEST_F(PreviewModesEndToEnd, UncalibratedCameraGetsTheNeutralCorrections)
{
    for (bool withMetadata : {true, false}) {
        const Ticket probe = cameraTicket(withMetadata);
        const ReferenceSettings settings = referenceSettings(nullptr, probe, withMetadata);
        for (Mode mode : {Mode::LowRes, Mode::Remote}) {
            SCOPED_TRACE(std::string(modeName(mode)) + (withMetadata ? " with metadata" : " without metadata"));
            const std::vector<uint8_t> developed = develop(wrappers->uncalibrated, mode, cameraTicket(withMetadata));
            expectWithinOneCode(developed, referencePreview(rawFrame(), settings, mode, false), modeName(mode));
            expectMostlyUnclipped(developed, modeName(mode));
        }
    }
}

TEST_F(PreviewModesEndToEnd, YCbCrWhenTheFrameSwitchesItOn)
{
    const Ticket probe = cameraTicket(true);
    writePackage(probe.deviceId);
    const ReferenceSettings settings = referenceSettings(&wrappers->database, probe, true);
    const QVariantMap overrides{{"RgbToYCbCr", QVariantMap{{"enabled", true}}}};
    for (Mode mode : {Mode::LowRes, Mode::LowResHq}) {
        SCOPED_TRACE(modeName(mode));
        const std::vector<uint8_t> developed = develop(wrappers->calibrated, mode, cameraTicket(true), overrides);
        const std::vector<uint8_t> expected = referencePreview(rawFrame(), settings, mode, true);
        expectWithinOneCode(developed, expected, modeName(mode));
        // Luma stays in the limited range.
        for (size_t i = 0; i < developed.size(); i += 4) {
            ASSERT_GE(developed[i], 16 - 1);
            ASSERT_LE(developed[i], 235 + 1);
        }
        EXPECT_NE(developed, referencePreview(rawFrame(), settings, mode, false));
    }
}

TEST_F(PreviewModesEndToEnd, GammaSwitchedOffForOneFramePassesTheColourMatrixResultOn)
{
    const Ticket probe = cameraTicket(true);
    writePackage(probe.deviceId);
    ReferenceSettings settings = referenceSettings(&wrappers->database, probe, true);
    const QVariantMap overrides{{"Gamma", QVariantMap{{"enabled", false}}}};
    const std::vector<uint8_t> developed = develop(wrappers->calibrated, Mode::LowRes, cameraTicket(true), overrides);
    const std::vector<uint8_t> encoded = referencePreview(rawFrame(), settings, Mode::LowRes, false);
    settings.gamma.enabled = false;
    expectWithinOneCode(developed, referencePreview(rawFrame(), settings, Mode::LowRes, false), "gamma off");
    EXPECT_GT(differingBytes(developed, encoded), developed.size() / 4);
    // The next frame has its tone curve again.
    expectWithinOneCode(develop(wrappers->calibrated, Mode::LowRes, cameraTicket(true)), encoded, "gamma on again");
}

TEST_F(PreviewModesEndToEnd, HistoryFrameGivesNoOutput)
{
    for (Mode mode : {Mode::LowRes, Mode::Remote}) {
        SCOPED_TRACE(modeName(mode));
        Ticket ticket = cameraTicket(true);
        ticket.isHistoryFrame = true;
        EXPECT_TRUE(develop(wrappers->calibrated, mode, ticket).empty());
    }
}

} // namespace
