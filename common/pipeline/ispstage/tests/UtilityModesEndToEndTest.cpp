// The four utility modes through the ISP wrapper on the machine's OpenCL device, with real frame
// pools, against the algorithms' double-precision references.

#include "EndToEndTestSupport.h"
#include "IspWrapper.h"
#include "SolidColorTicketSection.h"

#include "ClContextRecord.h"
#include "Dimensions.h"
#include "DimensionsFactory.h"
#include "OpenClTestSupport.h"
#include "ReadableFrame.h"
#include "Ticket.h"
#include "WritableFrame.h"

#include "ReferenceDataConversion.h"
#include "ReferenceDepthToYCbCr.h"
#include "ReferenceImage.h"
#include "ReferencePixel.h"
#include "ReferenceRgbToYCbCr.h"
#include "ReferenceSolidColor.h"
#include "ReferenceSubsample.h"

#include <CL/cl.h>
#include <QVariantMap>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ref = IxaIspReference;
using EndToEndTest::Road;

namespace {

constexpr int Width = 16;
constexpr int Height = 8;

using Bytes = std::vector<uint8_t>;

// What one frame through a pipe came to.
struct Outcome
{
    bool delivered = false; // the output frame holds the pipe's result
    Bytes bytes;
    std::string error;
};

template <class T>
Bytes bytesOf(const std::vector<T>& samples)
{
    Bytes bytes(samples.size() * sizeof(T));
    std::memcpy(bytes.data(), samples.data(), bytes.size());
    return bytes;
}

template <class T>
std::vector<T> samplesOf(const Bytes& bytes)
{
    std::vector<T> samples(bytes.size() / sizeof(T));
    std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(T));
    return samples;
}

// The largest error a value in 0..1 picks up on its way through a half-float image, in units of
// the output's largest code: half the spacing of half floats at the value, and the output's own
// rounding.
double halfStepCodes(double value, double maxCode)
{
    const double spacing = value > 0.0 ? std::ldexp(1.0, int(std::floor(std::log2(value))) - 10) : std::ldexp(1.0, -24);
    return spacing * 0.5 * maxCode + 1.0;
}

class UtilityModesEndToEnd : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        record = sharedRecord();
        if (record == nullptr) {
            return;
        }
        wrapper = IspWrapper::create();
        if (!wrapper) {
            return;
        }
        for (const char* mode : {"SolidColor", "Yuv420Subsample", "DepthToYCbCr", "DataConversion"}) {
            pipes[mode] = wrapper->createPipe(mode);
        }
    }

    static void TearDownTestSuite()
    {
        wrapper.reset();
        pipes.clear();
    }

    void SetUp() override
    {
        if (record == nullptr) {
            GTEST_SKIP() << "no OpenCL device on this machine";
        }
        ASSERT_TRUE(wrapper) << "the wrapper could not be set up";
        for (const auto& entry : pipes) {
            ASSERT_GE(entry.second, 0) << entry.first;
        }
    }

    static Road road(const Dimensions& input, const Dimensions& output)
    {
        return Road::make(input, output, 2, "UtilityInput", "UtilityOutput");
    }

    // A ticket of its own clip, so that no temporal history carries over between frames.
    static Ticket ticket()
    {
        Ticket t;
        t.sourceId = 0;
        t.inputKind = InputKind::MovPreview;
        t.frameNumber = ++frameNumber;
        t.clipName = "utility" + std::to_string(frameNumber);
        return t;
    }

    // Runs one frame of these bytes through the mode's pipe.
    static Outcome develop(const std::string& mode, Road& r, const Bytes& input, const Ticket& t,
                           const QVariantMap& overrides = {})
    {
        Outcome outcome;
        const std::shared_ptr<ReadableFrame> ready =
            EndToEndTest::submitInput(*record, *r.inputPool, t, input.data(), input.size());
        if (!ready) {
            return outcome;
        }
        std::shared_ptr<WritableFrame> out = r.outputPool->getFreeFrame(t.frameNumber);
        EXPECT_TRUE(out) << "no output frame";
        if (!out) {
            ready->readDone();
            return outcome;
        }
        out->ticket() = t;
        // A developed frame takes over the memory of the pipe's result; a history frame that the
        // pipe dropped keeps its own (its ticket says history either way).
        const cl_mem before = out->deviceMemory();
        wrapper->process(ready, r.input, out, r.output, pipes.at(mode), overrides);
        std::shared_ptr<ReadableFrame> result = r.outputPool->getReadyFrame();
        EXPECT_TRUE(result) << "the output frame did not come back";
        if (!result) {
            return outcome;
        }
        outcome.error = result->ticket().errorText;
        if (outcome.error.empty() && (!result->ticket().isHistoryFrame || result->deviceMemory() != before)) {
            outcome.delivered = true;
            outcome.bytes = IspStageTest::readBack(*record, *result);
        }
        result->readDone();
        return outcome;
    }

    static ClContextRecord* record;
    static std::shared_ptr<IspWrapper> wrapper;
    static std::map<std::string, int> pipes;
    static int frameNumber;

    DimensionsFactory factory{Width, Height, 8};
};

ClContextRecord* UtilityModesEndToEnd::record = nullptr;
std::shared_ptr<IspWrapper> UtilityModesEndToEnd::wrapper;
std::map<std::string, int> UtilityModesEndToEnd::pipes;
int UtilityModesEndToEnd::frameNumber = 0;

constexpr int UIntSamples = 2;
constexpr int FloatSamples = 3;
constexpr int FullSize = 1;

// Samples of a frame of one channel, by sample kind.
struct OneChannelForm
{
    const char* name;
    int sampleKind;
    int bitDepth;
};

// Values in 0..1 spread over the frame, none on a half-float rounding tie.
std::vector<double> unitValues(size_t count)
{
    std::vector<double> values(count);
    for (size_t i = 0; i < count; ++i) {
        values[i] = (double(i) * 37.0 + 3.0) / (double(count) * 37.0 + 11.0);
    }
    return values;
}

TEST_F(UtilityModesEndToEnd, DataConversionTakesAOneChannelImageFrameToABufferFrame)
{
    for (const OneChannelForm& form :
         {OneChannelForm{"16-bit", UIntSamples, 16}, OneChannelForm{"float", FloatSamples, 32}}) {
        SCOPED_TRACE(form.name);
        Road r = road(factory.get(9, FullSize, form.sampleKind, form.bitDepth),
                      factory.get(10, FullSize, form.sampleKind, form.bitDepth));
        ASSERT_TRUE(r.input.image && !r.output.image);
        const std::vector<double> values = unitValues(size_t(Width) * Height);
        ref::Image image(Width, Height, 1);
        Bytes input;
        if (form.sampleKind == UIntSamples) {
            std::vector<uint16_t> samples(values.size());
            for (size_t i = 0; i < values.size(); ++i) {
                samples[i] = uint16_t(std::lround(values[i] * 65535.0));
                image.values[i] = samples[i] / 65535.0;
            }
            input = bytesOf(samples);
        } else {
            input = bytesOf(std::vector<float>(values.begin(), values.end()));
            image.values = values;
        }
        const Outcome outcome = develop("DataConversion", r, input, ticket());
        ASSERT_TRUE(outcome.delivered) << outcome.error;
        if (form.sampleKind == UIntSamples) {
            ref::DataConversionSettings out;
            out.outputBitDepth = 16;
            const std::vector<uint64_t> expected = ref::dataConversionFromImage(image, 1, false, out, 16);
            const std::vector<uint16_t> got = samplesOf<uint16_t>(outcome.bytes);
            ASSERT_EQ(got.size(), expected.size());
            for (size_t i = 0; i < got.size(); ++i) {
                ASSERT_LE(std::abs(double(got[i]) - double(expected[i])), halfStepCodes(image.values[i], 65535.0))
                    << "sample " << i << " is " << got[i] << ", expected " << expected[i];
            }
        } else {
            const std::vector<float> got = samplesOf<float>(outcome.bytes);
            ASSERT_EQ(got.size(), values.size());
            for (size_t i = 0; i < got.size(); ++i) {
                ASSERT_LE(std::abs(double(got[i]) - values[i]), halfStepCodes(values[i], 1.0) - 1.0)
                    << "sample " << i << " is " << got[i] << ", expected " << values[i];
            }
        }
    }
}

// Depth frames: a float image of depths, delivered as planar 8-bit YUV.
TEST_F(UtilityModesEndToEnd, DepthPassesThroughByDefaultAndIsEncodedWhenTheFrameEnablesIt)
{
    Road r = road(factory.get(9, FullSize, FloatSamples, 32), factory.get(6, FullSize, UIntSamples, 8));
    ASSERT_EQ(r.output.layout, Dimensions::PlanarYUV);
    struct Case
    {
        const char* name;
        bool encode;
        double nearest;
        double farthest;
    };
    // Unit values pass through as they are; centimetres from inside the near plane to beyond the
    // far plane are encoded.
    for (const Case& c : {Case{"default", false, 0.0, 1.0}, Case{"enabled", true, 30.0, 30000.0}}) {
        SCOPED_TRACE(c.name);
        ref::Image depth(Width, Height, 4, 0.0);
        std::vector<float> samples(size_t(Width) * Height);
        const std::vector<double> spread = unitValues(samples.size());
        for (size_t i = 0; i < samples.size(); ++i) {
            // Logarithmic steps, so that every part of the encoding's range is met.
            const double d = c.encode ? c.nearest * std::pow(c.farthest / c.nearest, spread[i]) : spread[i];
            samples[i] = float(d);
            depth.values[4 * i] = d;
            depth.values[4 * i + 3] = 1.0;
        }
        ref::DepthToYCbCrSettings settings;
        settings.enabled = c.encode;
        ref::DataConversionSettings out;
        out.outputBitDepth = 8;
        const std::vector<uint64_t> expected =
            ref::dataConversionFromImage(ref::depthToYCbCr(depth, settings), 3, true, out, 8);
        const QVariantMap overrides =
            c.encode ? QVariantMap{{"DepthToYCbCr", QVariantMap{{"enabled", true}}}} : QVariantMap{};
        const Outcome outcome = develop("DepthToYCbCr", r, bytesOf(samples), ticket(), overrides);
        ASSERT_TRUE(outcome.delivered) << outcome.error;
        ASSERT_EQ(outcome.bytes.size(), expected.size());
        const size_t plane = samples.size();
        for (size_t i = 0; i < expected.size(); ++i) {
            // The depth went through a half-float image; the luma of an encoded depth follows its
            // logarithm, which moves it far less.
            const double value = c.encode ? 0.5 : samples[i % plane];
            ASSERT_LE(std::abs(double(outcome.bytes[i]) - double(expected[i])), halfStepCodes(value, 255.0))
                << "plane " << i / plane << ", pixel " << i % plane << " is " << int(outcome.bytes[i]) << ", expected "
                << expected[i];
        }
        if (c.encode) {
            // The encoding spans the limited range, and the chroma sits in its middle.
            EXPECT_EQ(*std::min_element(outcome.bytes.begin(), outcome.bytes.begin() + plane), 16);
            EXPECT_EQ(*std::max_element(outcome.bytes.begin(), outcome.bytes.begin() + plane), 235);
            EXPECT_EQ(outcome.bytes[plane], 128);
        }
    }
}

TEST_F(UtilityModesEndToEnd, SolidColourIsRgbByDefaultAndYCbCrWhenTheFrameEnablesIt)
{
    // The mode's input is the tiny planar frame; the colour fills the packed RGB output.
    Road r = road(factory.get(1, 8), factory.get(4, FullSize, UIntSamples, 8));
    ASSERT_EQ(r.input.width, 2);
    const Bytes input(size_t(r.input.width) * r.input.height * 3, 99);
    struct Case
    {
        const char* name;
        std::array<float, 3> colour;
        bool ycbcr;
    };
    for (const Case& c : {Case{"rgb", {0.25f, 0.5f, 0.75f}, false}, Case{"ycbcr", {0.25f, 0.5f, 0.75f}, true},
                          Case{"saturated ycbcr", {1.0f, 0.0f, 0.0f}, true}}) {
        SCOPED_TRACE(c.name);
        Ticket t = ticket();
        auto section = std::make_shared<SolidColorTicketSection>();
        section->red = c.colour[0];
        section->green = c.colour[1];
        section->blue = c.colour[2];
        t.addSection(section);
        ref::SolidColorSettings fill;
        fill.red = c.colour[0];
        fill.green = c.colour[1];
        fill.blue = c.colour[2];
        fill.outputWidth = Width;
        fill.outputHeight = Height;
        ref::RgbToYCbCrSettings toYCbCr;
        toYCbCr.enabled = c.ycbcr;
        ref::DataConversionSettings out;
        out.outputBitDepth = 8;
        const std::vector<uint64_t> expected = ref::dataConversionFromImage(
            ref::rgbToYCbCr(ref::solidColor(uint32_t(r.input.width), uint32_t(r.input.height), fill), toYCbCr), 3,
            false, out, 8);
        const QVariantMap overrides =
            c.ycbcr ? QVariantMap{{"RgbToYCbCr", QVariantMap{{"enabled", true}}}} : QVariantMap{};
        const Outcome outcome = develop("SolidColor", r, input, t, overrides);
        ASSERT_TRUE(outcome.delivered) << outcome.error;
        ASSERT_EQ(outcome.bytes.size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            ASSERT_LE(std::abs(int(outcome.bytes[i]) - int(expected[i])), 1)
                << "byte " << i << " is " << int(outcome.bytes[i]) << ", expected " << expected[i];
        }
    }
}

TEST_F(UtilityModesEndToEnd, Yuv420AveragesEachChromaBlockRoundingHalvesUpAndKeepsTheLuma)
{
    Road r = road(factory.get(6, FullSize, UIntSamples, 8), factory.get(7, FullSize, UIntSamples, 8));
    ASSERT_EQ(r.input.layout, Dimensions::PlanarYUV);
    ASSERT_EQ(r.output.layout, Dimensions::PlanarYUV420);
    const size_t plane = size_t(Width) * Height;
    Bytes yuv(plane * 3);
    for (size_t i = 0; i < plane; ++i) {
        yuv[i] = uint8_t(i * 7 + 1);
    }
    // Chroma blocks whose sums leave every remainder by 4: means ending in .0, .25, .5 (rounded
    // up) and .75, and the extremes.
    for (int y = 0; y < Height; ++y) {
        for (int x = 0; x < Width; ++x) {
            const size_t i = size_t(y) * Width + x;
            const int block = (y / 2) * (Width / 2) + x / 2;
            const int corner = (y % 2) * 2 + x % 2;
            yuv[plane + i] = uint8_t(block % 3 == 0 ? 255 : 40 + block * 5 + (corner < block % 4 ? 1 : 0));
            yuv[2 * plane + i] = uint8_t(block % 5 == 0 ? 0 : 200 - block * 3 + (corner == 0 ? block % 4 : 0));
        }
    }
    const ref::Yuv420 expected = ref::subsample420(yuv, Width, Height);
    const Outcome outcome = develop("Yuv420Subsample", r, yuv, ticket());
    ASSERT_TRUE(outcome.delivered) << outcome.error;
    ASSERT_EQ(outcome.bytes.size(), yuv.size());
    const size_t quarter = plane / 4;
    EXPECT_EQ(Bytes(outcome.bytes.begin(), outcome.bytes.begin() + plane), expected.y);
    EXPECT_EQ(Bytes(outcome.bytes.begin() + plane, outcome.bytes.begin() + plane + quarter), expected.u);
    EXPECT_EQ(Bytes(outcome.bytes.begin() + 2 * plane, outcome.bytes.begin() + 2 * plane + quarter), expected.v);
    // The case is worth its name only if some block rounds a half up.
    bool halfUp = false;
    for (size_t b = 0; b < quarter; ++b) {
        const size_t x = 2 * (b % (Width / 2));
        const size_t y = 2 * (b / (Width / 2));
        const int sum = yuv[plane + y * Width + x] + yuv[plane + y * Width + x + 1] + yuv[plane + (y + 1) * Width + x] +
                        yuv[plane + (y + 1) * Width + x + 1];
        halfUp = halfUp || sum % 4 == 2;
    }
    EXPECT_TRUE(halfUp);
}

// The data conversion mode has no image conversion at its end: an image output frame would get
// the working image, of another format than its own, and is refused on its ticket instead.
TEST_F(UtilityModesEndToEnd, DataConversionToAnImageFrameOfAnotherFormatFailsOnItsTicket)
{
    Road r = road(factory.get(9, FullSize, UIntSamples, 16), factory.get(9, FullSize, UIntSamples, 16));
    const Outcome outcome = develop("DataConversion", r, Bytes(size_t(Width) * Height * 2, 5), ticket());
    EXPECT_FALSE(outcome.delivered);
    EXPECT_EQ(outcome.error.rfind("Mismatch between image formats", 0), 0u) << outcome.error;
}

// The gated modes drop history frames; the two modes without a gate develop them.
TEST_F(UtilityModesEndToEnd, HistoryFrameGivesNoOutputFromTheGatedModesOnly)
{
    struct Case
    {
        const char* mode;
        Dimensions input;
        Dimensions output;
        bool gated;
    };
    const Case cases[] = {
        {"SolidColor", factory.get(1, 8), factory.get(4, FullSize, UIntSamples, 8), true},
        {"Yuv420Subsample", factory.get(6, FullSize, UIntSamples, 8), factory.get(7, FullSize, UIntSamples, 8), true},
        {"DepthToYCbCr", factory.get(9, FullSize, FloatSamples, 32), factory.get(6, FullSize, UIntSamples, 8), false},
        {"DataConversion", factory.get(9, FullSize, UIntSamples, 16), factory.get(10, FullSize, UIntSamples, 16),
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        Road r = road(c.input, c.output);
        const Bytes input(size_t(c.input.width) * c.input.height * c.input.channels * c.input.containerBits / 8, 0);
        Ticket history = ticket();
        history.isHistoryFrame = true;
        const Outcome outcome = develop(c.mode, r, input, history);
        EXPECT_TRUE(outcome.error.empty()) << outcome.error;
        EXPECT_EQ(outcome.delivered, !c.gated);
        // The next frame of the clip is developed again.
        Ticket next = ticket();
        next.clipName = history.clipName;
        EXPECT_TRUE(develop(c.mode, r, input, next).delivered);
    }
}

// One channel of 10 bits in a 32-bit word is packed RGB, which this device cannot hold as an
// image: the frame exists, but the library refuses it, on the way in and on the way out.
TEST_F(UtilityModesEndToEnd, PackedTenBitImageFrameFailsOnItsTicketWhereTheDeviceLacksTheFormat)
{
    Dimensions packed = factory.get(9, FullSize, UIntSamples, 16);
    packed.containerBits = 32;
    packed.bitDepth = 10;
    bool deviceHasIt = false;
    {
        cl_uint count = 0;
        ASSERT_EQ(
            clGetSupportedImageFormats(record->context, CL_MEM_READ_WRITE, CL_MEM_OBJECT_IMAGE2D, 0, nullptr, &count),
            CL_SUCCESS);
        std::vector<cl_image_format> formats(count);
        ASSERT_EQ(clGetSupportedImageFormats(record->context, CL_MEM_READ_WRITE, CL_MEM_OBJECT_IMAGE2D, count,
                                             formats.data(), nullptr),
                  CL_SUCCESS);
        for (const cl_image_format& f : formats) {
            deviceHasIt =
                deviceHasIt || (f.image_channel_order == CL_RGB && f.image_channel_data_type == CL_UNORM_INT_101010);
        }
    }
    if (deviceHasIt) {
        GTEST_SKIP() << "this device holds packed 10-bit RGB images";
    }
    struct Case
    {
        const char* name;
        const char* mode;
        Dimensions input;
        Dimensions output;
    };
    const Case cases[] = {
        {"as input", "DataConversion", packed, factory.get(10, FullSize, UIntSamples, 16)},
        {"as output", "SolidColor", factory.get(1, 8), packed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Road r = road(c.input, c.output);
        const Bytes input(size_t(c.input.width) * c.input.height * c.input.channels * c.input.containerBits / 8, 3);
        const Outcome failed = develop(c.mode, r, input, ticket());
        EXPECT_FALSE(failed.delivered);
        EXPECT_EQ(failed.error, "Error: Unsupported OpenCL image format");
    }
    // The pipes go on with frames they can hold.
    Road fine = road(factory.get(9, FullSize, UIntSamples, 16), factory.get(10, FullSize, UIntSamples, 16));
    const Outcome next = develop("DataConversion", fine, Bytes(size_t(Width) * Height * 2, 0), ticket());
    EXPECT_TRUE(next.delivered) << next.error;
}

} // namespace
