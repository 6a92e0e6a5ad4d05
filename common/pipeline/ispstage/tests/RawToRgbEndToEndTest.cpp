// Raw camera frames through the ISP wrapper in the full-quality mode "RawToRgb", on the machine's
// OpenCL device, against a host reference of the same chain made from the algorithms'
// double-precision references, every filter at the values its adapter works out for a live frame.

#include "GainMapAdapter.h"
#include "GammaCache.h"
#include "IspWrapper.h"
#include "SdiTestFrame.h"

#include "CalibrationDatabase.h"
#include "CalibrationPackage.h"
#include "ClContextRecord.h"
#include "Dimensions.h"
#include "DimensionsFactory.h"
#include "FrameEvents.h"
#include "FramePool.h"
#include "Matrix3.h"
#include "OpenClTestSupport.h"
#include "ProcessCalibrationDatabase.h"
#include "ReadableFrame.h"
#include "SDITicketSection.h"
#include "SdiMetadataTicketSection.h"
#include "SpectralCalibration.h"
#include "SpectralSolver.h"
#include "Ticket.h"
#include "WritableFrame.h"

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

#include <CL/cl.h>
#include <QTemporaryDir>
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

namespace {

// A 32 x 32 sensor: the mode takes its four Bayer planes at half size and develops the full mosaic.
constexpr int SensorSize = 32;
constexpr int Width = SensorSize / 2;
constexpr int Height = SensorSize / 2;
constexpr int Planes = 4;
constexpr int CodingMode = 6;
constexpr int BlackSample = 64 * 256;
constexpr int WhiteOffset = 23;
constexpr int Kelvin = 5000;
constexpr uint32_t SensorId = 0x0000A0A0;
constexpr float LensCentreX = 1100.0f;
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
    QByteArray pixdefect = "{[0]=";
    for (size_t i = 0; i < DeadPixels.size(); ++i) {
        pixdefect += (i ? ", " : "") + QByteArray::number(deadPixelWord(DeadPixels[i]));
    }
    pixdefect += "}";
    return "other = {\n  CCM = { ['5000K'] = " +
           CalibrationPackage::luaMatrix({1.25, -0.125, -0.125, -0.0625, 1.125, -0.0625, 0, -0.25, 1.25}) +
           " },\n  deviceCCM = { ['5000K'] = " +
           CalibrationPackage::luaMatrix({0.9, 0.05, 0.05, 0.02, 0.95, 0.03, 0.01, 0.04, 0.95}) +
           " },\n  wpgain = { ['5000K'] = " + CalibrationPackage::luaArray({1.0, 1.1, 0.9, 1.0}) +
           " },\n  brightness = { ['5000K'] = 1.05 },\n  scale = { ['5000K'] = 0.95 },\n  cx = " +
           QByteArray::number(double(LensCentreX)) + ",\n  pixdefect = " + pixdefect + ",\n}\n";
}

Matrix3 identity()
{
    Matrix3 m;
    m.m[0] = m.m[4] = m.m[8] = 1.0f;
    return m;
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

ref::Image floatsImage(const float* values, uint32_t width, uint32_t height, uint32_t channels)
{
    return ref::Image::fromFloats(width, height, channels,
                                  std::vector<float>(values, values + size_t(width) * height * channels));
}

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
    if (database != nullptr) {
        if (const auto list = database->getData(ticket, CalibrationKey::DeadPixelList)) {
            const uint16_t* pairs = static_cast<const uint16_t*>(list->hostData());
            for (int i = 0; i < list->layout()->width; ++i) {
                s.deadPixels.deadPixelList.emplace_back(pairs[2 * i], pairs[2 * i + 1]);
            }
        }
    }
    // Inverse encoding: the store's table for the coding in 0..1, else the identity.
    s.mapping.lookup = ref::identityLookup(2, 1);
    if (database != nullptr) {
        if (const auto table = database->getData(ticket, CalibrationKey::InverseEncodingMapping, CodingMode, 10, 0)) {
            std::vector<float> unit(static_cast<const float*>(table->hostData()),
                                    static_cast<const float*>(table->hostData()) + 1024);
            for (float& value : unit) {
                value /= 1023.0f;
            }
            s.mapping.lookup = ref::Image::fromFloats(1024, 1, 1, unit);
        }
    }
    // Levels: coding mode 6 takes the average black sample / 256 and 1023 - white offset.
    s.levels.referenceMax = 1023.0;
    s.levels.blackLevel = BlackSample / 256.0;
    s.levels.whiteLevel = 1023.0 - WhiteOffset;
    s.levels.spatialBlackLevelMap = ref::Image(1, 1, 4, 0.0);
    if (database != nullptr) {
        if (const auto map = database->getData(ticket, CalibrationKey::SpatialBlackLevel, 2)) {
            const uint32_t w = uint32_t(map->layout()->width);
            const uint32_t h = uint32_t(map->layout()->height);
            const float* planes = static_cast<const float*>(map->hostData());
            s.levels.spatialBlackLevelMap = ref::Image(w, h, 4);
            for (uint32_t c = 0; c < 4; ++c) {
                for (uint32_t y = 0; y < h; ++y) {
                    for (uint32_t x = 0; x < w; ++x) {
                        s.levels.spatialBlackLevelMap.at(x, y, c) = planes[(c * h + y) * w + x];
                    }
                }
            }
        }
    }
    // Lens shading on the four Bayer channels: the solver's colour-shading map at the scene
    // temperature, the radial model when it fails; shifted towards the lens centre.
    s.gainMap.rgbInput = false;
    const float cx = database != nullptr ? LensCentreX : 1024.0f;
    const float cy = 1024.0f;
    SpectralConfig config;
    config.deviceId = ticket.deviceId;
    SpectralSolver* solver = SpectralCalibration::instance(config, database)->solver();
    std::vector<float> cells = GainMapAdapter::radialMap(cx, cy, 2048);
    std::vector<float> r(64 * 64, 0.0f), g(r), b(r);
    if (solver != nullptr) {
        solver->setMeasurementGridSize(2048, 2048);
        if (solver->colorShadingMaps(64, 64, r, g, b, Kelvin)) {
            for (size_t i = 0; i < r.size(); ++i) {
                cells[4 * i] = r[i];
                cells[4 * i + 1] = g[i];
                cells[4 * i + 2] = g[i];
                cells[4 * i + 3] = b[i];
            }
        }
    }
    s.gainMap.offsetX = -(cx / 2047.0 - 0.5);
    s.gainMap.offsetY = -(cy / 2047.0 - 0.5);
    s.gainMap.map = floatsImage(cells.data(), 64, 64, 4);
    // Colour: at the scene temperature the solver's matrix and gains, else the calibration's CCM;
    // the device matrix times the white point, brightness and scale.
    Matrix3 correction = identity();
    Matrix3 device = identity();
    Matrix3 whitePoint = identity();
    float brightness = 1.0f;
    float scale = 1.0f;
    if (database != nullptr) {
        database->getMatrix3(ticket, CalibrationKey::CCM, Kelvin, correction);
        database->getMatrix3(ticket, CalibrationKey::deviceCCM, Kelvin, device);
        float gains[4];
        if (database->getVector4(ticket, CalibrationKey::wpgain, Kelvin, gains)) {
            whitePoint.m[0] = gains[2];
            whitePoint.m[8] = gains[1];
        }
        database->getScalar(ticket, CalibrationKey::brightness, Kelvin, brightness);
        database->getScalar(ticket, CalibrationKey::scale, Kelvin, scale);
    }
    std::array<float, 9> matrix{};
    std::array<float, 9> wb{};
    Matrix3 m = correction;
    Matrix3 w = identity();
    if (solver != nullptr && solver->colorCorrectionMatrix(0, matrix, wb, Kelvin)) {
        std::copy(matrix.begin(), matrix.end(), m.m);
        std::copy(wb.begin(), wb.end(), w.m);
    }
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            double sum = 0.0;
            for (int n = 0; n < 3; ++n) {
                sum += double(device.at(i, n)) * whitePoint.at(n, j);
            }
            s.colorMatrix.matrix[i][j] = m.at(i, j);
            s.colorMatrix.s2sMatrix[i][j] = float(sum * brightness * scale);
        }
    }
    s.colorMatrix.wbGainR = w.at(0, 0);
    s.colorMatrix.wbGainG = w.at(1, 1);
    s.colorMatrix.wbGainB = w.at(2, 2);
    // BT.709 tone curve, full range, neutral levels.
    std::vector<float> curve(3 * 1024);
    GammaCache::fillGamma(curve.data(), 1024, 2, 0, GammaCache::Levels{1, 1, 1, 0, 0, 0, 0, 0, 0});
    s.gamma.lookup = ref::Image::fromFloats(1024, 3, 1, curve);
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

// A wrapper on the library's default factory and built-in source with the one pipe, made once per
// calibration state (the adapter takes the store that is published when it is made).
struct RawToRgbWrapper
{
    std::shared_ptr<IspWrapper> wrapper;
    int pipe = -1;

    void make()
    {
        wrapper = IspWrapper::create();
        if (wrapper) {
            pipe = wrapper->createPipe("RawToRgb");
        }
    }
};

class RawToRgbEndToEnd : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        record = sharedRecord();
        if (record == nullptr) {
            return;
        }
        uncalibrated = new RawToRgbWrapper();
        uncalibrated->make();
        directory = new QTemporaryDir();
        database = new CalibrationDatabase(directory->path().toLocal8Bit().toStdString());
        ProcessCalibrationDatabase::publish(database);
        calibrated = new RawToRgbWrapper();
        calibrated->make();
        ProcessCalibrationDatabase::unpublish(database);
    }

    static void TearDownTestSuite()
    {
        delete calibrated;
        delete uncalibrated;
        delete database;
        delete directory;
        calibrated = uncalibrated = nullptr;
    }

    void SetUp() override
    {
        if (record == nullptr) {
            GTEST_SKIP() << "no OpenCL device on this machine";
        }
        ASSERT_TRUE(uncalibrated->wrapper && calibrated->wrapper) << "the wrapper could not be set up";
        ASSERT_GE(uncalibrated->pipe, 0);
        ASSERT_GE(calibrated->pipe, 0);
        input = factory.get(2, 1, 0, 10);
        ASSERT_EQ(input.width, Width);
        ASSERT_EQ(input.height, Height);
        ASSERT_EQ(input.channels, Planes);
        ASSERT_EQ(input.layout, Dimensions::BayerGBRG);
        output.width = SensorSize;
        output.height = SensorSize;
        output.channels = 4;
        output.layout = Dimensions::Packed;
        output.sampleType = Dimensions::UInt;
        output.image = 0;
        output.containerBits = 8;
        output.bitDepth = 8;
        inputPool = FramePool::create("RawToRgbInput");
        inputPool->setDimensions(input);
        inputPool->setup(2, 0, true, false);
        outputPool = FramePool::create("RawToRgbOutput");
        outputPool->setDimensions(output);
        outputPool->setup(2, 0, true, false);

        // The camera frame's metadata as the codec writes and the decoder reads it.
        SdiTestFrame frame(2, 42);
        frame.deviceBlock().setI32(28, Kelvin);
        const int camera = frame.addCamera(CodingMode);
        frame.cameraBlock(camera).setU16(462, uint16_t(BlackSample));
        frame.cameraBlock(camera).setU16(460, uint16_t(WhiteOffset));
        sdi = frame.open();
        ASSERT_TRUE(sdi);
    }

    // A live camera ticket with its metadata, each its own clip so that no temporal history
    // carries over between cases.
    Ticket cameraTicket()
    {
        Ticket ticket;
        ticket.sourceId = 0;
        ticket.inputKind = InputKind::MovPreview;
        ticket.frameNumber = ++frameNumber;
        ticket.clipName = "clip" + std::to_string(frameNumber);
        ticket.deviceId = "NOCAMERA";
        QString error;
        ticket.addSection(sdi);
        const auto metadata = sdi->parseMetadata(ticket, error);
        EXPECT_TRUE(metadata) << error.toStdString();
        ticket.addSection(metadata);
        return ticket;
    }

    void writePackage(const std::string& deviceId)
    {
        CalibrationPackage package;
        package.addSensorIds({{0, SensorId}});
        package.addSensorMember(SensorId, "meta.dat", calibrationChunk());
        ASSERT_FALSE(package
                         .writeInto(directory->path(),
                                    CalibrationPackage::fileName(7, QString::fromStdString(deviceId), "00000001"))
                         .isEmpty());
        database->removeDevice(QString::fromStdString(deviceId));
    }

    // Runs the raw frame through the pipe; the output's bytes, or empty when no output came.
    std::vector<uint8_t> develop(RawToRgbWrapper& w, const Ticket& ticket, const QVariantMap& overrides = {})
    {
        const std::vector<uint16_t> raw = rawFrame();
        std::shared_ptr<WritableFrame> in = inputPool->getFreeFrame(ticket.frameNumber);
        EXPECT_TRUE(in);
        if (!in) {
            return {};
        }
        EXPECT_EQ(in->byteSize(), raw.size() * sizeof(uint16_t));
        EXPECT_EQ(clEnqueueWriteBuffer(record->transferQueue(), in->deviceMemory(), CL_TRUE, 0,
                                       raw.size() * sizeof(uint16_t), raw.data(), 0, nullptr, nullptr),
                  CL_SUCCESS);
        in->ticket() = ticket;
        in->writeDone(true);
        std::shared_ptr<ReadableFrame> ready = inputPool->getReadyFrame();
        std::shared_ptr<WritableFrame> out = outputPool->getFreeFrame(ticket.frameNumber);
        out->ticket() = ticket;
        const bool processed = w.wrapper->process(ready, input, out, output, w.pipe, overrides);
        EXPECT_TRUE(processed) << out->ticket().errorText;
        EXPECT_TRUE(out->ticket().errorText.empty()) << out->ticket().errorText;
        std::shared_ptr<ReadableFrame> result = outputPool->getReadyFrame();
        std::vector<uint8_t> bytes;
        if (result && !result->ticket().isHistoryFrame) {
            bytes.resize(result->byteSize());
            FrameEvents* events = result->events();
            EXPECT_EQ(clEnqueueReadBuffer(record->transferQueue(), result->deviceMemory(), CL_TRUE, 0, bytes.size(),
                                          bytes.data(), events->waitListSize(), events->waitList(), nullptr),
                      CL_SUCCESS);
        }
        if (result) {
            result->readDone();
        }
        return bytes;
    }

    // The device computes in single precision and the thresholds of the filters and the demosaic
    // amplify a rounding now and then: every byte within two codes, nearly all within one.
    static void expectCloseTo(const std::vector<uint8_t>& actual, const std::vector<uint8_t>& expected,
                              const char* what)
    {
        ASSERT_EQ(actual.size(), expected.size()) << what;
        int worst = 0;
        size_t worstAt = 0;
        size_t beyondOne = 0;
        for (size_t i = 0; i < actual.size(); ++i) {
            const int d = std::abs(int(actual[i]) - int(expected[i]));
            beyondOne += d > 1 ? 1 : 0;
            if (d > worst) {
                worst = d;
                worstAt = i;
            }
        }
        EXPECT_LE(worst, MaxDifference) << what << ": byte " << worstAt << " (pixel " << worstAt / 4 << ", channel "
                                        << worstAt % 4 << ") is " << int(actual[worstAt]) << ", expected "
                                        << int(expected[worstAt]);
        EXPECT_LE(beyondOne * 100, actual.size()) << what << ": " << beyondOne << " bytes beyond one code";
    }

    // A comparison says little of a clipped or black picture: at least half of the colour samples
    // must lie strictly inside the range, and the mask blacks out the corners.
    static void expectAPicture(const std::vector<uint8_t>& bytes, const char* what)
    {
        size_t inside = 0;
        size_t colour = 0;
        for (size_t i = 0; i < bytes.size(); ++i) {
            if (i % 4 != 3) {
                ++colour;
                inside += bytes[i] > 0 && bytes[i] < 255 ? 1 : 0;
            }
        }
        EXPECT_GE(inside * 2, colour) << what << ": " << inside << " of " << colour << " inside the range";
        ASSERT_EQ(bytes.size(), size_t(SensorSize) * SensorSize * 4);
        for (size_t c = 0; c < 3; ++c) {
            EXPECT_EQ(bytes[c], 0) << what << ": the corner is not masked";
        }
        EXPECT_EQ(bytes[3], 255) << what;
    }

    static size_t differingBytes(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
    {
        size_t count = 0;
        for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
            count += std::abs(int(a[i]) - int(b[i])) > 2 ? 1 : 0;
        }
        return count;
    }

    static constexpr int MaxDifference = 2;

    static ClContextRecord* record;
    static RawToRgbWrapper* uncalibrated;
    static RawToRgbWrapper* calibrated;
    static QTemporaryDir* directory;
    static CalibrationDatabase* database;
    static int frameNumber;

    DimensionsFactory factory{SensorSize, SensorSize, 10};
    Dimensions input;
    Dimensions output;
    std::shared_ptr<FramePool> inputPool;
    std::shared_ptr<FramePool> outputPool;
    std::shared_ptr<SDITicketSection> sdi;
};

ClContextRecord* RawToRgbEndToEnd::record = nullptr;
RawToRgbWrapper* RawToRgbEndToEnd::uncalibrated = nullptr;
RawToRgbWrapper* RawToRgbEndToEnd::calibrated = nullptr;
QTemporaryDir* RawToRgbEndToEnd::directory = nullptr;
CalibrationDatabase* RawToRgbEndToEnd::database = nullptr;
int RawToRgbEndToEnd::frameNumber = 0;

TEST_F(RawToRgbEndToEnd, CalibratedCameraFrameEqualsTheHostChain)
{
    const Ticket probe = cameraTicket();
    ASSERT_FALSE(probe.deviceId.empty());
    writePackage(probe.deviceId);
    const ReferenceSettings settings = referenceSettings(database, probe);
    ASSERT_EQ(settings.deadPixels.deadPixelList.size(), DeadPixels.size()) << "the package's dead pixels";
    const std::vector<uint8_t> developed = develop(*calibrated, cameraTicket());
    expectCloseTo(developed, referenceDevelopment(rawFrame(), settings), "calibrated");
    expectAPicture(developed, "calibrated");
    // The calibration changes the picture: the same frame of an uncalibrated camera differs.
    const std::vector<uint8_t> neutral = develop(*uncalibrated, cameraTicket());
    EXPECT_GT(differingBytes(developed, neutral), developed.size() / 4);
}

// Without calibration every correction is neutral, the fixed-pattern one included (it once zeroed
// the picture).
TEST_F(RawToRgbEndToEnd, UncalibratedCameraGetsTheNeutralCorrections)
{
    const Ticket probe = cameraTicket();
    const std::vector<uint8_t> developed = develop(*uncalibrated, cameraTicket());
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
    const ReferenceSettings settings = referenceSettings(database, probe);
    const auto on = [](const char* instance, bool enabled) {
        return QVariantMap{{instance, QVariantMap{{"enabled", enabled}}}};
    };
    const std::vector<OverrideCase> cases = {
        // Chroma is subsampled only when it is also denoised: without the chroma noise filter the
        // chroma keeps its full resolution.
        {"chroma noise filter off", on("ChromaNoiseFilter", false),
         [](ReferenceSettings& s) { s.chromaDenoised = false; }},
        {"sharpening off", on("Sharpen", false), [](ReferenceSettings& s) { s.sharpen.amount = 0.0; }},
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
        expectCloseTo(develop(*calibrated, cameraTicket(), c.overrides), expected, c.what);
    }
    // The overrides were the frame's only: the next frame is developed as before.
    expectCloseTo(develop(*calibrated, cameraTicket()), plain, "next frame");
}

// The scaler gives the output frame's size: a quarter of the mosaic's area here.
TEST_F(RawToRgbEndToEnd, OutputTakesTheSizeTheScalerGives)
{
    const Ticket probe = cameraTicket();
    writePackage(probe.deviceId);
    ReferenceSettings settings = referenceSettings(database, probe);
    settings.scaler.outputWidth = SensorSize / 2;
    settings.scaler.outputHeight = SensorSize / 2;
    output.width = SensorSize / 2;
    output.height = SensorSize / 2;
    outputPool = FramePool::create("RawToRgbSmallOutput");
    outputPool->setDimensions(output);
    outputPool->setup(2, 0, true, false);
    const std::vector<uint8_t> developed = develop(*calibrated, cameraTicket());
    ASSERT_EQ(developed.size(), size_t(SensorSize / 2) * (SensorSize / 2) * 4);
    expectCloseTo(developed, referenceDevelopment(rawFrame(), settings), "half size");
}

TEST_F(RawToRgbEndToEnd, HistoryFrameGivesNoOutput)
{
    Ticket ticket = cameraTicket();
    ticket.isHistoryFrame = true;
    EXPECT_TRUE(develop(*calibrated, ticket).empty());
    // The next frame of the clip is developed.
    Ticket next = cameraTicket();
    next.clipName = ticket.clipName;
    EXPECT_EQ(develop(*calibrated, next).size(), size_t(SensorSize) * SensorSize * 4);
}

} // namespace
