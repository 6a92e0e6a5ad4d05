// Raw camera frames through the ISP wrapper in the full-quality mode "RawToRgb", on the machine's
// OpenCL device, against a host reference of the same chain made from the algorithms'
// double-precision references, every filter at the values its adapter works out for a live frame.

#include "EndToEndReference.h"
#include "EndToEndTestSupport.h"

#include "CalibrationDatabase.h"
#include "ClContextRecord.h"
#include "Dimensions.h"
#include "DimensionsFactory.h"
#include "OpenClTestSupport.h"
#include "SDITicketSection.h"
#include "Ticket.h"

#include "ReferenceCfai.h"
#include "ReferenceChromaNoiseFilter.h"
#include "ReferenceChromaSubsample.h"
#include "ReferenceColorMatrix.h"
#include "ReferenceDataConversion.h"
#include "ReferenceDeadPixelRemoval.h"
#include "ReferenceDewarp.h"
#include "ReferenceGainMap.h"
#include "ReferenceGamma.h"
#include "ReferenceHsvToRgb.h"
#include "ReferenceHueSaturationValue.h"
#include "ReferenceImage.h"
#include "ReferenceImageDataConversion.h"
#include "ReferenceInverseEncodingMapping.h"
#include "ReferenceLevels.h"
#include "ReferenceMask.h"
#include "ReferenceRgbToHsv.h"
#include "ReferenceRgbToYCbCr.h"
#include "ReferenceRgbToYuv.h"
#include "ReferenceScaler.h"
#include "ReferenceSeparateComponents.h"
#include "ReferenceSharpen.h"
#include "ReferenceSpatialNoiseFilter.h"
#include "ReferenceYuvToRgb.h"

#include <QVariantMap>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ref = IxaIspReference;
using namespace EndToEndTest;

namespace {

// A 32 x 32 sensor: the mode takes its four Bayer planes at half size and develops the full mosaic.
constexpr int SensorSize = 32;
constexpr int Width = SensorSize / 2;
constexpr int Height = SensorSize / 2;
constexpr int Planes = 4;
constexpr double Pi = 3.14159265358979323846;

// Stuck pixels: plane (the Bayer phase R, G, G, B), column and row in the plane.
struct DeadPixel
{
    int plane, x, y;
};
const std::vector<DeadPixel> DeadPixels = {{0, 5, 6}, {3, 10, 9}};

// The word the package lists a pixel by: row ^ 1 times 2048 plus column, in the sensor's
// full-resolution mosaic of 2048 columns, whose Bayer cells are 128 of ours per plane pixel.
int deadPixelWord(const DeadPixel& at)
{
    const int column = at.x * 128 + at.plane % 2;
    const int row = at.y * 128 + at.plane / 2;
    return (row ^ 1) * 2048 + column;
}

// Repeatable sensor noise of up to amplitude codes either way.
int noise(int plane, int x, int y, int amplitude)
{
    uint32_t h = uint32_t(plane * 7919 + y * 131 + x) * 2654435761u;
    h ^= h >> 15;
    return int(h % uint32_t(2 * amplitude + 1)) - amplitude;
}

// The raw frame: a smooth colour pattern with a soft edge, darkened towards the corners, with sensor
// noise for the filters to work on, in 10-bit codes above the camera's black, four planes of 16-bit
// samples (R, G, G, B), two stuck pixels.
std::vector<uint16_t> rawFrame()
{
    std::vector<uint16_t> samples(size_t(Width) * Height * Planes);
    const double tint[Planes] = {0.0, 1.7, 1.75, 3.4};
    for (int p = 0; p < Planes; ++p) {
        for (int y = 0; y < Height; ++y) {
            for (int x = 0; x < Width; ++x) {
                const double u = (x + 0.5) / Width - 0.5;
                const double v = (y + 0.5) / Height - 0.5;
                const double edge = 0.15 * std::tanh(12.0 * (u - 0.6 * v));
                const double scene = 0.5 + 0.2 * std::sin(3.0 * u + 2.0 * v + tint[p]) + edge;
                const double vignetting = 1.0 - 0.9 * (u * u + v * v);
                samples[size_t(p) * Width * Height + size_t(y) * Width + x] =
                    uint16_t(std::lround(250.0 + 600.0 * scene * vignetting) + noise(p, x, y, 20));
            }
        }
    }
    for (const DeadPixel& at : DeadPixels) {
        samples[size_t(at.plane) * Width * Height + size_t(at.y) * Width + at.x] = 1023;
    }
    return samples;
}

QByteArray calibrationChunk()
{
    std::vector<int> words;
    for (const DeadPixel& at : DeadPixels) {
        words.push_back(deadPixelWord(at));
    }
    return colourCalibrationChunk(pixdefect(words));
}

// A value as a half-float image holds it (round to nearest even, subnormals below 2^-14): the
// working form between the stages is RGBA16_FLOAT, so the reference rounds where the device stores.
double toHalf(double value)
{
    if (value == 0.0 || !std::isfinite(value)) {
        return value;
    }
    const int exponent = std::max(std::ilogb(value), -14);
    const double quantum = std::ldexp(1.0, exponent - 10);
    return std::nearbyint(value / quantum) * quantum;
}

ref::Image half(ref::Image image)
{
    for (double& value : image.values) {
        value = toHalf(value);
    }
    return image;
}

// The first channels of an image, as a device image of that many channels holds them.
ref::Image firstChannels(const ref::Image& image, uint32_t channels)
{
    ref::Image out(image.width, image.height, channels);
    for (uint32_t y = 0; y < image.height; ++y) {
        for (uint32_t x = 0; x < image.width; ++x) {
            for (uint32_t c = 0; c < channels; ++c) {
                out.at(x, y, c) = image.at(x, y, c);
            }
        }
    }
    return out;
}

// What the adapters should write for the frame, worked out here from the calibration, the
// metadata, the solver and the ticket sections' defaults of a live frame.
struct ReferenceSettings
{
    ref::DeadPixelRemovalSettings deadPixels;
    ref::InverseEncodingMappingSettings mapping;
    ref::LevelsSettings levels;
    ref::SpatialNoiseFilterSettings spatial;
    ref::GainMapSettings gainMap;
    ref::CfaiSettings cfai;
    ref::ColorMatrixSettings colorMatrix;
    ref::GammaSettings gamma;
    ref::ChromaNoiseFilterSettings chroma;
    ref::SharpenSettings sharpen;
    ref::MaskSettings mask;
    // The stages a frame switches: chroma subsampled and denoised, YCbCr, the dewarp; the size the
    // scaler gives (0: the mosaic's).
    bool chromaDenoised = true;
    bool ycbcr = false;
    ref::DewarpSettings dewarp;
    ref::ScalerSettings scaler;
};

// The filters on the defaults of their ticket sections (a live frame without sections).
void filterSettings(ReferenceSettings& s)
{
    // Spatial: strength 20.
    s.spatial.threshold = double(float(20.0 / 65.0 / 1024.0));
    // Demosaic: chroma 100 / 200, luma 80 / 100.
    s.cfai.chromaLowPassFilterStrength = 0.5;
    s.cfai.lumaLowPassFilterStrength = 0.8;
    // Chroma: strength 40, radius 1 (window 3).
    const double d = std::sqrt(40.0 / 100.0) * 100.0;
    const double l = std::sqrt(d / 100.0);
    s.chroma.radius = 3;
    s.chroma.sigmaColor = s.chroma.threshold1 = float(d * 0.425 / 1023.0);
    s.chroma.sigmaSpatial = float(d * 0.0125);
    s.chroma.sigmaBlur = float(d * 0.5);
    s.chroma.threshold2 = float((1024.0 - 768.0 * l) / 1023.0);
    s.chroma.threshold3 = float((1024.0 - 832.0 * l) / 1023.0);
    // Sharpen: amount 25, radius 2, suppression 15.
    const double amount = 0.25 * 2.5;
    const double e = 1.0;
    const double v = 5.0 / 65.0;
    s.sharpen.amount = amount;
    s.sharpen.radius = 0.5;
    s.sharpen.laplacianWeakZoneLow = 0.0;
    s.sharpen.laplacianWeakZoneHigh = float(0.1 - 0.04 * e);
    s.sharpen.lumaWeakZoneLow = 0.025;
    s.sharpen.lumaWeakZoneHigh = float(0.65 - 0.1 * e - 0.1 * v);
    s.sharpen.multiplier = float(50.0 - 40.0 * v);
    s.sharpen.offset = float(0.025 - 0.1 * v);
    s.sharpen.maxDeltaLow = float((0.065 - 0.05 * e) * (1.0 + 0.025 * amount));
    s.sharpen.maxDeltaHigh = float((0.09 - 0.05 * e) * (1.0 + 0.025 * amount));
}

ReferenceSettings referenceSettings(CalibrationDatabase* database, const Ticket& ticket)
{
    ReferenceSettings s;
    filterSettings(s);
    // Dead pixels: the store's list, each on its Bayer phase's plane.
    s.deadPixels.bloomFilter = false;
    s.deadPixels.referenceMax = 2048;
    s.deadPixels.deadPixelList = storedDeadPixels(database, ticket);
    // Inverse encoding: the store's table for the coding in 0..1, else the identity.
    s.mapping.lookup = inverseEncodingLookup(database, ticket);
    // Levels: coding mode 6 takes the average black sample / 256 and 1023 - white offset.
    s.levels.referenceMax = 1023.0;
    s.levels.blackLevel = BlackSample / 256.0;
    s.levels.whiteLevel = 1023.0 - WhiteOffset;
    s.levels.spatialBlackLevelMap = spatialBlackLevelMap(database, ticket);
    // Lens shading on the four Bayer channels: the solver's colour-shading map at the scene
    // temperature, the radial model when it fails; shifted towards the lens centre.
    s.gainMap.rgbInput = false;
    const float cx = database != nullptr ? LensCentreX : 1024.0f;
    const float cy = 1024.0f;
    SpectralSolver* solver = spectralSolver(database, ticket);
    const std::vector<float> cells = shadingCells(solver, cx, cy);
    s.gainMap.offsetX = -(cx / 2047.0 - 0.5);
    s.gainMap.offsetY = -(cy / 2047.0 - 0.5);
    s.gainMap.map = floatsImage(cells.data(), 64, 64, 4);
    // Colour and the tone curve (BT.709, full range, neutral levels).
    s.colorMatrix = colourMatrix(database, ticket, solver);
    s.gamma.lookup = bt709Curve();
    // The lens circle of the camera block's fisheye (focal length 590.9091, K1 0.001, field of
    // view 195 degrees), enlarged by 8 %, about the lens centre, in units of the 2048 reference.
    const double theta = 195.0 * 0.5 * Pi / 180.0;
    const double t2 = theta * theta;
    const double circle = double(590.9091f) * theta * (1.0 + double(0.001f) * t2) * 1.08;
    s.mask.centerX = double(float(cx / 2048.0));
    s.mask.centerY = double(float(cy / 2048.0));
    s.mask.radius = double(float(circle / 2048.0));
    // The dewarp's lens: the same centre, no roll, the field of view in radians, the output size.
    s.dewarp.centerX = s.mask.centerX;
    s.dewarp.centerY = s.mask.centerY;
    s.dewarp.fov = double(float(195.0 * Pi / 180.0));
    s.dewarp.outputWidth = SensorSize;
    s.dewarp.outputHeight = SensorSize;
    return s;
}

// The mode's chain on the host, from the raw planes to the RGBA8 buffer's bytes.
std::vector<uint8_t> referenceDevelopment(std::vector<uint16_t> raw, const ReferenceSettings& s)
{
    ref::deadPixelRemoval(raw, Width, Height, Planes, s.deadPixels);
    ref::DataConversionSettings in;
    in.inputBitDepth = 10;
    // The first frame of a fresh history leaves the temporal filter as it came; the fixed-pattern
    // correction of a camera without its data changes nothing.
    ref::Image image =
        half(ref::dataConversionToImage(std::vector<double>(raw.begin(), raw.end()), Width, Height, Planes, true, in));
    image = half(ref::levels(ref::inverseEncodingMapping(image, s.mapping), s.levels));
    image = half(ref::spatialNoiseFilter(image, s.spatial));
    image = half(ref::gainMap(image, s.gainMap));
    image = half(ref::cfai(firstChannels(ref::separateComponents(image), 1), s.cfai));
    const ref::RgbToYuvResult split = ref::rgbToYuv(ref::gamma(ref::colorMatrix(image, s.colorMatrix), s.gamma));
    const ref::Image y = half(split.y);
    ref::Image uv = half(split.uv);
    if (s.chromaDenoised) {
        uv = half(firstChannels(ref::chromaNoiseFilter(half(ref::chromaSubsample(uv)), s.chroma), 2));
    }
    image =
        half(ref::hueSaturationValue(ref::rgbToHsv(ref::yuvToRgbSubsampled(y, uv)), ref::HueSaturationValueSettings()));
    image = half(ref::sharpen(image, s.sharpen));
    ref::RgbToYCbCrSettings toYCbCr;
    toYCbCr.enabled = s.ycbcr;
    image = half(ref::imageDataConversion(ref::rgbToYCbCr(ref::mask(ref::hsvToRgb(image), s.mask), toYCbCr),
                                          ref::ImageDataConversionSettings()));
    image = half(ref::scale(half(ref::dewarp(image, s.dewarp)), s.scaler));
    ref::DataConversionSettings out;
    out.outputBitDepth = 8;
    const std::vector<uint64_t> samples = ref::dataConversionFromImage(half(image), 3, false, out, 8, true);
    return std::vector<uint8_t>(samples.begin(), samples.end());
}

class RawToRgbEndToEnd : public CalibratedEndToEnd
{
protected:
    static void SetUpTestSuite() { makeWrappers({"RawToRgb"}, true); }

    void SetUp() override
    {
        setUpCamera(Kelvin);
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        ASSERT_TRUE(wrappers->uncalibrated.wrapper) << "the wrapper could not be set up";
        ASSERT_GE(wrappers->uncalibrated.pipes[0], 0);
        ASSERT_GE(wrappers->calibrated.pipes[0], 0);
        const Dimensions input = factory.get(2, 1, 0, 10);
        ASSERT_EQ(input.width, Width);
        ASSERT_EQ(input.height, Height);
        ASSERT_EQ(input.channels, Planes);
        ASSERT_EQ(input.layout, Dimensions::BayerGBRG);
        road = Road::make(input, rgbaBuffer(SensorSize, SensorSize), 2, "RawToRgbInput", "RawToRgbOutput");
    }

    // A live camera ticket with its metadata, each its own clip so that no temporal history
    // carries over between cases.
    Ticket cameraTicket() { return CalibratedEndToEnd::cameraTicket(true); }

    static void writePackage(const std::string& deviceId)
    {
        wrappers->writePackage(deviceId, {{"meta.dat", calibrationChunk()}});
    }

    // Runs the raw frame through the pipe; the output's bytes, or empty when no output came.
    std::vector<uint8_t> develop(ModeWrapper& w, const Ticket& ticket, const QVariantMap& overrides = {})
    {
        const std::vector<uint16_t> raw = rawFrame();
        const std::shared_ptr<ReadableFrame> ready =
            submitInput(*record, *road.inputPool, ticket, raw.data(), raw.size() * sizeof(uint16_t));
        if (!ready) {
            return {};
        }
        return pictureOf(*record, processExpectingSuccess(*w.wrapper, w.pipes[0], ready, road, ticket, overrides));
    }

    // The device computes in single precision and the thresholds of the filters and the demosaic
    // amplify a rounding now and then: every byte within two codes, nearly all within one.
    static void expectCloseTo(const std::vector<uint8_t>& actual, const std::vector<uint8_t>& expected,
                              const char* what)
    {
        ASSERT_EQ(actual.size(), expected.size()) << what;
        const auto [worst, worstAt] = worstByte(actual, expected);
        const size_t beyondOne = EndToEndTest::differingBytes(actual, expected, 1);
        EXPECT_LE(worst, MaxDifference) << what << ": byte " << worstAt << " (pixel " << worstAt / 4 << ", channel "
                                        << worstAt % 4 << ") is " << int(actual[worstAt]) << ", expected "
                                        << int(expected[worstAt]);
        EXPECT_LE(beyondOne * 100, actual.size()) << what << ": " << beyondOne << " bytes beyond one code";
    }

    // A comparison says little of a clipped or black picture: at least half of the colour samples
    // must lie strictly inside the range, and the mask blacks out the corners.
    static void expectAPicture(const std::vector<uint8_t>& bytes, const char* what)
    {
        expectMostlyUnclipped(bytes, what);
        ASSERT_EQ(bytes.size(), size_t(SensorSize) * SensorSize * 4);
        for (size_t c = 0; c < 3; ++c) {
            EXPECT_EQ(bytes[c], 0) << what << ": the corner is not masked";
        }
        EXPECT_EQ(bytes[3], 255) << what;
    }

    // Beyond the device's rounding: bytes more than two codes apart.
    static size_t differingBytes(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
    {
        return EndToEndTest::differingBytes(a, b, 2);
    }

    static constexpr int MaxDifference = 2;

    DimensionsFactory factory{SensorSize, SensorSize, 10};
    Road road;
};

TEST_F(RawToRgbEndToEnd, CalibratedCameraFrameEqualsTheHostChain)
{
    const Ticket probe = cameraTicket();
    ASSERT_FALSE(probe.deviceId.empty());
    writePackage(probe.deviceId);
    const ReferenceSettings settings = referenceSettings(&wrappers->database, probe);
    ASSERT_EQ(settings.deadPixels.deadPixelList.size(), DeadPixels.size()) << "the package's dead pixels";
    const std::vector<uint8_t> developed = develop(wrappers->calibrated, cameraTicket());
    expectCloseTo(developed, referenceDevelopment(rawFrame(), settings), "calibrated");
    expectAPicture(developed, "calibrated");
    // The calibration changes the picture: the same frame of an uncalibrated camera differs.
    const std::vector<uint8_t> neutral = develop(wrappers->uncalibrated, cameraTicket());
    EXPECT_GT(differingBytes(developed, neutral), developed.size() / 4);
}

// Without calibration every correction is neutral, the fixed-pattern one included (it once zeroed
// the picture).
TEST_F(RawToRgbEndToEnd, UncalibratedCameraGetsTheNeutralCorrections)
{
    const Ticket probe = cameraTicket();
    const std::vector<uint8_t> developed = develop(wrappers->uncalibrated, cameraTicket());
    expectCloseTo(developed, referenceDevelopment(rawFrame(), referenceSettings(nullptr, probe)), "uncalibrated");
    expectAPicture(developed, "uncalibrated");
}

// A frame's overrides change the development as they change the host chain, each visibly.
struct OverrideCase
{
    const char* what;
    QVariantMap overrides;
    std::function<void(ReferenceSettings&)> change;
};

TEST_F(RawToRgbEndToEnd, FrameOverridesChangeTheDevelopmentAsTheHostChain)
{
    const Ticket probe = cameraTicket();
    writePackage(probe.deviceId);
    const ReferenceSettings settings = referenceSettings(&wrappers->database, probe);
    const auto on = [](const char* instance, bool enabled) {
        return QVariantMap{{instance, QVariantMap{{"enabled", enabled}}}};
    };
    const std::vector<OverrideCase> cases = {
        // Chroma is subsampled only when it is also denoised: without the chroma noise filter the
        // chroma keeps its full resolution.
        {"chroma noise filter off", on("ChromaNoiseFilter", false),
         [](ReferenceSettings& s) { s.chromaDenoised = false; }},
        {"sharpening off", on("Sharpen", false), [](ReferenceSettings& s) { s.sharpen.amount = 0.0; }},
        // A member of a fused stage is switched inside its kernel.
        {"tone curve off", on("Gamma", false), [](ReferenceSettings& s) { s.gamma.enabled = false; }},
        {"stronger spatial noise filter",
         {{"SpatialNoiseFilter", QVariantMap{{"threshold", 0.05}}}},
         [](ReferenceSettings& s) { s.spatial.threshold = double(0.05f); }},
        {"YCbCr output", on("RgbToYCbCr", true), [](ReferenceSettings& s) { s.ycbcr = true; }},
        {"lens geometry corrected", on("Dewarp", true), [](ReferenceSettings& s) { s.dewarp.enabled = true; }},
    };
    const std::vector<uint8_t> plain = referenceDevelopment(rawFrame(), settings);
    for (const OverrideCase& c : cases) {
        SCOPED_TRACE(c.what);
        ReferenceSettings changed = settings;
        c.change(changed);
        const std::vector<uint8_t> expected = referenceDevelopment(rawFrame(), changed);
        EXPECT_GT(differingBytes(expected, plain), expected.size() / 100) << "the override changes too little";
        expectCloseTo(develop(wrappers->calibrated, cameraTicket(), c.overrides), expected, c.what);
    }
    // The overrides were the frame's only: the next frame is developed as before.
    expectCloseTo(develop(wrappers->calibrated, cameraTicket()), plain, "next frame");
}

// The scaler gives the output frame's size: a quarter of the mosaic's area here.
TEST_F(RawToRgbEndToEnd, OutputTakesTheSizeTheScalerGives)
{
    const Ticket probe = cameraTicket();
    writePackage(probe.deviceId);
    ReferenceSettings settings = referenceSettings(&wrappers->database, probe);
    settings.scaler.outputWidth = SensorSize / 2;
    settings.scaler.outputHeight = SensorSize / 2;
    road.output = rgbaBuffer(SensorSize / 2, SensorSize / 2);
    road.outputPool = IspStageTest::framePool("RawToRgbSmallOutput", road.output, 2);
    const std::vector<uint8_t> developed = develop(wrappers->calibrated, cameraTicket());
    ASSERT_EQ(developed.size(), size_t(SensorSize / 2) * (SensorSize / 2) * 4);
    expectCloseTo(developed, referenceDevelopment(rawFrame(), settings), "half size");
}

TEST_F(RawToRgbEndToEnd, HistoryFrameGivesNoOutput)
{
    Ticket ticket = cameraTicket();
    ticket.isHistoryFrame = true;
    EXPECT_TRUE(develop(wrappers->calibrated, ticket).empty());
    // The next frame of the clip is developed.
    Ticket next = cameraTicket();
    next.clipName = ticket.clipName;
    EXPECT_EQ(develop(wrappers->calibrated, next).size(), size_t(SensorSize) * SensorSize * 4);
}

} // namespace
