// The tone curve, the black-level map and the gain map filter their tables by hand from table
// buffers; their earlier forms read the same tables through a linear sampler (kept under
// untiled/). Both forms run over the same pixels and tables, and must give the same bits: tables of
// one texel, one row, odd sizes and the library's own 1024 x 3 curve, inputs on texel centres,
// between them, at the ends and beyond, maps stretched over odd launch sizes and shifted off their
// edges, and four-channel maps handed in packed and planar.
#include "Context.h"
#include "Context_Cpu.h"
#include "Exception.h"
#include "Format.h"
#include "Handle.h"
#include "Image.h"
#include "ImageContext_Cpu.h"
#include "ItemFactory_Default.h"
#include "OpenClTestHandle.h"
#include "TableBuffer.h"

#include <CL/opencl.hpp>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

using namespace IxaIspTest;

namespace {

enum class Function
{
    Gamma,
    Levels,
    GainMap
};

// One comparison: a function, its table's size and layout, the launch's size and the function's
// scalar arguments (Levels: black, white, reference maximum; GainMap: rgbInput, offsets, strength).
struct TableCase
{
    const char* name;
    Function function;
    uint32_t tableWidth;
    uint32_t tableHeight;
    bool planar;
    uint32_t width;
    uint32_t height;
    std::vector<float> scalars;
};

void PrintTo(const TableCase& c, std::ostream* os)
{
    *os << c.name;
}

class TableBufferReads : public ::testing::TestWithParam<TableCase>
{
protected:
    static void SetUpTestSuite()
    {
        const std::string folder = IXAISP_KERNEL_FOLDER;
        const std::string untiled = IXAISP_UNTILED_FOLDER;
        const std::string source = fileText(folder + "/pixels8.cl") + "\n" + fileText(folder + "/algorithm_gamma.cl") +
                                   "\n" + fileText(folder + "/algorithm_levels.cl") + "\n" +
                                   fileText(folder + "/algorithm_gainmap.cl") + "\n" +
                                   fileText(untiled + "/tablereads_sampled.cl");
        suite = openSuiteHandle("tablereads", source);
    }

    static void TearDownTestSuite() { suite.reset(); }

    void SetUp() override
    {
        IXAISP_REQUIRE_OPENCL();
        ASSERT_TRUE(suite);
    }

    // Table values with hard steps between neighbours, so the filter's weights show in the bits.
    static std::vector<float> tableTexels(const TableCase& c, int channels)
    {
        std::mt19937 random(7 + c.tableWidth * 31 + c.tableHeight);
        const bool gains = c.function == Function::GainMap;
        std::uniform_real_distribution<float> value(gains ? 1.0f : -8.0f, gains ? 3.0f : 8.0f);
        std::uniform_real_distribution<float> curve(0.0f, 1.0f);
        std::vector<float> texels(size_t(c.tableWidth) * c.tableHeight * size_t(channels));
        for (float& t : texels) {
            t = c.function == Function::Gamma ? curve(random) : value(random);
        }
        return texels;
    }

    // Pixels in 0..1 with the curve's texel centres, the ends, points beyond them and a signed
    // zero among them; the pixel's place in the launch drives the maps' coordinates.
    static std::vector<float> inputPixels(const TableCase& c)
    {
        std::mt19937 random(11);
        std::uniform_real_distribution<float> value(0.0f, 1.0f);
        const size_t count = size_t(c.width) * c.height;
        std::vector<float> pixels(count * 4);
        const float last = float(c.tableWidth - 1);
        const float specials[] = {0.0f, 1.0f, -0.0f, -0.25f, 1.5f, 0.5f, 1e-30f, 0.99999994f};
        for (size_t k = 0; k < count * 4; ++k) {
            const size_t pick = k % 5;
            if (pick == 0 && last > 0.0f) {
                pixels[k] = float(k / 5 % c.tableWidth) / last;
            } else if (pick == 1) {
                pixels[k] = specials[k / 5 % 8];
            } else {
                pixels[k] = value(random);
            }
        }
        return pixels;
    }

    // The table as a library host image in the case's layout, and its buffer form.
    static std::vector<float> bufferContent(const std::vector<float>& texels, const TableCase& c, int channels)
    {
        const uint32_t type = channels == 1 ? IxaIsp::DataType::R32_FLOAT : IxaIsp::DataType::RGBA32_FLOAT;
        IxaIsp::Format format = c.planar ? IxaIsp::Format::planar2d(c.tableWidth, c.tableHeight, type)
                                         : IxaIsp::Format::packed2d(c.tableWidth, c.tableHeight, type);
        std::vector<float> stored = texels;
        if (c.planar) {
            const size_t count = texels.size() / size_t(channels);
            for (size_t k = 0; k < count; ++k) {
                for (size_t ch = 0; ch < size_t(channels); ++ch) {
                    stored[ch * count + k] = texels[k * size_t(channels) + ch];
                }
            }
        }
        std::shared_ptr<IxaIsp::Image> image =
            suite->handle->getContext(IxaIsp::Context_Cpu::typeName())->createImage(format, stored.data(), 0);
        return IxaIsp::TableBuffer::contentOf(image);
    }

    static std::vector<float> run(const TableCase& c, bool sampled, const std::vector<float>& pixels,
                                  const std::vector<float>& texels, int channels)
    {
        static const char* const names[][2] = {{"gammaSampledRun", "gammaBufferRun"},
                                               {"levelsSampledRun", "levelsBufferRun"},
                                               {"gainMapSampledRun", "gainMapBufferRun"}};
        cl::Context context = suite->context->getClContext();
        cl::CommandQueue queue = suite->context->getQueue(-1);
        cl::Kernel kernel = suite->context->getKernel(names[int(c.function)][sampled ? 0 : 1]);
        std::vector<float> copy = pixels;
        cl::Buffer in(context, CL_MEM_READ_ONLY | CL_MEM_COPY_HOST_PTR, copy.size() * sizeof(float), copy.data());
        cl::Buffer out(context, CL_MEM_WRITE_ONLY, pixels.size() * sizeof(float));
        kernel.setArg(0, in);
        kernel.setArg(1, out);
        cl::Image2D image;
        cl::Buffer buffer;
        if (sampled) {
            std::vector<float> stored = texels;
            image = cl::Image2D(context, CL_MEM_READ_ONLY | CL_MEM_COPY_HOST_PTR,
                                cl::ImageFormat(channels == 1 ? CL_R : CL_RGBA, CL_FLOAT), c.tableWidth, c.tableHeight,
                                0, stored.data());
            kernel.setArg(2, image);
        } else {
            std::vector<float> content = bufferContent(texels, c, channels);
            buffer = cl::Buffer(context, CL_MEM_READ_ONLY | CL_MEM_COPY_HOST_PTR, content.size() * sizeof(float),
                                content.data());
            kernel.setArg(2, buffer);
        }
        cl_uint index = 3;
        for (size_t k = 0; k < c.scalars.size(); ++k) {
            if (c.function == Function::GainMap && k == 0) {
                kernel.setArg(index++, int(c.scalars[k]));
            } else {
                kernel.setArg(index++, c.scalars[k]);
            }
        }
        queue.enqueueNDRangeKernel(kernel, cl::NullRange, cl::NDRange(c.width, c.height), cl::NullRange);
        std::vector<float> result(pixels.size());
        queue.enqueueReadBuffer(out, CL_TRUE, 0, result.size() * sizeof(float), result.data());
        return result;
    }

    static std::unique_ptr<OpenClTestHandle> suite;
};

std::unique_ptr<OpenClTestHandle> TableBufferReads::suite;

TEST_P(TableBufferReads, GiveTheSampledReadsBits)
{
    const TableCase& c = GetParam();
    const int channels = c.function == Function::Gamma ? 1 : 4;
    const std::vector<float> texels = tableTexels(c, channels);
    const std::vector<float> pixels = inputPixels(c);
    const std::vector<float> sampled = run(c, true, pixels, texels, channels);
    const std::vector<float> buffered = run(c, false, pixels, texels, channels);
    size_t differing = 0;
    size_t first = 0;
    for (size_t k = 0; k < sampled.size(); ++k) {
        uint32_t a = 0;
        uint32_t b = 0;
        std::memcpy(&a, &sampled[k], sizeof a);
        std::memcpy(&b, &buffered[k], sizeof b);
        if (a != b && differing++ == 0) {
            first = k;
        }
    }
    EXPECT_EQ(differing, 0u) << "first at pixel " << first / 4 << " channel " << first % 4 << ": " << sampled[first]
                             << " sampled, " << buffered[first] << " from the buffer";
}

// clang-format off
const TableCase tableCases[] = {
    {"CurveOfTheLibrarysSize", Function::Gamma, 1024, 3, false, 37, 23, {}},
    {"OneRowCurve", Function::Gamma, 7, 1, false, 37, 23, {}},
    {"TwoTexelIdentitySize", Function::Gamma, 2, 1, false, 16, 9, {}},
    {"OddCurve", Function::Gamma, 5, 3, false, 13, 7, {}},
    {"TwoRowCurve", Function::Gamma, 6, 2, false, 13, 7, {}},
    {"OneTexelBlackMap", Function::Levels, 1, 1, false, 37, 23, {10.0f, 900.0f, 1023.0f}},
    {"OddBlackMapOverOddImage", Function::Levels, 5, 3, false, 37, 23, {4.0f, 1000.0f, 1023.0f}},
    {"PlanarBlackMap", Function::Levels, 7, 9, true, 29, 31, {0.0f, 1023.0f, 1023.0f}},
    {"BlackMapOverOnePixelRow", Function::Levels, 4, 4, false, 19, 1, {2.0f, 500.0f, 1023.0f}},
    {"GainMap", Function::GainMap, 17, 17, false, 37, 23, {0.0f, 0.0f, 0.0f, 0.0f}},
    {"ShiftedGainMapWithRecovery", Function::GainMap, 17, 17, false, 37, 23, {0.0f, 0.3f, -0.2f, 0.8f}},
    {"GainMapShiftedOffItsEdges", Function::GainMap, 5, 3, true, 21, 11, {1.0f, -2.0f, 3.0f, 0.4f}},
    {"OneTexelGainMap", Function::GainMap, 1, 1, false, 8, 8, {1.0f, 0.0f, 0.0f, 1.0f}},
};
// clang-format on

// A table whose texels change under the same image gets a new buffer; the same texels keep it.
TEST(TableBuffer, MakesItsBufferAgainOnlyWhenTheTexelsChange)
{
    std::shared_ptr<IxaIsp::Handle> handle = IxaIsp::createHandle(IxaIsp::createDefaultFactory());
    std::shared_ptr<IxaIsp::Context> host = handle->getContext(IxaIsp::Context_Cpu::typeName());
    const float values[] = {0.0f, 0.25f, 1.0f, 0.5f, 0.75f, 1.0f};
    std::shared_ptr<IxaIsp::Image> table =
        host->createImage(IxaIsp::Format::packed2d(3, 2, IxaIsp::DataType::R32_FLOAT), values, 0);
    IxaIsp::TableBuffer buffers;
    const std::shared_ptr<IxaIsp::Image> first = buffers.bufferOf(*handle, table);
    EXPECT_EQ(first->getFormat().width(), 4u + 6u);
    EXPECT_EQ(IxaIsp::TableBuffer::contentOf(first).size(), 4u + 10u);
    std::shared_ptr<IxaIsp::Image> same =
        host->createImage(IxaIsp::Format::packed2d(3, 2, IxaIsp::DataType::R32_FLOAT), values, 0);
    EXPECT_EQ(buffers.bufferOf(*handle, same), first);
    const float changed[] = {0.0f, 0.25f, 1.0f, 0.5f, 0.75f, 0.9f};
    table->write(changed);
    const std::shared_ptr<IxaIsp::Image> second = buffers.bufferOf(*handle, table);
    EXPECT_NE(second, first);
    const std::vector<float> expected = {3.0f, 2.0f, 1.0f, 1.0f, 0.0f, 0.25f, 1.0f, 0.5f, 0.75f, 0.9f};
    const auto* stored = reinterpret_cast<const float*>(second->getContext<IxaIsp::ImageContext_Cpu>()->getData());
    EXPECT_EQ(std::vector<float>(stored, stored + expected.size()), expected);
    // Only 32-bit float tables of one or four channels can be filtered.
    std::shared_ptr<IxaIsp::Image> halves =
        host->createImage(IxaIsp::Format::packed2d(2, 2, IxaIsp::DataType::RGBA16_FLOAT), nullptr, 0);
    EXPECT_THROW(buffers.bufferOf(*handle, halves), IxaIsp::Exceptions::NotSupported);
}

INSTANTIATE_TEST_SUITE_P(Tables, TableBufferReads, ::testing::ValuesIn(tableCases),
                         [](const ::testing::TestParamInfo<TableCase>& info) { return info.param.name; });

} // namespace
