// The raw-to-Bayer, RGB-to-RGB and post-stitch modes through the ISP wrapper on the machine's
// OpenCL device, with real frame pools, against host references of the same chains made from the
// algorithms' double-precision references at the settings the adapters give each frame.

#include "EndToEndReference.h"
#include "EndToEndTestSupport.h"
#include "GammaCache.h"

#include "CalibrationDatabase.h"
#include "CalibrationPackage.h"
#include "ClContextRecord.h"
#include "Dimensions.h"
#include "DimensionsFactory.h"
#include "GammaTicketSection.h"
#include "OpenClTestSupport.h"
#include "SDITicketSection.h"
#include "Ticket.h"

#include "ReferenceChromaNoiseFilter.h"
#include "ReferenceChromaSubsample.h"
#include "ReferenceDataConversion.h"
#include "ReferenceDeadPixelRemoval.h"
#include "ReferenceFixedPatternNoise.h"
#include "ReferenceGamma.h"
#include "ReferenceHsvToRgb.h"
#include "ReferenceHueSaturationValue.h"
#include "ReferenceImage.h"
#include "ReferenceInverseEncodingMapping.h"
#include "ReferenceLevels.h"
#include "ReferenceRgbToHsv.h"
#include "ReferenceRgbToYCbCr.h"
#include "ReferenceRgbToYuv.h"
#include "ReferenceScaler.h"
#include "ReferenceSeparateComponents.h"
#include "ReferenceSharpen.h"
#include "ReferenceSpatialNoiseFilter.h"
#include "ReferenceTemporalNoiseFilter.h"
#include "ReferenceYuvToRgb.h"

#include <QVariantMap>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace ref = IxaIspReference;
using namespace EndToEndTest;

namespace {

// A 64 x 32 sensor: its Bayer planes are 32 x 16.
constexpr int SensorWidth = 64;
constexpr int SensorHeight = 32;
constexpr int Width = SensorWidth / 2;
constexpr int Height = SensorHeight / 2;
constexpr int Planes = 4;

const char* const ModeNames[] = {"RawToBayer", "RgbToRgb", "PostStitch"};
enum Mode
{
    RawToBayer,
    RgbToRgb,
    PostStitch,
    ModeCount
};

// Four Bayer planes of 10-bit codes above the camera's black, a different smooth pattern in each,
// with two stuck pixels in every plane (the list corrects only the plane of each entry's phase).
std::vector<uint16_t> rawPlanes()
{
    std::vector<uint16_t> samples(size_t(Width) * Height * Planes);
    for (int p = 0; p < Planes; ++p) {
        for (int y = 0; y < Height; ++y) {
            for (int x = 0; x < Width; ++x) {
                const double u = (x + 0.5) / Width - 0.5;
                const double v = (y + 0.5) / Height - 0.5;
                const double scene = 0.5 + 0.3 * std::sin(4.0 * u + 3.0 * v + 1.3 * p);
                samples[size_t(p) * Width * Height + size_t(y) * Width + x] =
                    uint16_t(std::lround(90.0 + 800.0 * scene));
            }
        }
        for (const auto& at : PlaneDeadPixels) {
            samples[size_t(p) * Width * Height + size_t(at.second) * Width + at.first] = 1023;
        }
    }
    return samples;
}

// Fixed-pattern noise as the package stores it: gains in row 0 and offsets (raw codes) in row 1,
// one column per sensor column of the 2048 the record covers.
QByteArray fixedPatternNoisePfm()
{
    std::vector<float> values(2 * 2048);
    for (int column = 0; column < 2048; ++column) {
        values[size_t(column)] = float(0.85 + 0.3 * ((column * 37) % 64) / 63.0);
        values[size_t(2048 + column)] = float((column * 11) % 17);
    }
    return CalibrationPackage::pfm(2048, 2, values);
}

QByteArray calibrationChunk()
{
    return "other = {\n  fpn = 'fpn.pfm',\n  pixdefect = " + planeDeadPixelList() + ",\n}\n";
}

// What one frame gave: whether the pipe left a picture in the output frame, and its bytes.
struct Developed
{
    // False when the wrapper handed the output frame on as a history frame.
    bool produced = false;
    std::vector<uint8_t> bytes;
};

std::vector<uint16_t> words(const std::vector<uint8_t>& bytes)
{
    std::vector<uint16_t> out(bytes.size() / 2);
    std::memcpy(out.data(), bytes.data(), out.size() * 2);
    return out;
}

class BayerAndRgbModesEndToEnd : public CalibratedEndToEnd
{
protected:
    static void SetUpTestSuite() { makeWrappers(std::vector<std::string>(ModeNames, ModeNames + ModeCount), false); }

    void SetUp() override { setUpCamera(std::nullopt); }

    static void writePackage(const std::string& deviceId)
    {
        wrappers->writePackage(deviceId, {{"meta.dat", calibrationChunk()}, {"fpn.pfm", fixedPatternNoisePfm()}});
    }

    // Runs one frame of `bytes` through the mode's pipe between two fresh pools of the given
    // formats. The output frame's ticket starts as a picture; the wrapper marks it a history
    // frame when the pipe gives no result.
    Developed develop(Mode mode, const Dimensions& input, const Dimensions& output, const std::vector<uint8_t>& bytes,
                      const Ticket& ticket, const QVariantMap& overrides = {})
    {
        Developed developed;
        const int pipe = wrappers->calibrated.pipes[mode];
        EXPECT_GE(pipe, 0) << ModeNames[mode] << " was not created";
        if (pipe < 0) {
            return developed;
        }
        Road road = Road::make(input, output, 1, "ModeInput", "ModeOutput");
        const std::shared_ptr<ReadableFrame> ready =
            submitInput(*record, *road.inputPool, ticket, bytes.data(), bytes.size());
        if (!ready) {
            return developed;
        }
        Ticket picture = ticket;
        picture.isHistoryFrame = false;
        const std::shared_ptr<ReadableFrame> result =
            processExpectingSuccess(*wrappers->calibrated.wrapper, pipe, ready, road, picture, overrides);
        EXPECT_TRUE(result);
        if (!result) {
            return developed;
        }
        developed.produced = !result->ticket().isHistoryFrame;
        developed.bytes = pictureOf(*record, result);
        return developed;
    }

    DimensionsFactory factory{SensorWidth, SensorHeight, 10};
};

// ---------------------------------------------------------------------------------------------
// RawToBayer

// What the raw corrections take from the store for the frame, as the reference chain wants it.
struct RawCorrections
{
    ref::DeadPixelRemovalSettings deadPixels;
    ref::InverseEncodingMappingSettings mapping;
    ref::FixedPatternNoiseSettings fixedPatternNoise;
};

RawCorrections rawCorrections(CalibrationDatabase& database, const Ticket& ticket)
{
    RawCorrections s;
    s.deadPixels.referenceMax = 2048;
    s.deadPixels.deadPixelList = storedDeadPixels(&database, ticket);
    s.mapping.lookup = inverseEncodingLookup(&database, ticket);
    // The record: four planes of five rows of 1024 columns.
    s.fixedPatternNoise.referenceMax = 1023.0;
    if (const auto data = database.getData(ticket, CalibrationKey::FixedPatternNoise, 0)) {
        const float* record = static_cast<const float*>(data->hostData());
        s.fixedPatternNoise.data = ref::Image(1024, 5, 4);
        for (uint32_t c = 0; c < 4; ++c) {
            for (uint32_t row = 0; row < 5; ++row) {
                for (uint32_t x = 0; x < 1024; ++x) {
                    s.fixedPatternNoise.data.at(x, row, c) = record[x + 1024 * (row + 5 * c)];
                }
            }
        }
    }
    return s;
}

// The raw-to-Bayer chain on the host, up to the mosaic in 0..1; with `levels` the black and white
// levels that the mode must not apply are applied after the fixed-pattern noise.
ref::Image referenceMosaic(std::vector<uint16_t> raw, const RawCorrections& s, bool levels = false)
{
    ref::deadPixelRemoval(raw, Width, Height, Planes, s.deadPixels);
    ref::DataConversionSettings in;
    in.inputBitDepth = 10;
    ref::Image image =
        ref::dataConversionToImage(std::vector<double>(raw.begin(), raw.end()), Width, Height, Planes, true, in);
    // One frame of a fresh history leaves the temporal filter as it came.
    ref::TemporalNoiseFilter filter;
    ref::TemporalNoiseFilterSettings temporal;
    temporal.frameCount = 10;
    temporal.sigma = 10.0;
    image = *filter.process(image, ref::TemporalFrame{0, 0, "clip", false}, temporal);
    image = ref::inverseEncodingMapping(image, s.mapping);
    image = ref::fixedPatternNoise(image, s.fixedPatternNoise);
    if (levels) {
        ref::LevelsSettings black;
        black.referenceMax = 1023.0;
        black.blackLevel = BlackSample / 256.0;
        black.whiteLevel = 1023.0 - WhiteOffset;
        black.spatialBlackLevelMap = ref::Image(1, 1, 4, 0.0);
        image = ref::levels(image, black);
    }
    return ref::separateComponents(image);
}

std::vector<uint16_t> mosaicWords(const ref::Image& mosaic)
{
    ref::DataConversionSettings out;
    out.outputBitDepth = 10;
    const std::vector<uint64_t> samples = ref::dataConversionFromImage(mosaic, 1, true, out, 16);
    return std::vector<uint16_t>(samples.begin(), samples.end());
}

std::vector<uint8_t> planeBytes(const std::vector<uint16_t>& samples)
{
    std::vector<uint8_t> bytes(samples.size() * 2);
    std::memcpy(bytes.data(), samples.data(), bytes.size());
    return bytes;
}

std::pair<int, size_t> worstWord(const std::vector<uint16_t>& a, const std::vector<uint16_t>& b)
{
    return worstDifference(a, b);
}

TEST_F(BayerAndRgbModesEndToEnd, RawToBayerWritesTheCorrectedMosaicAtTwiceThePlaneSizeWithoutLevels)
{
    const Ticket probe = cameraTicket(true);
    writePackage(probe.deviceId);
    const RawCorrections corrections = rawCorrections(wrappers->database, probe);
    ASSERT_EQ(corrections.deadPixels.deadPixelList.size(), PlaneDeadPixels.size()) << "the package's dead pixels";
    ASSERT_GT(corrections.fixedPatternNoise.data.width, 0u) << "the package's fixed-pattern noise";

    const Dimensions& input = factory.get(2, 1, 0, 10);
    const Dimensions& output = factory.get(8, 1, 0, 10);
    ASSERT_EQ(input.channels, Planes);
    ASSERT_EQ(input.width, Width);
    ASSERT_EQ(output.channels, 1);
    ASSERT_EQ(output.width, 2 * Width);
    ASSERT_EQ(output.height, 2 * Height);

    const Developed developed = develop(RawToBayer, input, output, planeBytes(rawPlanes()), cameraTicket(true));
    ASSERT_TRUE(developed.produced);
    ASSERT_EQ(developed.bytes.size(), size_t(2 * Width) * (2 * Height) * 2);
    const std::vector<uint16_t> actual = words(developed.bytes);
    const std::vector<uint16_t> expected = mosaicWords(referenceMosaic(rawPlanes(), corrections));
    const auto worst = worstWord(actual, expected);
    EXPECT_LE(worst.first, 1) << "word " << worst.second << " (x " << worst.second % (2 * Width) << ", y "
                              << worst.second / (2 * Width) << ") is " << actual[worst.second] << ", expected "
                              << expected[worst.second];
    EXPECT_LE(*std::max_element(actual.begin(), actual.end()), 1023);

    // The comparison tells the corrections apart: levels, or a mosaic without the fixed-pattern
    // noise or without the inverse encoding, would be far off.
    EXPECT_GT(worstWord(actual, mosaicWords(referenceMosaic(rawPlanes(), corrections, true))).first, 20);
    RawCorrections plain = corrections;
    plain.fixedPatternNoise.data = ref::Image();
    EXPECT_GT(worstWord(actual, mosaicWords(referenceMosaic(rawPlanes(), plain))).first, 5);
    plain = corrections;
    plain.mapping.lookup = ref::identityLookup(2, 1);
    EXPECT_GT(worstWord(actual, mosaicWords(referenceMosaic(rawPlanes(), plain))).first, 5);
}

TEST_F(BayerAndRgbModesEndToEnd, RawToBayerSwapsTheBytesOfEveryWordOnlyWhenTheFrameAsks)
{
    const Dimensions& input = factory.get(2, 1, 0, 10);
    const Dimensions& output = factory.get(8, 1, 0, 10);
    const std::vector<uint8_t> raw = planeBytes(rawPlanes());
    const Developed plain = develop(RawToBayer, input, output, raw, cameraTicket(false));
    const Developed swapped = develop(RawToBayer, input, output, raw, cameraTicket(false),
                                      QVariantMap{{"ConvertEndianness", QVariantMap{{"enabled", true}}}});
    const Developed again = develop(RawToBayer, input, output, raw, cameraTicket(false));
    ASSERT_TRUE(plain.produced && swapped.produced && again.produced);
    ASSERT_EQ(plain.bytes.size(), swapped.bytes.size());
    // The host's own order without the switch: the words are the samples' values.
    const std::vector<uint16_t> values = words(plain.bytes);
    EXPECT_LE(*std::max_element(values.begin(), values.end()), 1023);
    EXPECT_GT(*std::max_element(values.begin(), values.end()), 255);
    size_t exchanged = 0;
    for (size_t i = 0; i + 1 < plain.bytes.size(); i += 2) {
        ASSERT_EQ(swapped.bytes[i], plain.bytes[i + 1]) << "word " << i / 2;
        ASSERT_EQ(swapped.bytes[i + 1], plain.bytes[i]) << "word " << i / 2;
        exchanged += plain.bytes[i] != plain.bytes[i + 1] ? 1 : 0;
    }
    EXPECT_GT(exchanged, plain.bytes.size() / 4);
    // The switch holds for that frame only.
    EXPECT_EQ(again.bytes, plain.bytes);
}

// ---------------------------------------------------------------------------------------------
// RgbToRgb and PostStitch

// A stitched or developed RGB picture of the full sensor size, 16 bits packed: smooth colour with
// sharp-edged bars, so that both the noise filters and the sharpening have something to do.
std::vector<uint8_t> rgbPicture()
{
    std::vector<uint16_t> samples(size_t(SensorWidth) * SensorHeight * 3);
    for (int y = 0; y < SensorHeight; ++y) {
        for (int x = 0; x < SensorWidth; ++x) {
            const double u = (x + 0.5) / SensorWidth;
            const double v = (y + 0.5) / SensorHeight;
            const bool bar = (x / 6) % 3 == 0 && y > 4 && y < 26;
            for (int c = 0; c < 3; ++c) {
                double value = 0.45 + 0.3 * std::sin(5.0 * u + 3.0 * v + 2.1 * c) + (bar ? 0.2 : 0.0);
                value += 0.02 * (((x * 7 + y * 13 + c * 5) % 11) - 5) / 5.0;
                samples[(size_t(y) * SensorWidth + x) * 3 + c] = uint16_t(std::lround(65535.0 * ref::clamp01(value)));
            }
        }
    }
    std::vector<uint8_t> bytes(samples.size() * 2);
    std::memcpy(bytes.data(), samples.data(), bytes.size());
    return bytes;
}

ref::Image rgbImage(const std::vector<uint8_t>& bytes)
{
    const std::vector<uint16_t> samples = words(bytes);
    ref::DataConversionSettings in;
    in.inputBitDepth = 16;
    return ref::dataConversionToImage(std::vector<double>(samples.begin(), samples.end()), SensorWidth, SensorHeight, 3,
                                      false, in);
}

std::vector<uint8_t> rgbaBytes(const ref::Image& image)
{
    ref::DataConversionSettings out;
    out.outputBitDepth = 8;
    const std::vector<uint64_t> samples = ref::dataConversionFromImage(image, 4, false, out, 8);
    return std::vector<uint8_t>(samples.begin(), samples.end());
}

// Sharpening as the adapter sets it up from the default section of a live frame: amount 25,
// radius 2, suppression 15.
ref::SharpenSettings defaultSharpening()
{
    const double amount = 25.0;
    const double radius = 2.0;
    const double suppression = 15.0;
    ref::SharpenSettings s;
    s.amount = std::clamp(amount / 100.0, 0.0, 1.0) * 2.5;
    s.radius = std::clamp((radius - 1.0) * 0.5, 0.0, 1.0);
    const double e = std::clamp(suppression / 10.0, 0.0, 1.0);
    s.laplacianWeakZoneHigh = std::clamp(0.1 - 0.04 * e, 0.0, 1.0);
    s.lumaWeakZoneHigh = std::clamp(0.65 - 0.1 * e, 0.0, 1.0);
    s.maxDeltaLow = 0.065 - 0.05 * e;
    s.maxDeltaHigh = 0.09 - 0.05 * e;
    s.multiplier = 50.0;
    s.offset = 0.025;
    s.laplacianWeakZoneLow = 0.0;
    s.lumaWeakZoneLow = 0.025;
    const double v = std::clamp((suppression - 10.0) / 65.0, 0.0, 1.0);
    s.offset = std::clamp(0.025 - 0.1 * v, 0.0, 1.0);
    s.multiplier = 50.0 - 40.0 * v;
    s.lumaWeakZoneHigh = std::clamp(s.lumaWeakZoneHigh - 0.1 * v, 0.0, 1.0);
    s.maxDeltaLow *= 1.0 + 0.025 * s.amount;
    s.maxDeltaHigh *= 1.0 + 0.025 * s.amount;
    return s;
}

// The chroma filter as the adapter sets it up from the default section: strength 40, radius 1.
ref::ChromaNoiseFilterSettings defaultChromaFiltering()
{
    const double d = std::sqrt(40.0 / 100.0) * 100.0;
    const double l = std::sqrt(d / 100.0);
    ref::ChromaNoiseFilterSettings s;
    s.radius = 3;
    s.sigmaColor = s.threshold1 = d * 0.425 / 1023.0;
    s.sigmaSpatial = d * 0.0125;
    s.sigmaBlur = d * 0.5;
    s.threshold2 = (1024.0 - 768.0 * l) / 1023.0;
    s.threshold3 = (1024.0 - 832.0 * l) / 1023.0;
    return s;
}

ref::Image floatLookup(const std::vector<float>& table, uint32_t width, uint32_t rows)
{
    return ref::Image::fromFloats(width, rows, 1, table);
}

// Which stages of the RGB-to-RGB chain the reference leaves out, to show that the device ran them.
struct RgbChainSwitches
{
    // The spatial filter's threshold; the adapter's for the default section, 0 for none.
    double spatialThreshold = 20.0 / 65.0 / 1024.0;
    // The chroma subsampled, and then denoised.
    bool chroma = true;
    bool chromaDenoised = true;
    bool sharpen = true;
    bool ycbcr = false;
};

// The RGB-to-RGB chain on the host at the settings the adapters give a live frame without
// sections or metadata, from the RGB picture to the RGBA8 output of the given size.
std::vector<uint8_t> referenceRgbToRgb(const std::vector<uint8_t>& picture, int outWidth, int outHeight,
                                       const RgbChainSwitches& on = {})
{
    ref::Image image = rgbImage(picture);
    // BT.709 both ways, full range; the sensor's tone-curve levels are the neutral defaults.
    std::vector<float> inverse(1024);
    GammaCache::fillInverseGamma(inverse.data(), 1024, 2, 0);
    std::vector<float> curve(3 * 1024);
    GammaCache::fillGamma(curve.data(), 1024, 2, 0, GammaCache::effectiveLevels(GammaTicketSection(), 0));
    ref::GammaSettings inverseGamma;
    inverseGamma.lookup = floatLookup(inverse, 1024, 1);
    image = ref::gamma(image, inverseGamma);
    // One frame of a fresh history leaves the temporal filter as it came.
    ref::TemporalNoiseFilter filter;
    ref::TemporalNoiseFilterSettings temporal;
    temporal.frameCount = 10;
    temporal.sigma = 10.0;
    image = *filter.process(image, ref::TemporalFrame{0, 0, "clip", false}, temporal);
    if (on.spatialThreshold > 0.0) {
        ref::SpatialNoiseFilterSettings spatial;
        spatial.threshold = on.spatialThreshold;
        image = ref::spatialNoiseFilter(image, spatial);
    }
    ref::GammaSettings gamma;
    gamma.lookup = floatLookup(curve, 1024, 3);
    image = ref::gamma(image, gamma);
    const ref::RgbToYuvResult split = ref::rgbToYuv(image);
    ref::Image uv = split.uv;
    if (on.chroma) {
        uv = ref::chromaSubsample(uv);
        if (on.chromaDenoised) {
            uv = ref::chromaNoiseFilter(uv, defaultChromaFiltering());
        }
    }
    ref::Image hsv =
        ref::hueSaturationValue(ref::rgbToHsv(ref::yuvToRgbSubsampled(split.y, uv)), ref::HueSaturationValueSettings());
    if (on.sharpen) {
        hsv = ref::sharpen(hsv, defaultSharpening());
    }
    ref::ScalerSettings scaler;
    scaler.outputWidth = outWidth;
    scaler.outputHeight = outHeight;
    ref::RgbToYCbCrSettings toYCbCr;
    toYCbCr.enabled = on.ycbcr;
    return rgbaBytes(ref::scale(ref::rgbToYCbCr(ref::hsvToRgb(hsv), toYCbCr), scaler));
}

// The post-stitch chain on the host: sharpening of the value channel between the two HSV
// conversions.
std::vector<uint8_t> referencePostStitch(const std::vector<uint8_t>& picture, bool sharpen = true)
{
    ref::Image hsv = ref::rgbToHsv(rgbImage(picture));
    if (sharpen) {
        hsv = ref::sharpen(hsv, defaultSharpening());
    }
    return rgbaBytes(ref::hsvToRgb(hsv));
}

size_t differingBytes(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    return EndToEndTest::differingBytes(a, b, 1);
}

void expectWithinOneCode(const std::vector<uint8_t>& actual, const std::vector<uint8_t>& expected, int width)
{
    ASSERT_EQ(actual.size(), expected.size());
    const auto worst = worstByte(actual, expected);
    const size_t pixel = worst.second / 4;
    EXPECT_LE(worst.first, 1) << "byte " << worst.second << " (x " << pixel % size_t(width) << ", y "
                              << pixel / size_t(width) << ", channel " << worst.second % 4 << ") is "
                              << int(actual[worst.second]) << ", expected " << int(expected[worst.second]);
}

constexpr int ScaledWidth = SensorWidth / 2;
constexpr int ScaledHeight = SensorHeight / 2;

TEST_F(BayerAndRgbModesEndToEnd, RgbToRgbEqualsTheHostChainAtTheAdaptersSettings)
{
    const Dimensions& input = factory.get(4, 1, 0, 16);
    ASSERT_EQ(input.channels, 3);
    ASSERT_EQ(input.width, SensorWidth);
    const Developed developed =
        develop(RgbToRgb, input, rgbaBuffer(ScaledWidth, ScaledHeight), rgbPicture(), cameraTicket(false));
    ASSERT_TRUE(developed.produced);
    const std::vector<uint8_t> expected = referenceRgbToRgb(rgbPicture(), ScaledWidth, ScaledHeight);
    expectWithinOneCode(developed.bytes, expected, ScaledWidth);
    // The comparison sees the chroma stages and the sharpening: without either the host chain is
    // visibly off. (The spatial filter's default threshold moves no sample by a code; see below.)
    RgbChainSwitches noChroma;
    noChroma.chroma = false;
    RgbChainSwitches noSharpening;
    noSharpening.sharpen = false;
    EXPECT_GT(worstByte(developed.bytes, referenceRgbToRgb(rgbPicture(), ScaledWidth, ScaledHeight, noChroma)).first,
              2);
    EXPECT_GT(
        worstByte(developed.bytes, referenceRgbToRgb(rgbPicture(), ScaledWidth, ScaledHeight, noSharpening)).first, 2);

    // A frame that asks for a strong spatial filter gets it, between the inverse and the forward
    // tone curve.
    const double strong = 0.01;
    const Developed filtered =
        develop(RgbToRgb, input, rgbaBuffer(ScaledWidth, ScaledHeight), rgbPicture(), cameraTicket(false),
                QVariantMap{{"SpatialNoiseFilter", QVariantMap{{"threshold", strong}}}});
    ASSERT_TRUE(filtered.produced);
    RgbChainSwitches strongSpatial;
    strongSpatial.spatialThreshold = strong;
    expectWithinOneCode(filtered.bytes, referenceRgbToRgb(rgbPicture(), ScaledWidth, ScaledHeight, strongSpatial),
                        ScaledWidth);
    EXPECT_GT(worstByte(filtered.bytes, expected).first, 2);
}

TEST_F(BayerAndRgbModesEndToEnd, RgbToRgbWithoutChromaDenoisingLeavesTheChromaAtFullSize)
{
    // The frame switches the chroma filter off; the configurer's rule then switches the
    // subsampling off too, so the join reads the chroma at the luma's size.
    const QVariantMap overrides{{"ChromaNoiseFilter", QVariantMap{{"enabled", false}}}};
    const Developed developed = develop(RgbToRgb, factory.get(4, 1, 0, 16), rgbaBuffer(ScaledWidth, ScaledHeight),
                                        rgbPicture(), cameraTicket(false), overrides);
    ASSERT_TRUE(developed.produced);
    RgbChainSwitches switches;
    switches.chroma = false;
    expectWithinOneCode(developed.bytes, referenceRgbToRgb(rgbPicture(), ScaledWidth, ScaledHeight, switches),
                        ScaledWidth);
    // Subsampled but not denoised chroma would show at the bars' edges.
    switches.chroma = true;
    switches.chromaDenoised = false;
    EXPECT_GT(worstByte(developed.bytes, referenceRgbToRgb(rgbPicture(), ScaledWidth, ScaledHeight, switches)).first,
              2);
}

TEST_F(BayerAndRgbModesEndToEnd, RgbToRgbDeliversYCbCrOnlyWhenTheFrameSwitchesItOn)
{
    const QVariantMap overrides{{"RgbToYCbCr", QVariantMap{{"enabled", true}}}};
    const Developed developed = develop(RgbToRgb, factory.get(4, 1, 0, 16), rgbaBuffer(ScaledWidth, ScaledHeight),
                                        rgbPicture(), cameraTicket(false), overrides);
    ASSERT_TRUE(developed.produced);
    RgbChainSwitches switches;
    switches.ycbcr = true;
    expectWithinOneCode(developed.bytes, referenceRgbToRgb(rgbPicture(), ScaledWidth, ScaledHeight, switches),
                        ScaledWidth);
    // Luma in the limited range, and a picture unlike the RGB one.
    for (size_t i = 0; i < developed.bytes.size(); i += 4) {
        ASSERT_GE(developed.bytes[i], 16 - 1) << "pixel " << i / 4;
        ASSERT_LE(developed.bytes[i], 235 + 1) << "pixel " << i / 4;
    }
    EXPECT_GT(differingBytes(developed.bytes, referenceRgbToRgb(rgbPicture(), ScaledWidth, ScaledHeight)),
              developed.bytes.size() / 4);
}

TEST_F(BayerAndRgbModesEndToEnd, PostStitchSharpensTheValueChannelOfTheRgbPicture)
{
    const Dimensions& input = factory.get(4, 1, 0, 16);
    const Dimensions output = rgbaBuffer(SensorWidth, SensorHeight);
    const Developed developed = develop(PostStitch, input, output, rgbPicture(), cameraTicket(false));
    ASSERT_TRUE(developed.produced);
    expectWithinOneCode(developed.bytes, referencePostStitch(rgbPicture()), SensorWidth);
    EXPECT_GT(differingBytes(developed.bytes, referencePostStitch(rgbPicture(), false)), 20u);

    // Switched off for one frame, the sharpening leaves the picture as the two conversions give it.
    const Developed plain = develop(PostStitch, input, output, rgbPicture(), cameraTicket(false),
                                    QVariantMap{{"Sharpen", QVariantMap{{"enabled", false}}}});
    ASSERT_TRUE(plain.produced);
    expectWithinOneCode(plain.bytes, referencePostStitch(rgbPicture(), false), SensorWidth);
}

// ---------------------------------------------------------------------------------------------
// The gated modes and the one without a gate

TEST_F(BayerAndRgbModesEndToEnd, HistoryFrameLeavesOnlyTheGatedModesWithoutAPicture)
{
    Ticket ticket = cameraTicket(false);
    ticket.isHistoryFrame = true;
    EXPECT_FALSE(
        develop(RawToBayer, factory.get(2, 1, 0, 10), factory.get(8, 1, 0, 10), planeBytes(rawPlanes()), ticket)
            .produced);
    EXPECT_FALSE(
        develop(RgbToRgb, factory.get(4, 1, 0, 16), rgbaBuffer(ScaledWidth, ScaledHeight), rgbPicture(), ticket)
            .produced);
    // The post-stitch pipe has no temporal gate: the frame is sharpened like any other.
    const Developed stitched =
        develop(PostStitch, factory.get(4, 1, 0, 16), rgbaBuffer(SensorWidth, SensorHeight), rgbPicture(), ticket);
    ASSERT_TRUE(stitched.produced);
    expectWithinOneCode(stitched.bytes, referencePostStitch(rgbPicture()), SensorWidth);
}

} // namespace
