/*
 * The tests push frames through the format conversion algorithms on an OpenCL device and compare
 * what they read back with reference implementations or with numbers worked out in the test. Input
 * samples come from seeded generators, are uploaded as a buffer or an image, and go through a pipe
 * of the shared suite with settings filed under the algorithm's instance name. The returned ticket
 * carries the output image, whose format is checked in many of the tests before its samples are
 * read back. Calls expected to throw go to a fresh algorithm instance instead, because the suite's
 * pipes are shared between tests.
 */
#include "RawAlgorithmSuite.h"
#include "ReferenceDataConversion.h"
#include "ReferenceImageDataConversion.h"
#include "ReferenceLevels.h"

#include "Algorithm_ImageDataConversion.h"
#include "Exception.h"
#include "FailsWith.h"
#include "Format.h"
#include "HostAlgorithms.h"
#include "Image.h"
#include "ImageContext_OpenCl.h"
#include "ImageSettings.h"
#include "InputContainerImpl.h"
#include "SettingsPool.h"
#include "Ticket.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

using namespace IxaIsp;
using namespace IxaIspTest;
using IxaIspReference::DataConversionSettings;
using IxaIspReference::randomImage;
using RefImage = IxaIspReference::Image;

namespace {

// Kept as an int because the settings that carry it are ints; comparisons with an image's flags
// cast it back to unsigned.
constexpr int BufferFlag = static_cast<int>(ImageContext_OpenCl::BufferFlag);

// Gives each test the shared suite; tests may not leave its pipes in a state that would upset the
// next one.
class DataConversionTest : public ::testing::Test
{
protected:
    // The OpenCL requirement comes first, as the suite is of no use without a platform. A fatal
    // failure here keeps the test body from running, so the bodies use the pointer unchecked.
    void SetUp() override
    {
        IXAISP_REQUIRE_OPENCL();
        suite = rawSuite();
        ASSERT_NE(suite, nullptr);
    }

    // Borrowed from rawSuite(); the fixture does not delete it.
    RawAlgorithmSuite* suite = nullptr;
};

// Draws whole numbers from 0 to top, both included, and keeps them as doubles, which hold any
// 32-bit integer exactly. The count must be at least 2, because the first two samples are
// overwritten with the range ends. The same seed repeats the same samples.
std::vector<double> randomSamples(size_t count, uint32_t top, uint32_t seed)
{
    std::mt19937 generator(seed);
    std::uniform_int_distribution<uint32_t> spread(0, top);
    std::vector<double> samples(count);
    for (double& sample : samples) {
        sample = spread(generator);
    }
    // The range ends are always among them.
    samples[0] = 0;
    samples[1] = top;
    return samples;
}

// Converts value by value through the vector's range constructor. A conversion to an integer type
// drops the fraction, and the value must fit the type, so callers pick a T wide enough for the top
// they drew with.
template <class T>
std::vector<T> cast(const std::vector<double>& values)
{
    return std::vector<T>(values.begin(), values.end());
}

// Rounded to the nearest integer, either neighbour where the exact value is within float
// rounding of one half.
void expectRounded(uint32_t actual, double exact, const std::string& what)
{
    // The width of the doubtful zone grows with the value: for exact results up to 2000 it is
    // 0.001, and near 65535 it is about 0.033, since a float's absolute error grows with its size.
    const double fraction = exact - std::floor(exact);
    if (std::fabs(fraction - 0.5) < std::max(1e-3, exact * 5e-7)) {
        // For an exact 100.5 both 100 and 101 pass.
        EXPECT_TRUE(actual == std::floor(exact) || actual == std::ceil(exact)) << what << ": " << actual;
    } else {
        EXPECT_EQ(actual, std::round(exact)) << what << ", exactly " << exact;
    }
}

// One buffer layout to convert. An inputBitDepth of 0 means the samples fill their container, and
// top is the largest sample drawn, so 10 bits in 16 go with 1023. Float cases draw from a range of
// their own and do not use top.
struct ToImageCase
{
    const char* what;
    uint32_t dataType;
    bool planar;
    int inputBitDepth;
    uint32_t top;
    bool floatInput;
};

// Takes buffers of several layouts to RGBA32_FLOAT images and holds every value against the
// reference. The small, odd and unequal sides, 13 by 7, make swapped dimensions or a wrong row
// step show up as wrong values.
TEST_F(DataConversionTest, BuffersBecomeNormalisedImages)
{
    const std::vector<ToImageCase> cases = {
        {"16-bit RGB divided by 65535", DataType::RGB16_UNSIGNED, false, 0, 65535, false},
        {"10 bits in a 16-bit container divided by 1023", DataType::RGB16_UNSIGNED, false, 10, 1023, false},
        {"16-bit planar RGB", DataType::RGB16_UNSIGNED, true, 0, 65535, false},
        {"8-bit planar RGB", DataType::RGB8_UNSIGNED, true, 0, 255, false},
        {"16-bit RGBA", DataType::RGBA16_UNSIGNED, false, 0, 65535, false},
        {"16-bit planar RGBA", DataType::RGBA16_UNSIGNED, true, 0, 65535, false},
        // Float samples are taken as they are, outside 0..1 too.
        {"float RGB", DataType::RGB32_FLOAT, false, 0, 0, true},
    };
    const uint32_t width = 13;
    const uint32_t height = 7;
    uint32_t seed = 100;
    for (const ToImageCase& c : cases) {
        // Taken from the input type, so three-channel cases supply three samples per pixel
        // although the output has four.
        const uint32_t channels = dataTypeChannels(c.dataType);
        std::vector<double> samples;
        if (c.floatInput) {
            // A single row of 91 pixels serves as a flat list of samples; the real width and
            // height enter only through the format below. The range reaches past 0..1 on both
            // sides, so clamping would be noticed.
            const RefImage values = randomImage(width * height, 1, channels, seed++, -0.5, 1.5);
            samples = values.values;
        } else {
            samples = randomSamples(size_t(width) * height * channels, c.top, seed++);
        }
        // The layout decides how the flat list is read: packed keeps a pixel's channels side by
        // side, planar puts one whole channel after another. The reference gets the same flag
        // further down.
        const Format format =
            c.planar ? Format::planar2d(width, height, c.dataType) : Format::packed2d(width, height, c.dataType);
        // The typed copy made in each branch lives only until the branch ends, so the image must
        // not depend on it afterwards. The element type has to match the format's bits per
        // channel, or the upload would read the wrong bytes.
        std::shared_ptr<Image> input;
        if (c.floatInput) {
            const std::vector<float> data = cast<float>(samples);
            input = suite->deviceImage(format, data.data(), BufferFlag);
        } else if (format.bitsPerChannel() == 8) {
            const std::vector<uint8_t> data = cast<uint8_t>(samples);
            input = suite->deviceImage(format, data.data(), BufferFlag);
        } else {
            const std::vector<uint16_t> data = cast<uint16_t>(samples);
            input = suite->deviceImage(format, data.data(), BufferFlag);
        }
        // No output flags are given although the input is a buffer; the result is still expected
        // to be an image, with flags 0.
        std::shared_ptr<Ticket> done = suite->run("DataConversion", input,
                                                  {{"DataConversion",
                                                    {{"outputFormat", int(DataType::RGBA32_FLOAT)},
                                                     {"outputLayout", int(DataLayout::Packed)},
                                                     {"inputBitDepth", c.inputBitDepth}}}});
        ASSERT_NE(done, nullptr) << c.what;
        ASSERT_EQ(done->getImage()->getFormat(), Format::packed2d(width, height, DataType::RGBA32_FLOAT)) << c.what;
        EXPECT_EQ(done->getImage()->getFlags(), 0u) << c.what;
        // The reference wants the real depth where the setting allows 0, so 0 is replaced by the
        // container's bits. RGB16 with 0 becomes 16 and divides by 65535; with 10 it divides by
        // 1023.
        const DataConversionSettings settings{
            c.inputBitDepth != 0 ? uint32_t(c.inputBitDepth) : format.bitsPerChannel(), 16, c.floatInput};
        const RefImage expected =
            IxaIspReference::dataConversionToImage(samples, width, height, channels, c.planar, settings);
        const std::vector<float> out = bytesOf<float>(done->getImage());
        // Stops before the loop if the sizes differ, since the loop indexes both vectors by the
        // output's length.
        ASSERT_EQ(out.size(), expected.values.size()) << c.what;
        for (size_t i = 0; i < out.size(); ++i) {
            EXPECT_NEAR(out[i], expected.values[i], 1e-6) << c.what << ", value " << i;
        }
    }
}

// Sets only the output flags, so the sample type has to follow from the input.
TEST_F(DataConversionTest, ThreeChannelBufferBecomesAFourChannelImageOfTheSameType)
{
    // No image has three channels: RGB16_UNSIGNED becomes RGBA16_UNSIGNED, which holds each sample
    // as it was (normalised by 65535 and back).
    const std::vector<double> samples = randomSamples(8 * 8 * 3, 65535, 7);
    const std::vector<uint16_t> data = cast<uint16_t>(samples);
    std::shared_ptr<Ticket> done = suite->run(
        "DataConversion", suite->deviceImage(Format::packed2d(8, 8, DataType::RGB16_UNSIGNED), data.data(), BufferFlag),
        {{"DataConversion", {{"outputFlags", 0}}}});
    ASSERT_NE(done, nullptr);
    ASSERT_EQ(done->getImage()->getFormat(), Format::packed2d(8, 8, DataType::RGBA16_UNSIGNED));
    const std::vector<uint16_t> out = bytesOf<uint16_t>(done->getImage());
    ASSERT_EQ(out.size(), 8u * 8u * 4u);
    // The strides differ: pixel 2 starts at sample 6 of the input and at sample 8 of the output.
    for (size_t p = 0; p < 64; ++p) {
        for (size_t c = 0; c < 3; ++c) {
            EXPECT_EQ(out[p * 4 + c], data[p * 3 + c]) << "pixel " << p;
        }
        // The channel the input does not have comes out as 0, not as full scale.
        EXPECT_EQ(out[p * 4 + 3], 0u) << "pixel " << p;
    }
}

// One buffer layout to write. An outputBitDepth of 0 stands for the full container; 10 in a 16-bit
// type limits the samples to 1023.
struct ToBufferCase
{
    const char* what;
    uint32_t dataType;
    bool planar;
    int outputBitDepth;
};

// Writes one float picture into several buffer layouts and compares the integers exactly, with no
// tolerance for rounding.
TEST_F(DataConversionTest, ImagesBecomeRoundedSaturatedBuffers)
{
    const std::vector<ToBufferCase> cases = {
        {"16-bit RGB", DataType::RGB16_UNSIGNED, false, 0},
        {"10 bits in 16-bit RGB", DataType::RGB16_UNSIGNED, false, 10},
        {"8-bit RGB", DataType::RGB8_UNSIGNED, false, 0},
        {"8-bit planar RGB", DataType::RGB8_UNSIGNED, true, 0},
        {"8-bit RGBA with an opaque fourth byte", DataType::RGBA8_UNSIGNED, false, 0},
        {"16-bit first channel", DataType::R16_UNSIGNED, false, 0},
    };
    const uint32_t width = 11;
    const uint32_t height = 6;
    // Values below 0 and above 1 exercise saturation at both ends.
    RefImage picture = randomImage(width, height, 4, 200, -0.25, 1.25);
    // 1.0 and 0.5 land on 65535 and 32768 (one half rounds up).
    picture.at(0, 0, 0) = 1.0;
    picture.at(0, 0, 1) = 0.5;
    picture.at(0, 0, 2) = 0.0;
    const std::vector<float> pixels = picture.toFloats();
    for (const ToBufferCase& c : cases) {
        std::shared_ptr<Image> input =
            suite->deviceImage(Format::packed2d(width, height, DataType::RGBA32_FLOAT), pixels.data(), 0);
        std::shared_ptr<Ticket> done =
            suite->run("DataConversion", input,
                       {{"DataConversion",
                         {{"outputFormat", int(c.dataType)},
                          {"outputFlags", BufferFlag},
                          {"outputLayout", int(c.planar ? DataLayout::Planar : DataLayout::Packed)},
                          {"outputBitDepth", c.outputBitDepth}}}});
        ASSERT_NE(done, nullptr) << c.what;
        // The reference is used for the rest of the round, while the ticket keeps the image alive.
        const Format& format = done->getImage()->getFormat();
        EXPECT_EQ(format.dataType(), c.dataType) << c.what;
        EXPECT_EQ(done->getImage()->getFlags(), uint32_t(BufferFlag)) << c.what;
        const uint32_t channels = dataTypeChannels(c.dataType);
        const DataConversionSettings settings{
            16, c.outputBitDepth != 0 ? uint32_t(c.outputBitDepth) : format.bitsPerChannel(), false};
        // For a four-channel output the reference converts three colour channels and is told to
        // add an opaque fourth, so the picture's own random fourth channel must not show up. With
        // one channel only the first is taken. The container's bits are passed apart from the
        // effective depth, because 10-bit samples still occupy 16 bits.
        const std::vector<uint64_t> expected = IxaIspReference::dataConversionFromImage(
            picture, channels == 4 ? 3 : channels, c.planar, settings, format.bitsPerChannel(), channels == 4);
        // Both sample widths are widened to 64 bits so that one comparison covers the whole
        // buffer.
        std::vector<uint64_t> out;
        if (format.bitsPerChannel() == 8) {
            for (uint8_t v : bytesOf<uint8_t>(done->getImage())) {
                out.push_back(v);
            }
        } else {
            for (uint16_t v : bytesOf<uint16_t>(done->getImage())) {
                out.push_back(v);
            }
        }
        EXPECT_EQ(out, expected) << c.what;
        // Pins the first pixel's first two samples to fixed numbers, independent of the reference:
        // 1.0 gives 65535, and 0.5 x 65535 = 32767.5 gives 32768.
        if (c.dataType == DataType::RGB16_UNSIGNED && c.outputBitDepth == 0) {
            EXPECT_EQ(out[0], 65535u);
            EXPECT_EQ(out[1], 32768u);
        }
    }
}

// Compares with plain equality, so scaling, clamping to 0..1 or rounding on the way would fail it.
TEST_F(DataConversionTest, FloatBuffersTakeTheImageUnscaled)
{
    const RefImage picture = randomImage(9, 5, 4, 300, -0.5, 1.5);
    const std::vector<float> pixels = picture.toFloats();
    for (const uint32_t type : {DataType::RGB32_FLOAT, DataType::R32_FLOAT}) {
        std::shared_ptr<Ticket> done = suite->run(
            "DataConversion", suite->deviceImage(Format::packed2d(9, 5, DataType::RGBA32_FLOAT), pixels.data(), 0),
            {{"DataConversion", {{"outputFormat", int(type)}, {"outputFlags", BufferFlag}}}});
        ASSERT_NE(done, nullptr);
        const std::vector<float> out = bytesOf<float>(done->getImage());
        const uint32_t channels = dataTypeChannels(type);
        ASSERT_EQ(out.size(), 45u * channels);
        for (size_t p = 0; p < 45; ++p) {
            for (uint32_t c = 0; c < channels; ++c) {
                // Input pixels are four floats apart, output pixels three or one; with R32_FLOAT
                // only the first channel arrives.
                EXPECT_EQ(out[p * channels + c], pixels[p * 4 + c]) << dataTypeName(type) << " pixel " << p;
            }
        }
    }
}

// Sends a float image to 16-bit samples and the result back to floats through the same pipe. The
// second half starts from the stored integers, so what the first half clamped or rounded does not
// count against it.
TEST_F(DataConversionTest, ImageToImageConvertsBetweenChannelTypes)
{
    RefImage picture = randomImage(8, 8, 4, 400, -0.25, 1.25);
    const std::vector<float> pixels = picture.toFloats();
    std::shared_ptr<Ticket> unorm = suite->run(
        "DataConversion", suite->deviceImage(Format::packed2d(8, 8, DataType::RGBA32_FLOAT), pixels.data(), 0),
        {{"DataConversion", {{"outputFormat", int(DataType::RGBA16_UNSIGNED)}}}});
    ASSERT_NE(unorm, nullptr);
    const std::vector<uint16_t> stored = bytesOf<uint16_t>(unorm->getImage());
    ASSERT_EQ(stored.size(), pixels.size());
    for (size_t i = 0; i < pixels.size(); ++i) {
        // The expected value starts from the float that was uploaded, not from the picture's
        // double, so the float conversion adds no error. A pixel of -0.1 has to store 0 and one of
        // 1.2 has to store 65535.
        expectRounded(stored[i], IxaIspReference::clamp01(pixels[i]) * 65535.0, "value " + std::to_string(i));
    }
    // And back to floats: the stored samples over 65535.
    std::shared_ptr<Ticket> back = suite->run("DataConversion", unorm->getImage(),
                                              {{"DataConversion", {{"outputFormat", int(DataType::RGBA32_FLOAT)}}}});
    ASSERT_NE(back, nullptr);
    const std::vector<float> floats = bytesOf<float>(back->getImage());
    ASSERT_EQ(floats.size(), stored.size());
    for (size_t i = 0; i < floats.size(); ++i) {
        EXPECT_NEAR(floats[i], stored[i] / 65535.0, 1e-6) << "value " << i;
    }
}

// Comparing the image pointers shows that the very same image came out; an equal copy would fail.
TEST_F(DataConversionTest, SameFormOrSwitchedOffPassesTheTicketOn)
{
    const std::vector<float> pixels(8 * 8 * 4, 0.25f);
    std::shared_ptr<Image> image = suite->deviceImage(Format::packed2d(8, 8, DataType::RGBA32_FLOAT), pixels.data(), 0);
    std::shared_ptr<Ticket> same = suite->run("DataConversion", image, {{"DataConversion", {{"outputFlags", 0}}}});
    ASSERT_NE(same, nullptr);
    EXPECT_EQ(same->getImage(), image);
    // These settings ask for another type and another storage, so only the switch can be the
    // reason that the input comes back.
    std::shared_ptr<Ticket> off = suite->run(
        "DataConversion", image,
        {{"DataConversion",
          {{"enabled", false}, {"outputFormat", int(DataType::RGB8_UNSIGNED)}, {"outputFlags", BufferFlag}}}});
    ASSERT_NE(off, nullptr);
    EXPECT_EQ(off->getImage(), image);
}

// One frame straight through a new instance, so that a failure leaves no pipe half run.
void processOnce(RawAlgorithmSuite& suite, const std::shared_ptr<Image>& image, int outputFormat, int outputFlags,
                 int outputLayout, Collect& outputs)
{
    // The instance name set here is the key under which the pool is filed below; the two must
    // agree for the settings to reach the algorithm.
    std::shared_ptr<Algorithm> conversion = suite.handle.createAlgorithm("DataConversion");
    conversion->setInstanceName("DataConversion");
    conversion->initialize();
    std::shared_ptr<ImageSettings> settings = suite.handle.createImageSettings();
    std::shared_ptr<SettingsPool> pool = suite.handle.createSettingsPool();
    pool->set("outputFormat", outputFormat);
    pool->set("outputFlags", outputFlags);
    pool->set("outputLayout", outputLayout);
    settings->setAlgorithmSettings("DataConversion", pool);
    std::shared_ptr<Ticket> ticket = suite.handle.createTicket();
    ticket->setImage(image);
    ticket->setSettings(settings);
    // The ticket gets its image and settings first, then its id, and only then goes into the
    // inputs.
    ticket->assignNewId();
    InputContainerImpl inputs;
    feed(inputs, {{"input", ticket}});
    // Exceptions pass through to the caller, which owns the outputs and can therefore still see
    // whether anything was sent before the throw.
    conversion->process(inputs, outputs);
}

// Asks for a conversion from a 16-bit buffer to an 8-bit buffer. The failure is expected to arrive
// as OpenCL's own error with its code, not wrapped in a library exception, and nothing may have
// been sent on.
TEST_F(DataConversionTest, PairWithoutACopyKernelFailsWithTheRuntimesError)
{
    const std::vector<uint16_t> samples(8 * 8 * 3, 100);
    std::shared_ptr<Image> image =
        suite->deviceImage(Format::packed2d(8, 8, DataType::RGB16_UNSIGNED), samples.data(), BufferFlag);
    Collect outputs;
    try {
        processOnce(*suite, image, int(DataType::RGB8_UNSIGNED), BufferFlag, 0, outputs);
        // Reached only if process returns; without it a conversion that succeeded would pass the
        // test.
        ADD_FAILURE() << "no error";
    } catch (const cl::Error& error) {
        EXPECT_EQ(error.err(), CL_INVALID_KERNEL_NAME);
    }
    EXPECT_TRUE(outputs.items.empty());
}

// Unlike a missing kernel, a bad layout value must raise the library's own exception. The 7 in the
// expected message is the value passed in, and no output may have been sent.
TEST_F(DataConversionTest, UnknownLayoutIsRefused)
{
    const std::vector<float> pixels(8 * 8 * 4, 0.5f);
    std::shared_ptr<Image> image = suite->deviceImage(Format::packed2d(8, 8, DataType::RGBA32_FLOAT), pixels.data(), 0);
    Collect outputs;
    EXPECT_TRUE(failsWith<Exceptions::InvalidArg>(
        [&] { processOnce(*suite, image, int(DataType::RGB16_UNSIGNED), BufferFlag, 7, outputs); },
        "Unsupported data layout: 7"));
    EXPECT_TRUE(outputs.items.empty());
}

// One rescaling between bit depths. For either depth 0 means the full container, and top is the
// largest sample drawn, matching the input depth.
struct ScaleCase
{
    const char* what;
    int inputBitDepth;
    int outputBitDepth;
    uint32_t outputType;
    uint32_t top;
};

// The scale m works on normalised values. A 10-bit sample of 1023 reads as 1023 / 65535 from its
// 16-bit container; times 65535 / 1023 that is 1.0, which an 8-bit output stores as 255. In the
// other direction 65535 reads as 1.0, is scaled to 1023 / 65535 and is stored as 1023.
TEST_F(DataConversionTest, ImageDataConversionRescalesBetweenEffectiveBitDepths)
{
    const std::vector<ScaleCase> cases = {
        // 10-bit data in a 16-bit container to 8-bit output: m = 65535 / 1023.
        {"10 of 16 bits to 8", 10, 0, DataType::RGBA8_UNORM, 1023},
        // At most 1023 / 65535 in a 16-bit container.
        {"16 bits to 10 of 16", 0, 10, DataType::RGBA16_UNORM, 65535},
        {"12 of 16 bits to 16", 12, 0, DataType::RGBA16_UNORM, 4095},
    };
    uint32_t seed = 500;
    for (const ScaleCase& c : cases) {
        const std::vector<double> samples = randomSamples(16 * 12 * 4, c.top, seed++);
        const std::vector<uint16_t> data = cast<uint16_t>(samples);
        std::shared_ptr<Ticket> done = suite->run(
            "ConvertImageOutput", suite->hostImage(Format::packed2d(16, 12, DataType::RGBA16_UNORM), data.data()),
            {{"ConvertImageOutput",
              {{"inputBitDepth", c.inputBitDepth},
               {"outputBitDepth", c.outputBitDepth},
               {"outputFormat", int(c.outputType)}}}});
        ASSERT_NE(done, nullptr) << c.what;
        ASSERT_EQ(done->getImage()->getFormat(), Format::packed2d(16, 12, c.outputType)) << c.what;
        // Container bits come first, effective depths after them. This reference takes a depth of
        // 0 as it is, so nothing is replaced here.
        const IxaIspReference::ImageDataConversionSettings settings{
            16, dataTypeBitsPerChannel(c.outputType), uint32_t(c.inputBitDepth), uint32_t(c.outputBitDepth)};
        const double m = IxaIspReference::imageDataConversionScale(settings);
        // Checks the reference's own scale against the fraction written out, so that kernel and
        // reference cannot agree on a wrong factor.
        if (c.inputBitDepth == 10) {
            EXPECT_DOUBLE_EQ(m, 65535.0 / 1023.0);
        }
        // The container's full scale, not the effective depth's: the limit to 10 bits is already
        // in m, and multiplying by 1023 here would apply it twice.
        const double top = IxaIspReference::maxSampleValue(dataTypeBitsPerChannel(c.outputType));
        std::vector<uint32_t> out;
        if (c.outputType == DataType::RGBA8_UNORM) {
            for (uint8_t v : bytesOf<uint8_t>(done->getImage())) {
                out.push_back(v);
            }
        } else {
            for (uint16_t v : bytesOf<uint16_t>(done->getImage())) {
                out.push_back(v);
            }
        }
        ASSERT_EQ(out.size(), samples.size()) << c.what;
        for (size_t i = 0; i < out.size(); ++i) {
            expectRounded(out[i], IxaIspReference::clamp01(samples[i] / 65535.0 * m) * top,
                          std::string(c.what) + ", value " + std::to_string(i));
            // A hard limit on top of the rounding check, which near a half would accept either
            // neighbour.
            if (c.outputBitDepth == 10) {
                EXPECT_LE(out[i], 1023u) << c.what;
            }
        }
    }
}

// The output size crops or pads and does not resample: pixels keep their positions, rows 5 to 7 of
// the input are dropped, and columns 8 to 11 are filled.
TEST_F(DataConversionTest, ImageDataConversionMakesTheOutputSizeAskedFor)
{
    const RefImage input = randomImage(8, 8, 4, 600);
    std::shared_ptr<Ticket> done = suite->run("ConvertImageOutput", suite->hostImage(input),
                                              {{"ConvertImageOutput", {{"outputWidth", 12}, {"outputHeight", 5}}}});
    ASSERT_NE(done, nullptr);
    ASSERT_EQ(done->getImage()->getFormat(), Format::packed2d(12, 5, DataType::RGBA32_FLOAT));
    const RefImage out = RefImage::fromFloats(12, 5, 4, bytesOf<float>(done->getImage()));
    for (uint32_t y = 0; y < 5; ++y) {
        for (uint32_t x = 0; x < 12; ++x) {
            for (uint32_t c = 0; c < 4; ++c) {
                // Past the input's edge the kernel reads the border, which is zero.
                EXPECT_NEAR(out.at(x, y, c), x < 8 ? input.at(x, y, c) : 0.0, 1e-6) << x << ", " << y;
            }
        }
    }
}

// Looks at the kernel of an initialized instance that has not seen a frame. The argument must
// already hold a valid float then.
TEST_F(DataConversionTest, ImageDataConversionBindsAScaleOfOneBeforeItsFormatsAreKnown)
{
    std::shared_ptr<Algorithm> made = suite->handle.createAlgorithm("ImageDataConversion");
    made->setInstanceName("ConvertImageOutput");
    made->initialize();
    auto conversion = castTo<Algorithm_ImageDataConversion>(made);
    ASSERT_TRUE(conversion->isUnconfigured());
    const void* bytes = nullptr;
    // getValue reports the size and points bytes at the stored value; the size is asserted before
    // the pointer is read as a float.
    ASSERT_EQ(conversion->getKernel()->getArg(2)->getValue(bytes), sizeof(float));
    EXPECT_EQ(*static_cast<const float*>(bytes), 1.0f);
}

// Runs levels and conversion as one fused pipe and expects the same as the two references applied
// one after the other, levels first. The settings are filed under the names of the two fused
// algorithms, not under the pipe's name.
TEST_F(DataConversionTest, ImageDataConversionFusedBehindLevels)
{
    const RefImage input = randomImage(20, 10, 4, 700);
    // These must repeat the values in the frame's settings below. The levels 20, 1000 and 1023 are
    // exact in float as well as double, so both sides start from the same numbers.
    IxaIspReference::LevelsSettings levels{20.0, 1000.0, randomImage(2, 2, 4, 701, -4.0, 4.0), 1023.0};
    // Both containers are 32 bits wide here, as the frame is float; only the input depth of 12 is
    // set, matching the setting passed to the pipe.
    const IxaIspReference::ImageDataConversionSettings conversion{32, 32, 12, 0};
    const RefImage out = suite->runFloat("LevelsConvertImageOutput", input,
                                         {{"FusedLevels",
                                           {{"blackLevel", 20.0f},
                                            {"whiteLevel", 1000.0f},
                                            {"referenceMax", 1023.0f},
                                            {"spatialBlackLevelMap", suite->hostImage(levels.spatialBlackLevelMap)}}},
                                          {"FusedImageDataConversion", {{"inputBitDepth", 12}}}});
    const RefImage expected = IxaIspReference::imageDataConversion(IxaIspReference::levels(input, levels), conversion);
    ASSERT_EQ(out.values.size(), expected.values.size());
    for (size_t i = 0; i < expected.values.size(); ++i) {
        // The tolerance is wider than the 1e-6 used for single conversions above, as two steps of
        // float arithmetic lie behind each value.
        EXPECT_NEAR(out.values[i], expected.values[i], 1e-4) << "value " << i;
    }
}

} // namespace
