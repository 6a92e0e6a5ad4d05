// The Bayer cells unfolded straight into the output's 16-bit words against the two passes they
// replace (the mosaic image of separateComponents, then copy_image_to_R16_UNSIGNED): the same
// words, bit for bit, for every cell type the separation takes, both phases, samples beyond 0..1,
// infinite and not a number, at three work-group shapes and the driver's on an odd size.
// Then the separation and the conversion as pipe stages: linked, the separation writes the words
// the conversion would have written, and hands on the mosaic where the conversion wants another
// form.
#include "Algorithm_DataConversion.h"
#include "Algorithm_SeparateComponents.h"
#include "OpenClTestHandle.h"
#include "UtilityPipes.h"

#include "Format.h"
#include "Image.h"
#include "ImageContext_OpenCl.h"

#include <CL/opencl.hpp>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

using namespace IxaIspTest;
using IxaIsp::Format;
namespace DataType = IxaIsp::DataType;

namespace {

// Size of the cell image, one RGBA texel to a cell. The mosaic doubles both sides to 74 x 46, so
// input samples and output words both number 4 * 37 * 23 = 3404.
constexpr int Width = 37;
constexpr int Height = 23;

// One run of the comparison. The channel type and the two offsets go unchanged to both paths, so a
// case differs between them only in the kernels used. maxValueOut is the last argument of the copy
// kernel in one path and of the single kernel in the other.
struct WordsCase
{
    const char* name;
    cl_channel_type type;
    int offsetX;
    int offsetY;
    float maxValueOut;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in its messages
// instead of the struct's raw bytes.
void PrintTo(const WordsCase& c, std::ostream* os)
{
    *os << c.name;
}

// Cell samples of the channel type as the bytes of an RGBA image: random ones and, first, the
// values at and beyond the range's ends.
std::vector<uint8_t> cellBytes(cl_channel_type type, uint32_t seed)
{
    // A fixed seed makes a failing sample turn up at the same place on the next run.
    std::mt19937 random(seed);
    const size_t count = size_t(Width) * Height * 4;
    std::vector<uint8_t> bytes;
    if (type == CL_FLOAT) {
        const float inf = std::numeric_limits<float>::infinity();
        // These 13 values fill the first three texels and one channel of the fourth. 0.99999994 is
        // the largest float below 1, so rounding just under the top of the range is covered too.
        std::vector<float> samples = {0.0f,
                                      -0.0f,
                                      1.0f,
                                      0.5f,
                                      -0.25f,
                                      1.5f,
                                      1e30f,
                                      -1e30f,
                                      inf,
                                      -inf,
                                      std::numeric_limits<float>::quiet_NaN(),
                                      0.00048828125f,
                                      0.99999994f};
        // A quarter of the draws fall below 0 and a quarter above 1, so clamping at both ends is
        // met all over the image and not just in the first texels.
        std::uniform_real_distribution<float> value(-0.5f, 1.5f);
        while (samples.size() < count) {
            samples.push_back(value(random));
        }
        bytes.resize(count * sizeof(float));
        std::memcpy(bytes.data(), samples.data(), bytes.size());
        return bytes;
    }
    // Half floats: zero, one, two, minus one, infinities and NaN; unorm: any word.
    std::vector<uint16_t> samples = {0x0000, 0x8000, 0x3c00, 0x4000, 0xbc00, 0x7c00, 0xfc00, 0x7e00, 0x3bff, 0x1400};
    std::uniform_int_distribution<uint32_t> word(0, 0xffff);
    // Positive half floats grow with their bit pattern and 0x3c00 is one, so a word drawn from
    // this range is a value in 0..1.
    std::uniform_int_distribution<uint32_t> unit(0, 0x3c00);
    while (samples.size() < count) {
        // Of the half-float samples drawn here, those at an index divisible by 4, the first
        // channel of a texel, take any word and may be negative, huge, infinite or NaN; the other
        // three channels stay in 0..1. Unorm samples take any word, since each one is a valid
        // value.
        samples.push_back(uint16_t(type == CL_HALF_FLOAT && samples.size() % 4 != 0 ? unit(random) : word(random)));
    }
    bytes.resize(count * sizeof(uint16_t));
    std::memcpy(bytes.data(), samples.data(), bytes.size());
    return bytes;
}

// Runs both paths on the same cell bytes. The program is built once for the suite and held in a
// static handle, from which twoPasses and onePass fetch their kernels by name.
class SeparationIntoWords : public ::testing::TestWithParam<WordsCase>
{
protected:
    static void SetUpTestSuite()
    {
        const std::string folder = IXAISP_KERNEL_FOLDER;
        // Both kernel files are joined into one source, so the separation, the copy and the
        // combined kernel all come from the same context.
        suite = openSuiteHandle("separationwords", fileText(folder + "/algorithm_dataconversion.cl") + "\n" +
                                                       fileText(folder + "/algorithm_separatecomponents.cl"));
    }

    // Released here rather than with the other statics at process exit, when the OpenCL runtime
    // may already be shutting down.
    static void TearDownTestSuite() { suite.reset(); }

    void SetUp() override
    {
        IXAISP_REQUIRE_OPENCL();
        // A failed assertion in SetUp keeps the test body from running, so the helpers below can
        // use suite without a check of their own.
        ASSERT_TRUE(suite);
    }

    static cl::Image2D cells(const WordsCase& c, std::vector<uint8_t>& bytes)
    {
        // The bytes are copied when the image is created, so the caller may reuse the vector for
        // the next run. The vector is not const because the host pointer is a plain void pointer;
        // the row pitch of 0 means tightly packed rows.
        return cl::Image2D(suite->context->getClContext(), CL_MEM_READ_ONLY | CL_MEM_COPY_HOST_PTR,
                           cl::ImageFormat(CL_RGBA, c.type), Width, Height, 0, bytes.data());
    }

    static std::vector<uint16_t> readWords(cl::CommandQueue& queue, const cl::Buffer& buffer)
    {
        std::vector<uint16_t> result(size_t(4) * Width * Height);
        // The read blocks until the words are in result. No events are passed between the kernels
        // and this read, so the result relies on the queue running its commands in order.
        queue.enqueueReadBuffer(buffer, CL_TRUE, 0, result.size() * sizeof(uint16_t), result.data());
        return result;
    }

    // The mosaic image in the cells' own channel type, then its copy into words.
    static std::vector<uint16_t> twoPasses(const WordsCase& c, std::vector<uint8_t>& bytes)
    {
        cl::Context context = suite->context->getClContext();
        cl::CommandQueue queue = suite->context->getQueue(-1);
        cl::Image2D input = cells(c, bytes);
        // The first kernel writes this image and the second reads it, hence the read-write flag.
        // Keeping the cells' channel type means that the only change of number format is the one
        // in the copy.
        cl::Image2D mosaic(context, CL_MEM_READ_WRITE, cl::ImageFormat(CL_RGBA, c.type), 2 * Width, 2 * Height);
        cl::Buffer words(context, CL_MEM_READ_WRITE, size_t(4) * Width * Height * sizeof(uint16_t));
        cl::Kernel separate = suite->context->getKernel("separateComponents");
        separate.setArg(0, input);
        separate.setArg(1, mosaic);
        separate.setArg(2, c.offsetX);
        separate.setArg(3, c.offsetY);
        // The separation is launched over cells, 37 x 23 items, while the copy below is launched
        // over mosaic pixels, 74 x 46.
        queue.enqueueNDRangeKernel(separate, cl::NullRange, cl::NDRange(Width, Height), cl::NullRange);
        cl::Kernel copy = suite->context->getKernel("copy_image_to_R16_UNSIGNED");
        copy.setArg(0, mosaic);
        copy.setArg(1, words);
        copy.setArg(2, 1.0f);
        copy.setArg(3, c.maxValueOut);
        queue.enqueueNDRangeKernel(copy, cl::NullRange, cl::NDRange(2 * Width, 2 * Height), cl::NullRange);
        return readWords(queue, words);
    }

    // The single kernel under test. The work-group shape is a parameter because the words must not
    // depend on how the launch is divided; cl::NullRange leaves the division to the driver.
    static std::vector<uint16_t> onePass(const WordsCase& c, std::vector<uint8_t>& bytes, const cl::NDRange& local)
    {
        cl::CommandQueue queue = suite->context->getQueue(-1);
        cl::Image2D input = cells(c, bytes);
        // Filled first, so that a word the kernel leaves out shows.
        std::vector<uint16_t> fill(size_t(4) * Width * Height, 0xabcd);
        cl::Buffer words(suite->context->getClContext(), CL_MEM_READ_WRITE | CL_MEM_COPY_HOST_PTR,
                         fill.size() * sizeof(uint16_t), fill.data());
        cl::Kernel kernel = suite->context->getKernel("separateComponents_to_R16_UNSIGNED");
        kernel.setArg(0, input);
        kernel.setArg(1, words);
        kernel.setArg(2, c.offsetX);
        kernel.setArg(3, c.offsetY);
        kernel.setArg(4, c.maxValueOut);
        // The launch counts cells, so 851 items have to fill 3404 words, four for each cell.
        queue.enqueueNDRangeKernel(kernel, cl::NullRange, cl::NDRange(Width, Height), local);
        return readWords(queue, words);
    }

    static std::unique_ptr<OpenClTestHandle> suite;
};

std::unique_ptr<OpenClTestHandle> SeparationIntoWords::suite;

TEST_P(SeparationIntoWords, GiveTheWordsOfTheMosaicAndItsCopy)
{
    const WordsCase& c = GetParam();
    std::vector<uint8_t> bytes = cellBytes(c.type, 36);
    const std::vector<uint16_t> expected = twoPasses(c, bytes);
    // 37 x 23 is prime on both sides: only groups of one row or column divide it, so the shapes
    // are whole rows and single items, and the driver's choice.
    for (const cl::NDRange& local : {cl::NDRange(Width, 1), cl::NDRange(1, Height), cl::NDRange(1, 1)}) {
        const std::vector<uint16_t> actual = onePass(c, bytes, local);
        size_t differing = 0;
        size_t first = 0;
        for (size_t i = 0; i < expected.size(); ++i) {
            // The counter is raised only where the words differ, and its old value is 0 just once,
            // so first keeps the earliest mismatch.
            if (actual[i] != expected[i] && differing++ == 0) {
                first = i;
            }
        }
        // The words lie in rows of 2 * Width = 74, so index 150 is reported as x 2, y 2. With no
        // mismatch the expectation holds and the message is not printed.
        EXPECT_EQ(differing, 0u) << "group " << local[0] << " x " << local[1] << ": first at x " << first % (2 * Width)
                                 << ", y " << first / (2 * Width) << ": " << actual[first] << " against "
                                 << expected[first];
    }
    const std::vector<uint16_t> driver = onePass(c, bytes, cl::NullRange);
    EXPECT_EQ(driver, expected) << "the driver's group";
}

// All four pairs of offsets occur across the table, though not for every channel type. The maxima
// are 2^n - 1: 1023 for 10 bits, 4095 for 12 and 65535 for 16.
const WordsCase wordsCases[] = {
    {"HalfTenBits", CL_HALF_FLOAT, 0, 1, 1023.0f},
    {"HalfSixteenBitsBothSwaps", CL_HALF_FLOAT, 1, 1, 65535.0f},
    {"HalfNoSwap", CL_HALF_FLOAT, 0, 0, 1023.0f},
    {"UnormTenBits", CL_UNORM_INT16, 0, 1, 1023.0f},
    {"UnormSixteenBitsColumnsSwapped", CL_UNORM_INT16, 1, 0, 65535.0f},
    {"FloatTenBits", CL_FLOAT, 0, 1, 1023.0f},
    {"FloatTwelveBitsBothSwaps", CL_FLOAT, 1, 1, 4095.0f},
};

// The names become part of the test names, so they must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Cells, SeparationIntoWords, ::testing::ValuesIn(wordsCases),
                         [](const ::testing::TestParamInfo<WordsCase>& info) { return std::string(info.param.name); });

// A conversion target of the stage after the separation: data type, buffer or image, bits.
struct TargetCase
{
    const char* name;
    uint32_t dataType;
    bool buffer;
    int bitDepth;
    bool enabled;
    // Whether the separation writes the words itself.
    bool inOnePass;
};

void PrintTo(const TargetCase& c, std::ostream* os)
{
    *os << c.name;
}

// Runs the two stages as pipes, with the settings of the conversion built from the case. The
// fixture borrows the pipes pointer and does not delete it.
class SeparationBeforeConversion : public ::testing::TestWithParam<TargetCase>
{
protected:
    void SetUp() override
    {
        IXAISP_REQUIRE_OPENCL();
        pipes = utilityPipes();
        ASSERT_TRUE(pipes);
    }

    // Settings are filed under the name of the conversion stage. The linked separation is run with
    // the same frame, which is how it can tell what the conversion is about to be asked for.
    UtilityFrame frame(const TargetCase& c) const
    {
        UtilityFrame f;
        f.ints["DataConversion"]["outputFormat"] = int(c.dataType);
        f.ints["DataConversion"]["outputFlags"] = c.buffer ? int(IxaIsp::ImageContext_OpenCl::BufferFlag) : 0;
        f.ints["DataConversion"]["outputLayout"] = int(IxaIsp::DataLayout::Packed);
        f.ints["DataConversion"]["outputBitDepth"] = c.bitDepth;
        f.bools["DataConversion"]["enabled"] = c.enabled;
        return f;
    }

    UtilityPipes* pipes = nullptr;
};

TEST_P(SeparationBeforeConversion, DeliversTheConversionsResult)
{
    const TargetCase& c = GetParam();
    // Half-float cells, as the raw path's inverse encoding writes them.
    const Format cellFormat = Format::packed2d(Width, Height, DataType::RGBA16_FLOAT);
    std::mt19937 random(37);
    std::uniform_int_distribution<uint32_t> unit(0, 0x3c00);
    std::vector<uint16_t> halves(size_t(Width) * Height * 4);
    for (uint16_t& h : halves) {
        h = uint16_t(unit(random));
    }
    // The first cell gets two, minus one and NaN, so clamping and the handling of NaN are compared
    // as well; the remaining samples lie in 0..1.
    halves[0] = 0x4000;
    halves[1] = 0xbc00;
    halves[2] = 0x7e00;
    const UtilityFrame settings = frame(c);

    std::shared_ptr<IxaIsp::Algorithm> conversion;
    std::shared_ptr<IxaIsp::Pipe> convert = pipes->make("DataConversion", &conversion);
    // This separation is left without a link and yields the plain mosaic, the input for the
    // expected result. Only the second one, made below, is told which conversion follows.
    std::shared_ptr<IxaIsp::Pipe> apart = pipes->make("SeparateComponents");
    std::shared_ptr<IxaIsp::Algorithm> separation;
    std::shared_ptr<IxaIsp::Pipe> linked = pipes->make("SeparateComponents", &separation);
    auto separate = std::dynamic_pointer_cast<IxaIsp::Algorithm_SeparateComponents>(separation);
    ASSERT_TRUE(separate);
    separate->setFollowingConversion(std::dynamic_pointer_cast<IxaIsp::Algorithm_DataConversion>(conversion));

    const std::shared_ptr<IxaIsp::Image> mosaic = pipes->run(*apart, pipes->hostImage(cellFormat, halves.data()));
    ASSERT_TRUE(mosaic);
    const std::shared_ptr<IxaIsp::Image> expected = pipes->run(*convert, mosaic, settings);
    const std::shared_ptr<IxaIsp::Image> separated =
        pipes->run(*linked, pipes->hostImage(cellFormat, halves.data()), settings);
    ASSERT_TRUE(separated);
    // Writing the words itself shows as a format other than the mosaic's. The check works both
    // ways: where inOnePass is false, the linked separation must still hand on the mosaic's
    // format.
    EXPECT_EQ(separated->getFormat() != mosaic->getFormat(), c.inOnePass) << "the separation's result";
    // The conversion runs even when its work is already done, and must then deliver the same words
    // as from the mosaic.
    const std::shared_ptr<IxaIsp::Image> actual = pipes->run(*convert, separated, settings);
    ASSERT_TRUE(expected);
    ASSERT_TRUE(actual);
    ASSERT_EQ(actual->getFormat(), expected->getFormat());
    // Comparing bytes keeps the test exact for any output type; compared as floats, a NaN would
    // differ from itself.
    EXPECT_EQ(readSamples<uint8_t>(*actual), readSamples<uint8_t>(*expected));
}

// The first two targets are 16-bit words in a buffer with the conversion on. The last three each
// break one of these conditions: the data type, the buffer, or the conversion being enabled.
const TargetCase targetCases[] = {
    {"TenBitWords", DataType::R16_UNSIGNED, true, 10, true, true},
    {"SixteenBitWords", DataType::R16_UNSIGNED, true, 16, true, true},
    {"FloatBuffer", DataType::R32_FLOAT, true, 0, true, false},
    {"WordImage", DataType::R16_UNSIGNED, false, 10, true, false},
    {"ConversionOff", DataType::R16_UNSIGNED, true, 10, false, false},
};

INSTANTIATE_TEST_SUITE_P(Targets, SeparationBeforeConversion, ::testing::ValuesIn(targetCases),
                         [](const ::testing::TestParamInfo<TargetCase>& info) { return std::string(info.param.name); });

} // namespace
