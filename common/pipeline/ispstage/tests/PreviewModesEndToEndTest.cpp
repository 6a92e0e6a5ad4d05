// Raw camera frames through the ISP wrapper in each preview mode, on the machine's OpenCL device,
// against a host reference of the same chain made from the algorithms' double-precision references.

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

#include <CL/cl.h>
#include <QTemporaryDir>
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

namespace {

constexpr int Width = 32; // the half-size frame of a 64 x 32 sensor
constexpr int Height = 16;
constexpr int OutWidth = 16;
constexpr int OutHeight = 8;
constexpr int Planes = 3;
constexpr int CodingMode = 6;
constexpr int BlackSample = 64 * 256;
constexpr int WhiteOffset = 23;
constexpr int Kelvin = 5000;
constexpr uint32_t SensorId = 0x0000A0A0;
constexpr float LensCentreX = 1100.0f;

// Dead pixels in the planes, and the words the package lists them by: row ^ 1 times 2048 plus
// column, in the sensor's full-resolution mosaic, whose 2048 columns are 64 of ours.
const std::vector<std::pair<int, int>> DeadPixels = {{10, 8}, {20, 5}};

int deadPixelWord(const std::pair<int, int>& at)
{
    const int column = at.first * 64;
    const int row = at.second * 64;
    return (row ^ 1) * 2048 + column;
}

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
        for (const auto& at : DeadPixels) {
            samples[size_t(p) * Width * Height + size_t(at.second) * Width + at.first] = 1023;
        }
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

ref::Image floatsImage(const float* values, uint32_t width, uint32_t height, uint32_t channels)
{
    return ref::Image::fromFloats(width, height, channels,
                                  std::vector<float>(values, values + size_t(width) * height * channels));
}

ReferenceSettings referenceSettings(CalibrationDatabase* database, const Ticket& ticket, bool hasMetadata)
{
    ReferenceSettings s;
    // Dead pixels: the store's list, on all three planes of a three-channel Bayer frame.
    s.deadPixels.bloomFilter = true;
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
    if (database != nullptr && hasMetadata) {
        const auto table = database->getData(ticket, CalibrationKey::InverseEncodingMapping, CodingMode, 10, 0);
        if (table) {
            std::vector<float> unit(static_cast<const float*>(table->hostData()),
                                    static_cast<const float*>(table->hostData()) + 1024);
            for (float& v : unit) {
                v /= 1023.0f;
            }
            s.mapping.lookup = ref::Image::fromFloats(1024, 1, 1, unit);
        }
    }
    // Levels: coding mode 6 takes the average black sample / 256 and 1023 - white offset.
    s.levels.referenceMax = 1023.0;
    s.levels.blackLevel = hasMetadata ? BlackSample / 256.0 : 0.0;
    s.levels.whiteLevel = hasMetadata ? 1023.0 - WhiteOffset : 1023.0;
    s.levels.spatialBlackLevelMap = ref::Image(1, 1, 4, 0.0);
    if (database != nullptr && hasMetadata) {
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
    // Lens shading: the solver's colour-shading map at the scene temperature, the radial model when
    // it fails, unit gains without metadata; shifted towards the lens centre.
    s.gainMap.rgbInput = true;
    const float cx = database != nullptr ? LensCentreX : 1024.0f;
    const float cy = 1024.0f;
    SpectralConfig config;
    config.deviceId = ticket.deviceId;
    SpectralSolver* solver = SpectralCalibration::instance(config, database)->solver();
    std::vector<float> cells(64 * 64 * 4, 1.0f);
    if (hasMetadata) {
        cells = GainMapAdapter::radialMap(cx, cy, 2048);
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
    }
    s.gainMap.map = floatsImage(cells.data(), 64, 64, 4);
    // Colour: at the scene temperature the solver's matrix and gains, else the calibration's CCM;
    // the device matrix times the white point, brightness and scale.
    if (hasMetadata) {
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
        Matrix3 s2s;
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                double sum = 0.0;
                for (int n = 0; n < 3; ++n) {
                    sum += double(device.at(i, n)) * whitePoint.at(n, j);
                }
                s2s.m[3 * i + j] = float(sum * brightness * scale);
            }
        }
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                s.colorMatrix.matrix[i][j] = m.at(i, j);
                s.colorMatrix.s2sMatrix[i][j] = s2s.at(i, j);
            }
        }
        s.colorMatrix.wbGainR = w.at(0, 0);
        s.colorMatrix.wbGainG = w.at(1, 1);
        s.colorMatrix.wbGainB = w.at(2, 2);
    }
    // BT.709 tone curve, full range, neutral levels.
    std::vector<float> curve(3 * 1024);
    GammaCache::fillGamma(curve.data(), 1024, 2, 0, GammaCache::Levels{1, 1, 1, 0, 0, 0, 0, 0, 0});
    s.gamma.lookup = ref::Image::fromFloats(1024, 3, 1, curve);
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

// A wrapper on the library's default factory and built-in source, with the three preview pipes,
// made once per calibration state (the adapter takes the store that is published when it is made).
struct PreviewWrapper
{
    std::shared_ptr<IspWrapper> wrapper;
    std::array<int, 3> pipes{{-1, -1, -1}};

    void make()
    {
        wrapper = IspWrapper::create();
        if (!wrapper) {
            return;
        }
        for (Mode mode : {Mode::LowRes, Mode::LowResHq, Mode::Remote}) {
            pipes[size_t(mode)] = wrapper->createPipe(modeName(mode));
        }
    }
};

class PreviewModesEndToEnd : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        record = sharedRecord();
        if (record == nullptr) {
            return;
        }
        uncalibrated = new PreviewWrapper();
        uncalibrated->make();
        directory = new QTemporaryDir();
        database = new CalibrationDatabase(directory->path().toLocal8Bit().toStdString());
        ProcessCalibrationDatabase::publish(database);
        calibrated = new PreviewWrapper();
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
        for (PreviewWrapper* w : {uncalibrated, calibrated}) {
            for (int id : w->pipes) {
                ASSERT_GE(id, 0);
            }
        }
        input = factory.get(3, 1, 0, 10);
        ASSERT_EQ(input.width, Width);
        ASSERT_EQ(input.channels, Planes);
        output.width = OutWidth;
        output.height = OutHeight;
        output.channels = 4;
        output.layout = Dimensions::Packed;
        output.sampleType = Dimensions::UInt;
        output.image = 0;
        output.containerBits = 8;
        output.bitDepth = 8;
        inputPool = FramePool::create("PreviewInput");
        inputPool->setDimensions(input);
        inputPool->setup(2, 0, true, false);
        outputPool = FramePool::create("PreviewOutput");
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

    // A camera ticket of the live kind; with metadata when asked.
    Ticket cameraTicket(bool withMetadata)
    {
        Ticket ticket;
        ticket.sourceId = 0;
        ticket.inputKind = InputKind::MovPreview;
        ticket.frameNumber = ++frameNumber;
        // Each case its own clip, so that no temporal history carries over between cases.
        ticket.clipName = "clip" + std::to_string(frameNumber);
        ticket.deviceId = "NOCAMERA";
        if (withMetadata) {
            QString error;
            ticket.addSection(sdi);
            const auto metadata = sdi->parseMetadata(ticket, error);
            EXPECT_TRUE(metadata) << error.toStdString();
            ticket.addSection(metadata);
        }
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
    std::vector<uint8_t> develop(PreviewWrapper& w, Mode mode, const Ticket& ticket, const QVariantMap& overrides = {})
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
        const bool processed = w.wrapper->process(ready, input, out, output, w.pipes[size_t(mode)], overrides);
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

    static void expectWithinOneCode(const std::vector<uint8_t>& actual, const std::vector<uint8_t>& expected,
                                    const char* what)
    {
        ASSERT_EQ(actual.size(), expected.size()) << what;
        int worst = 0;
        size_t worstAt = 0;
        for (size_t i = 0; i < actual.size(); ++i) {
            const int d = std::abs(int(actual[i]) - int(expected[i]));
            if (d > worst) {
                worst = d;
                worstAt = i;
            }
        }
        EXPECT_LE(worst, 1) << what << ": byte " << worstAt << " (pixel " << worstAt / 4 << ", channel " << worstAt % 4
                            << ") is " << int(actual[worstAt]) << ", expected " << int(expected[worstAt]);
    }

    // A comparison within one code says little of a clipped picture: at least half of the colour
    // samples must lie strictly inside the range (the solver's strong matrix clips some of them).
    static void expectMostlyUnclipped(const std::vector<uint8_t>& bytes, const char* what)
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
    }

    static size_t differingBytes(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
    {
        size_t count = 0;
        for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
            count += std::abs(int(a[i]) - int(b[i])) > 2 ? 1 : 0;
        }
        return count;
    }

    static ClContextRecord* record;
    static PreviewWrapper* uncalibrated;
    static PreviewWrapper* calibrated;
    static QTemporaryDir* directory;
    static CalibrationDatabase* database;

    DimensionsFactory factory{64, 32, 10};
    Dimensions input;
    Dimensions output;
    std::shared_ptr<FramePool> inputPool;
    std::shared_ptr<FramePool> outputPool;
    std::shared_ptr<SDITicketSection> sdi;
    static int frameNumber;
};

ClContextRecord* PreviewModesEndToEnd::record = nullptr;
PreviewWrapper* PreviewModesEndToEnd::uncalibrated = nullptr;
PreviewWrapper* PreviewModesEndToEnd::calibrated = nullptr;
QTemporaryDir* PreviewModesEndToEnd::directory = nullptr;
CalibrationDatabase* PreviewModesEndToEnd::database = nullptr;
int PreviewModesEndToEnd::frameNumber = 0;

TEST_F(PreviewModesEndToEnd, CalibratedCameraFrameEqualsTheHostChainInEveryMode)
{
    const Ticket probe = cameraTicket(true);
    ASSERT_FALSE(probe.deviceId.empty());
    writePackage(probe.deviceId);
    const ReferenceSettings settings = referenceSettings(database, probe, true);
    ASSERT_EQ(settings.deadPixels.deadPixelList.size(), DeadPixels.size()) << "the package's dead pixels";
    for (Mode mode : {Mode::LowRes, Mode::LowResHq, Mode::Remote}) {
        SCOPED_TRACE(modeName(mode));
        const std::vector<uint8_t> developed = develop(*calibrated, mode, cameraTicket(true));
        expectWithinOneCode(developed, referencePreview(rawFrame(), settings, mode, false), modeName(mode));
        expectMostlyUnclipped(developed, modeName(mode));
        // The calibration changes the picture: the same frame of an uncalibrated camera differs.
        const std::vector<uint8_t> neutral = develop(*uncalibrated, mode, cameraTicket(true));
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
            const std::vector<uint8_t> developed = develop(*uncalibrated, mode, cameraTicket(withMetadata));
            expectWithinOneCode(developed, referencePreview(rawFrame(), settings, mode, false), modeName(mode));
            expectMostlyUnclipped(developed, modeName(mode));
        }
    }
}

TEST_F(PreviewModesEndToEnd, YCbCrWhenTheFrameSwitchesItOn)
{
    const Ticket probe = cameraTicket(true);
    writePackage(probe.deviceId);
    const ReferenceSettings settings = referenceSettings(database, probe, true);
    const QVariantMap overrides{{"RgbToYCbCr", QVariantMap{{"enabled", true}}}};
    for (Mode mode : {Mode::LowRes, Mode::LowResHq}) {
        SCOPED_TRACE(modeName(mode));
        const std::vector<uint8_t> developed = develop(*calibrated, mode, cameraTicket(true), overrides);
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
    ReferenceSettings settings = referenceSettings(database, probe, true);
    const QVariantMap overrides{{"Gamma", QVariantMap{{"enabled", false}}}};
    const std::vector<uint8_t> developed = develop(*calibrated, Mode::LowRes, cameraTicket(true), overrides);
    const std::vector<uint8_t> encoded = referencePreview(rawFrame(), settings, Mode::LowRes, false);
    settings.gamma.enabled = false;
    expectWithinOneCode(developed, referencePreview(rawFrame(), settings, Mode::LowRes, false), "gamma off");
    EXPECT_GT(differingBytes(developed, encoded), developed.size() / 4);
    // The next frame has its tone curve again.
    expectWithinOneCode(develop(*calibrated, Mode::LowRes, cameraTicket(true)), encoded, "gamma on again");
}

TEST_F(PreviewModesEndToEnd, HistoryFrameGivesNoOutput)
{
    for (Mode mode : {Mode::LowRes, Mode::Remote}) {
        SCOPED_TRACE(modeName(mode));
        Ticket ticket = cameraTicket(true);
        ticket.isHistoryFrame = true;
        EXPECT_TRUE(develop(*calibrated, mode, ticket).empty());
    }
}

} // namespace
