// The neighbourhood kernels that read their work-group's footprint into a local tile, and the
// demosaic kernels that read and write float buffers, against their earlier forms that read every
// sample from an image (kept under untiled/): the same bits on images with edges, at odd sizes (the
// driver's work-group), and at sizes that divide into the row groups the library asks for, run at
// two of those group shapes and at the driver's choice. The scaler's two Lanczos passes against its
// one-pass kernel, and the temporal noise filter and the raw path's copies against their
// sampler-reading forms, in the same way.
#include "Algorithm_Scaler.h"
#include "OpenClTestHandle.h"

#include <CL/opencl.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

using namespace IxaIspTest;

namespace {

// One argument of a launch: an image of the case (by index), a float or an int.
struct Arg
{
    enum Kind
    {
        ImageArg,
        FloatArg,
        IntArg
    };
    Kind kind;
    int image = 0;
    float f = 0.0f;
    int i = 0;
};

Arg img(int index)
{
    return {Arg::ImageArg, index};
}

Arg num(float value)
{
    return {Arg::FloatArg, 0, value};
}

Arg integer(int value)
{
    return {Arg::IntArg, 0, 0.0f, value};
}

// One kernel of each form over the same images: `channels` gives each image of the case, 1, 2 or 4
// channels of the launch's size, or -n for a one-channel 1-D table of n texels; `outputs` lists the
// images the kernel writes; `sizes`, when given, scales each 2-D image's sides against the launch's;
// `buffers` lists the images that the current form takes as float buffers of the same samples, one
// plane of rows per channel, where the earlier form took images; `tableHeads` the 1-D tables among
// them that are table buffers, their entries after a head of width, height, depth and channels.
struct TiledCase
{
    const char* kernel;
    std::vector<int> channels;
    std::vector<Arg> args;
    std::vector<int> outputs;
    std::vector<float> sizes{};
    std::vector<int> buffers{};
    // The first image also holds samples outside 0..1: far out, infinite and not a number.
    bool outOfRange = false;
    // The earlier form, when it is not the kernel's name with "old" before it.
    const char* earlier = nullptr;
    // Images that both forms take as buffers of 16-bit samples, one plane of rows per channel.
    std::vector<int> shortBuffers{};
    std::vector<int> tableHeads{};
    // Pixels of a row that one item of the current form takes: its launch has as many fewer
    // columns, its groups as many fewer items along a row.
    uint32_t pixelsPerItem = 1;
};

// The temporal noise filter at eight pixels of a row an item over `frames` frames of history,
// against the sampler form or `earlier`.
TiledCase temporalInRows(int frames, bool outOfRange, const char* earlier)
{
    TiledCase c{"temporalNoiseFilter",
                {4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, -1024},
                {img(0), img(1), img(2), img(3), img(4), img(5), img(6), img(7), img(8), img(9), img(10), img(11),
                 integer(1024), integer(frames)},
                {10},
                {},
                {11}};
    c.outOfRange = outOfRange;
    c.earlier = earlier;
    c.pixelsPerItem = 8;
    return c;
}

class TiledKernels : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        const std::string folder = IXAISP_KERNEL_FOLDER;
        const std::string untiled = IXAISP_UNTILED_FOLDER;
        source = fileText(folder + "/algorithm_scaler.cl") + "\n" + fileText(untiled + "/scaler_untiled.cl") + "\n" +
                 fileText(folder + "/algorithm_sharpen.cl") + "\n" + fileText(untiled + "/sharpen_untiled.cl") + "\n" +
                 fileText(folder + "/algorithm_cfai.cl") + "\n" + fileText(untiled + "/cfai_untiled.cl") + "\n" +
                 fileText(folder + "/algorithm_temporalnoisefilter.cl") + "\n" +
                 fileText(untiled + "/temporalnoisefilter_untiled.cl") + "\n" +
                 fileText(folder + "/algorithm_dataconversion.cl") + "\n" +
                 fileText(folder + "/algorithm_separatecomponents.cl") + "\n" +
                 fileText(folder + "/algorithm_fixedpatternnoise.cl") + "\n" + fileText(folder + "/pixels8.cl") + "\n" +
                 fileText(folder + "/algorithm_inverseencodingmapping.cl") + "\n" +
                 fileText(untiled + "/rawpath_untiled.cl");
        suite = openSuiteHandle("tiled", source);
    }

    static void TearDownTestSuite() { suite.reset(); }

    void SetUp() override
    {
        IXAISP_REQUIRE_OPENCL();
        ASSERT_TRUE(suite);
        ASSERT_FALSE(source.empty());
    }

    // Random values in 0..1 with hard-edged blocks, so windows straddle edges and borders.
    static std::vector<float> scene(uint32_t width, uint32_t height, int channels, uint32_t seed)
    {
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> value(0.0f, 1.0f);
        std::vector<float> block((width / 5 + 1) * (height / 5 + 1) * size_t(channels));
        for (float& b : block) {
            b = value(random) < 0.5f ? 0.1f : 0.9f;
        }
        std::vector<float> pixels(size_t(width) * height * size_t(channels));
        for (uint32_t y = 0; y < height; ++y) {
            for (uint32_t x = 0; x < width; ++x) {
                for (int c = 0; c < channels; ++c) {
                    const size_t b = ((y / 5) * (width / 5 + 1) + x / 5) * size_t(channels) + size_t(c);
                    pixels[(size_t(y) * width + x) * size_t(channels) + size_t(c)] =
                        0.8f * block[b] + 0.2f * value(random);
                }
            }
        }
        return pixels;
    }

    // Stretches 0..1 samples over -3..5 and puts a value from beyond a table's reach, an infinity
    // or a NaN at every seventh sample.
    static void spread(std::vector<float>& samples)
    {
        const float specials[] = {-1e30f, 3e7f, 8388607.5f, -8388609.0f, INFINITY, -INFINITY, NAN, -0.0f, 1.0f};
        for (size_t k = 0; k < samples.size(); ++k) {
            samples[k] = k % 7 == 3 ? specials[(k / 7) % 9] : samples[k] * 8.0f - 3.0f;
        }
    }

    // Two-channel samples as the first two channels of four.
    static std::vector<float> widened(const std::vector<float>& pairs)
    {
        std::vector<float> quads(pairs.size() * 2, 0.0f);
        for (size_t k = 0; k < pairs.size() / 2; ++k) {
            quads[4 * k] = pairs[2 * k];
            quads[4 * k + 1] = pairs[2 * k + 1];
        }
        return quads;
    }

    // Interleaved samples as one plane per channel, and back.
    static std::vector<float> planar(const std::vector<float>& samples, int channels)
    {
        const size_t count = samples.size() / size_t(channels);
        std::vector<float> planes(samples.size());
        for (size_t k = 0; k < count; ++k) {
            for (size_t c = 0; c < size_t(channels); ++c) {
                planes[c * count + k] = samples[k * size_t(channels) + c];
            }
        }
        return planes;
    }

    static std::vector<float> packed(const std::vector<float>& planes, int channels)
    {
        const size_t count = planes.size() / size_t(channels);
        std::vector<float> samples(planes.size());
        for (size_t k = 0; k < count; ++k) {
            for (size_t c = 0; c < size_t(channels); ++c) {
                samples[k * size_t(channels) + c] = planes[c * count + k];
            }
        }
        return samples;
    }

    // Runs one form over fresh copies of the case's images and gives the written images' floats.
    static std::vector<std::vector<float>> runForm(const TiledCase& c, const std::string& kernelName, uint32_t width,
                                                   uint32_t height, const cl::NDRange& local, bool current,
                                                   uint32_t perItem = 1)
    {
        cl::Context context = suite->context->getClContext();
        cl::CommandQueue queue = suite->context->getQueue(-1);
        cl::Kernel kernel = suite->context->getKernel(kernelName);
        const auto shorts = [&](size_t i) {
            return std::find(c.shortBuffers.begin(), c.shortBuffers.end(), int(i)) != c.shortBuffers.end();
        };
        const auto buffered = [&](size_t i) {
            return shorts(i) || (current && std::find(c.buffers.begin(), c.buffers.end(), int(i)) != c.buffers.end());
        };
        std::vector<cl::Image2D> images;
        std::vector<cl::Image1D> tables;
        std::vector<cl::Buffer> buffers;
        for (size_t i = 0; i < c.channels.size(); ++i) {
            const int channels = c.channels[i];
            images.emplace_back();
            tables.emplace_back();
            buffers.emplace_back();
            if (channels < 0) {
                std::vector<float> texels = scene(uint32_t(-channels), 1, 1, uint32_t(17 + i));
                if (buffered(i) && std::find(c.tableHeads.begin(), c.tableHeads.end(), int(i)) != c.tableHeads.end()) {
                    texels.insert(texels.begin(), {float(-channels), 1.0f, 1.0f, 1.0f});
                }
                if (buffered(i)) {
                    buffers.back() = cl::Buffer(context, CL_MEM_READ_ONLY | CL_MEM_COPY_HOST_PTR,
                                                texels.size() * sizeof(float), texels.data());
                    continue;
                }
                tables.back() = cl::Image1D(context, CL_MEM_READ_ONLY | CL_MEM_COPY_HOST_PTR,
                                            cl::ImageFormat(CL_R, CL_FLOAT), size_t(-channels), texels.data());
                continue;
            }
            const float factor = i < c.sizes.size() ? c.sizes[i] : 1.0f;
            const auto w = std::max<uint32_t>(1, uint32_t(float(width) * factor + 0.5f));
            const auto h = std::max<uint32_t>(1, uint32_t(float(height) * factor + 0.5f));
            std::vector<float> pixels = scene(w, h, channels, uint32_t(17 + i));
            if (c.outOfRange && i == 0) {
                spread(pixels);
            }
            if (shorts(i)) {
                const std::vector<uint16_t> zeros(pixels.size(), 0);
                buffers.back() = cl::Buffer(context, CL_MEM_READ_WRITE | CL_MEM_COPY_HOST_PTR,
                                            zeros.size() * sizeof(uint16_t), const_cast<uint16_t*>(zeros.data()));
                continue;
            }
            if (buffered(i)) {
                std::vector<float> planes = planar(pixels, channels);
                buffers.back() = cl::Buffer(context, CL_MEM_READ_WRITE | CL_MEM_COPY_HOST_PTR,
                                            planes.size() * sizeof(float), planes.data());
                continue;
            }
            // Two channels are the first two of an RGBA image, as the library widens them where
            // the device has no two-channel float images.
            const std::vector<float> texels = channels == 2 ? widened(pixels) : pixels;
            images.back() = cl::Image2D(context, CL_MEM_READ_WRITE | CL_MEM_COPY_HOST_PTR,
                                        cl::ImageFormat(channels == 1 ? CL_R : CL_RGBA, CL_FLOAT), w, h, 0,
                                        const_cast<float*>(texels.data()));
        }
        for (size_t a = 0; a < c.args.size(); ++a) {
            const Arg& arg = c.args[a];
            const auto index = size_t(arg.image);
            if (arg.kind == Arg::ImageArg && buffered(index)) {
                kernel.setArg(cl_uint(a), buffers[index]);
            } else if (arg.kind == Arg::ImageArg && c.channels[index] < 0) {
                kernel.setArg(cl_uint(a), tables[index]);
            } else if (arg.kind == Arg::ImageArg) {
                kernel.setArg(cl_uint(a), images[index]);
            } else if (arg.kind == Arg::FloatArg) {
                kernel.setArg(cl_uint(a), arg.f);
            } else {
                kernel.setArg(cl_uint(a), arg.i);
            }
        }
        const cl::NDRange groups = local.dimensions() == 0 ? local : cl::NDRange(local[0] / perItem, local[1]);
        queue.enqueueNDRangeKernel(kernel, cl::NullRange, cl::NDRange((width + perItem - 1) / perItem, height), groups);
        std::vector<std::vector<float>> written;
        for (int index : c.outputs) {
            const int channels = c.channels[size_t(index)];
            // An output of another size than the launch (a mosaic of twice the size) is read whole.
            const float factor = size_t(index) < c.sizes.size() ? c.sizes[size_t(index)] : 1.0f;
            const auto w = std::max<uint32_t>(1, uint32_t(float(width) * factor + 0.5f));
            const auto h = std::max<uint32_t>(1, uint32_t(float(height) * factor + 0.5f));
            std::vector<float> pixels(size_t(w) * h * size_t(channels));
            if (shorts(size_t(index))) {
                std::vector<uint16_t> planes(pixels.size());
                queue.enqueueReadBuffer(buffers[size_t(index)], CL_TRUE, 0, planes.size() * sizeof(uint16_t),
                                        planes.data());
                pixels = packed(std::vector<float>(planes.begin(), planes.end()), channels);
            } else if (buffered(size_t(index))) {
                std::vector<float> planes(pixels.size());
                queue.enqueueReadBuffer(buffers[size_t(index)], CL_TRUE, 0, planes.size() * sizeof(float),
                                        planes.data());
                pixels = packed(planes, channels);
            } else if (channels == 2) {
                std::vector<float> texels(pixels.size() * 2);
                queue.enqueueReadImage(images[size_t(index)], CL_TRUE, {0, 0, 0}, {w, h, 1}, 0, 0, texels.data());
                for (size_t k = 0; k < pixels.size() / 2; ++k) {
                    pixels[2 * k] = texels[4 * k];
                    pixels[2 * k + 1] = texels[4 * k + 1];
                }
            } else {
                queue.enqueueReadImage(images[size_t(index)], CL_TRUE, {0, 0, 0}, {w, h, 1}, 0, 0, pixels.data());
            }
            written.push_back(std::move(pixels));
        }
        return written;
    }

    struct Shape
    {
        cl::NDRange local;
        const char* name;
    };

    // The earlier form runs one item per group, so that it compiles once for every size.
    static void expectSameBits(const TiledCase& c, uint32_t width, uint32_t height, std::initializer_list<Shape> shapes)
    {
        std::string old = c.kernel;
        old[0] = char(old[0] - 'a' + 'A');
        old = c.earlier != nullptr ? std::string(c.earlier) : "old" + old;
        // An earlier form over buffers takes the current form's buffers.
        const auto expected = runForm(c, old, width, height, cl::NDRange(1, 1), c.earlier != nullptr);
        for (const Shape& shape : shapes) {
            const auto actual = runForm(c, c.kernel, width, height, shape.local, true, c.pixelsPerItem);
            ASSERT_EQ(actual.size(), expected.size());
            for (size_t i = 0; i < actual.size(); ++i) {
                size_t differing = 0;
                for (size_t k = 0; k < actual[i].size(); ++k) {
                    differing += std::memcmp(&actual[i][k], &expected[i][k], sizeof(float)) != 0 ? 1 : 0;
                }
                EXPECT_EQ(differing, 0u) << c.kernel << " output " << i << " at " << width << " x " << height
                                         << " with " << shape.name;
            }
        }
    }

    // The Lanczos scaler's two passes (weights, rows at `local`, columns at `columnLocal`) and its
    // one-pass kernel over the same input and table; the output images of both.
    static std::pair<std::vector<float>, std::vector<float>> scaleBothWays(float factor, uint32_t width,
                                                                           uint32_t height, const cl::NDRange& local,
                                                                           const cl::NDRange& columnLocal)
    {
        cl::Context context = suite->context->getClContext();
        cl::CommandQueue queue = suite->context->getQueue(-1);
        const auto inputWidth = std::max<uint32_t>(1, uint32_t(float(width) * factor + 0.5f));
        const auto inputHeight = std::max<uint32_t>(1, uint32_t(float(height) * factor + 0.5f));
        const int kernelSize = IxaIsp::Algorithm_Scaler::kernelSizeFor(inputWidth, width);
        const int taps = 2 * kernelSize;
        std::vector<float> pixels = scene(inputWidth, inputHeight, 4, 5);
        const cl::ImageFormat rgba(CL_RGBA, CL_FLOAT);
        cl::Image2D input(context, CL_MEM_READ_ONLY | CL_MEM_COPY_HOST_PTR, rgba, inputWidth, inputHeight, 0,
                          pixels.data());
        cl::Image1D lut(context, CL_MEM_READ_WRITE, cl::ImageFormat(CL_R, CL_FLOAT), 128);
        cl::Kernel table = suite->context->getKernel("scalerCalculateLanczosKernel");
        table.setArg(0, lut);
        table.setArg(1, 3.0f);
        table.setArg(2, kernelSize);
        queue.enqueueNDRangeKernel(table, cl::NullRange, cl::NDRange(128), cl::NullRange);

        cl::Image2D onePass(context, CL_MEM_WRITE_ONLY, rgba, width, height);
        cl::Kernel old = suite->context->getKernel("scaleLanczos");
        old.setArg(0, input);
        old.setArg(1, onePass);
        old.setArg(2, lut);
        old.setArg(3, 128);
        old.setArg(4, kernelSize);
        queue.enqueueNDRangeKernel(old, cl::NullRange, cl::NDRange(width, height), cl::NullRange);

        cl::Kernel weights = suite->context->getKernel("scalerLanczosWeights");
        const auto axisWeights = [&](uint32_t outputSize, uint32_t inputSize) {
            cl::Buffer buffer(context, CL_MEM_READ_WRITE, size_t(outputSize) * size_t(taps) * sizeof(float));
            weights.setArg(0, lut);
            weights.setArg(1, buffer);
            weights.setArg(2, int(outputSize));
            weights.setArg(3, int(inputSize));
            weights.setArg(4, 128);
            weights.setArg(5, kernelSize);
            queue.enqueueNDRangeKernel(weights, cl::NullRange, cl::NDRange(size_t(outputSize) * size_t(taps)),
                                       cl::NullRange);
            return buffer;
        };
        cl::Buffer columnWeights = axisWeights(width, inputWidth);
        cl::Buffer rowWeights = axisWeights(height, inputHeight);
        cl::Buffer rows(context, CL_MEM_READ_WRITE, size_t(width) * inputHeight * 4 * sizeof(float));
        cl::Kernel rowPass = suite->context->getKernel("scaleLanczosRows");
        rowPass.setArg(0, input);
        rowPass.setArg(1, rows);
        rowPass.setArg(2, columnWeights);
        rowPass.setArg(3, int(width));
        rowPass.setArg(4, kernelSize);
        queue.enqueueNDRangeKernel(rowPass, cl::NullRange, cl::NDRange(width, inputHeight), local);
        cl::Image2D twoPass(context, CL_MEM_WRITE_ONLY, rgba, width, height);
        cl::Kernel columnPass = suite->context->getKernel("scaleLanczosColumns");
        columnPass.setArg(0, rows);
        columnPass.setArg(1, twoPass);
        columnPass.setArg(2, columnWeights);
        columnPass.setArg(3, rowWeights);
        columnPass.setArg(4, int(inputHeight));
        columnPass.setArg(5, kernelSize);
        queue.enqueueNDRangeKernel(columnPass, cl::NullRange, cl::NDRange(width, height), columnLocal);

        std::pair<std::vector<float>, std::vector<float>> result;
        result.first.resize(size_t(width) * height * 4);
        result.second.resize(result.first.size());
        queue.enqueueReadImage(onePass, CL_TRUE, {0, 0, 0}, {width, height, 1}, 0, 0, result.first.data());
        queue.enqueueReadImage(twoPass, CL_TRUE, {0, 0, 0}, {width, height, 1}, 0, 0, result.second.data());
        return result;
    }

    static std::unique_ptr<OpenClTestHandle> suite;
    static std::string source;
};

std::unique_ptr<OpenClTestHandle> TiledKernels::suite;
std::string TiledKernels::source;

const TiledCase cases[] = {
    {"sharpenBlur", {4, 1}, {img(0), img(1), num(0.4f)}, {1}},
    {"sharpenLaplacian", {1, 1}, {img(0), img(1), num(0.7f)}, {1}},
    {"sharpen",
     {4, 1, 1, 4},
     {img(0), img(1), img(2), img(3), num(1.5f), num(0.1f), num(0.8f), num(0.2f), num(0.9f), num(2.0f), num(0.05f),
      num(0.3f), num(0.3f)},
     {3}},
    // The demosaic's intermediates and tables are buffers; its mosaic and output stay images. The
    // pre-gamma and output kernels run in passes split by barriers: also over far-out samples
    // against their one-pass buffer forms, and the output with and without its inverse gamma.
    {"cfaiPreGamma", {1, 1, -64}, {img(0), img(1), img(2), integer(64)}, {1}, {}, {1, 2}},
    {"cfaiPreGamma", {1, 1, -64}, {img(0), img(1), img(2), integer(64)}, {1}, {}, {1, 2}, true, "onePassCfaiPreGamma"},
    {"cfaiLumaWeights", {1, 1, 4}, {img(0), img(1), img(2)}, {1, 2}, {}, {0, 1, 2}},
    {"cfaiInterpBilinearRB", {1, 2}, {img(0), img(1)}, {1}, {}, {0, 1}},
    {"cfaiInterpAdaptLuma", {1, 1, 2, 4}, {img(0), img(1), img(2), img(3)}, {1}, {}, {0, 1, 2, 3}},
    {"cfaiLumaLP", {1, 1, -25, 1, 1}, {img(0), img(1), img(2), img(3), img(4)}, {3, 4}, {}, {0, 1, 2, 3, 4}},
    {"cfaiChromaLowPass", {1, 1}, {img(0), img(1), num(0.6f)}, {1}, {}, {0, 1}},
    {"cfaiChromaLuma2Rgb",
     {1, 1, 4, -64},
     {img(0), img(1), img(2), img(3), integer(64), integer(1)},
     {2},
     {},
     {0, 1, 3}},
    {"cfaiChromaLuma2Rgb",
     {1, 1, 4, -64},
     {img(0), img(1), img(2), img(3), integer(64), integer(0)},
     {2},
     {},
     {0, 1, 3},
     true,
     "onePassCfaiChromaLuma2Rgb"},
    // The temporal filter reads its frames without a sampler and its weight map as a buffer, over
    // a full history and a shorter one.
    {"temporalNoiseFilter",
     {4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, -1024},
     {img(0), img(1), img(2), img(3), img(4), img(5), img(6), img(7), img(8), img(9), img(10), img(11), integer(1024),
      integer(10)},
     {10},
     {},
     {11}},
    {"temporalNoiseFilter",
     {4, 4, 4, 4, 4, 4, 4, 4, 4, 4, 4, -1024},
     {img(0), img(1), img(2), img(3), img(4), img(5), img(6), img(7), img(8), img(9), img(10), img(11), integer(1024),
      integer(4)},
     {10},
     {},
     {11}},
    // Eight pixels of a row an item, filtered as one vector per channel, the row's last item taking
    // what is left (five pixels at the odd width): a full history and a short one; and samples beyond
    // 0..1, infinite and not a number in the current frame against the kernel at one pixel an item.
    temporalInRows(10, false, nullptr),
    temporalInRows(3, false, nullptr),
    temporalInRows(10, true, "temporalNoiseFilter"),
    {"copy_image_to_R32_FLOAT", {4, 1}, {img(0), img(1), num(1.0f), num(1.0f)}, {1}, {}, {1}},
    // The 16-bit output copy scales and converts behind a barrier: over samples of any value, so
    // that both ends saturate, against its one-pass form.
    {"copy_image_to_R16_UNSIGNED",
     {4, 1},
     {img(0), img(1), num(1.0f), num(65535.0f)},
     {1},
     {},
     {},
     true,
     "onePassCopy_image_to_R16_UNSIGNED",
     {1}},
    {"separateComponents", {4, 1}, {img(0), img(1), integer(1), integer(1)}, {1}, {1.0f, 2.0f}},
    {"fixedPatternNoiseRun", {4, 4, 4}, {img(0), img(1), img(2), num(0.25f)}, {1}, {1.0f, 1.0f, 0.5f}},
    // The encoding table filtered by hand from a table buffer: the declared size, a size other than
    // the table's own, and the two-entry identity.
    {"inverseEncodingMappingRun",
     {4, 4, -1024},
     {img(0), img(1), img(2), integer(1024)},
     {1},
     {},
     {2},
     false,
     nullptr,
     {},
     {2}},
    {"inverseEncodingMappingRun",
     {4, 4, -1024},
     {img(0), img(1), img(2), integer(700)},
     {1},
     {},
     {2},
     false,
     nullptr,
     {},
     {2}},
    {"inverseEncodingMappingRun",
     {4, 4, -2},
     {img(0), img(1), img(2), integer(2)},
     {1},
     {},
     {2},
     false,
     nullptr,
     {},
     {2}},
    // Halving, doubling, an odd ratio, and a reduction whose footprint outgrows a tile.
    {"scaleLanczos", {4, 4, -128}, {img(0), img(1), img(2), integer(128), integer(6)}, {1}, {2.0f}},
    {"scaleLanczos", {4, 4, -128}, {img(0), img(1), img(2), integer(128), integer(3)}, {1}, {0.5f}},
    {"scaleLanczos", {4, 4, -128}, {img(0), img(1), img(2), integer(128), integer(4)}, {1}, {1.3f}},
    {"scaleLanczos", {4, 4, -128}, {img(0), img(1), img(2), integer(128), integer(15)}, {1}, {5.0f}},
};

// One process for every case, so that the program builds once.
TEST_F(TiledKernels, GiveTheUntiledBitsAtEveryWorkGroupShape)
{
    for (const TiledCase& c : cases) {
        SCOPED_TRACE(c.kernel);
        // An odd size takes the driver's groups; 128 x 12 divides into both row groups asked for.
        expectSameBits(c, 37, 23, {{cl::NullRange, "the driver's groups"}});
        expectSameBits(c, 128, 12, {{cl::NDRange(64, 4), "64 x 4"}, {cl::NDRange(32, 2), "32 x 2"}});
        // A group whose footprint outgrows a tile reads the image directly.
        expectSameBits(c, 1024, 8, {{cl::NDRange(1024, 4), "1024 x 4"}});
    }
}

} // namespace

namespace {

// Halving, doubling, an odd ratio, and a reduction whose row stretch outgrows a tile.
class SeparableScaler : public TiledKernels, public ::testing::WithParamInterface<float>
{
};

TEST_P(SeparableScaler, GivesTheOnePassBitsAtEveryWorkGroupShape)
{
    struct Launch
    {
        uint32_t width;
        uint32_t height;
        cl::NDRange rows;
        cl::NDRange columns;
        const char* name;
    };
    // Odd sizes take the driver's groups; 128 x 40 divides into the row groups the library asks
    // for at every ratio here; a 1024-wide group's stretch reads the image directly when it is
    // more than a tile.
    const Launch launches[] = {
        {37, 23, cl::NullRange, cl::NullRange, "the driver's groups"},
        {128, 40, cl::NDRange(64, 4), cl::NDRange(64, 4), "64 x 4"},
        {128, 40, cl::NDRange(32, 2), cl::NDRange(32, 2), "32 x 2"},
        {128, 40, cl::NDRange(16, 1), cl::NullRange, "16 x 1"},
        {1024, 8, cl::NDRange(1024, 1), cl::NullRange, "1024 x 1"},
    };
    for (const Launch& launch : launches) {
        const auto both = scaleBothWays(GetParam(), launch.width, launch.height, launch.rows, launch.columns);
        size_t differing = 0;
        for (size_t k = 0; k < both.first.size(); ++k) {
            differing += std::memcmp(&both.first[k], &both.second[k], sizeof(float)) != 0 ? 1 : 0;
        }
        EXPECT_EQ(differing, 0u) << "scale " << GetParam() << " at " << launch.width << " x " << launch.height
                                 << " with " << launch.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Ratios, SeparableScaler, ::testing::Values(2.0f, 0.5f, 1.3f, 5.0f));

} // namespace
