// The preview modes develop a raw frame in one fused kernel of the built-in program: here the
// kernels "PreviewPipe", "HqPreviewPipe" and "RemotePipe" run from that program, set up as the
// chain table lists them, against their members' references chained in the same order, and against
// the one-pixel form of the same kernels, which the program held before the eight-pixel form.
#include "BuiltInChains.h"
#include "BuiltInKernelSource.h"
#include "BuiltInKernelText.h"
#include "DeviceFrames.h"
#include "ReferenceColorMatrix.h"
#include "ReferenceGainMap.h"
#include "ReferenceGamma.h"
#include "ReferenceHsvToRgb.h"
#include "ReferenceHueSaturationValue.h"
#include "ReferenceImageDataConversion.h"
#include "ReferenceInverseEncodingMapping.h"
#include "ReferenceLevels.h"
#include "ReferenceRgbToHsv.h"
#include "ReferenceRgbToYCbCr.h"

#include "Algorithm_DataConversion.h"
#include "Context.h"
#include "Format.h"
#include "ImageContext_OpenCl.h"
#include "KernelAlgorithm.h"
#include "OpenClTestHandle.h"
#include "PipeConfigurer_RawToRgbLowResHq.h"
#include "Sink.h"
#include "Source.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

using namespace IxaIsp;
using namespace IxaIspTest;

namespace {

// The settings of one preview frame, for the device and for the references alike.
struct PreviewFrame
{
    IxaIspReference::InverseEncodingMappingSettings mapping;
    IxaIspReference::LevelsSettings levels;
    IxaIspReference::GainMapSettings gains;
    IxaIspReference::ColorMatrixSettings matrix;
    IxaIspReference::GammaSettings curve;
    IxaIspReference::HueSaturationValueSettings hsv;
    IxaIspReference::RgbToYCbCrSettings ycbcr;
    uint32_t inputBitDepth = 0;
    // Significant bits of a planar 16-bit frame's samples.
    uint32_t sampleBits = 10;
    // The temporal noise filter of the pipes that have one: on, it averages this frame with the
    // frames before it of the same clip.
    bool noiseFiltered = false;
    int frameNumber = 0;
    // As the live renderers run the filter: every shown frame forgets the history before it.
    bool singleShot = false;
    // Sent only to fill the filter's history; nothing comes out for it.
    bool historyFrame = false;
};

// A rising curve of `width` texels per row, bent differently in each row.
HostImage curve(uint32_t width, uint32_t rows, double exponent)
{
    HostImage lookup(width, rows, 1);
    for (uint32_t y = 0; y < rows; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            lookup.at(x, y, 0) = double(float(std::pow(double(x) / double(width - 1), exponent + 0.15 * y)));
        }
    }
    return lookup;
}

// Values as the device holds them in single precision.
HostImage rounded(HostImage image)
{
    for (double& value : image.values) {
        value = double(float(value));
    }
    return image;
}

PreviewFrame someFrame(uint32_t seed)
{
    PreviewFrame frame;
    frame.mapping.lookup = curve(1024, 1, 1.7);
    frame.levels = {40.0, 1000.0, rounded(randomImage(3, 2, seed, -5.0, 5.0)), 1023.0};
    frame.gains.map = rounded(randomImage(5, 4, seed + 1, 1.0, 1.8));
    frame.gains.offsetX = double(0.03f);
    frame.gains.recoveryStrength = double(0.6f);
    const double matrix[3][3] = {{1.4, -0.3, -0.1}, {-0.2, 1.3, -0.1}, {0.05, -0.45, 1.4}};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            frame.matrix.matrix[r][c] = double(float(matrix[r][c]));
            frame.matrix.s2sMatrix[r][c] = r == c ? double(0.95f) : double(0.025f);
        }
    }
    frame.matrix.wbGainR = double(1.8f);
    frame.matrix.wbGainB = double(1.35f);
    frame.matrix.recoveryStrength = double(0.5f);
    frame.curve = {curve(1024, 3, 0.45), true};
    frame.hsv = {-20.0, double(1.2f), double(0.95f)};
    return frame;
}

// The references of the members of a preview chain, one after the other.
HostImage developed(const HostImage& raw, const PreviewFrame& f, bool adjustsHsv)
{
    HostImage rgb = IxaIspReference::gamma(
        IxaIspReference::colorMatrix(
            IxaIspReference::gainMap(
                IxaIspReference::levels(IxaIspReference::inverseEncodingMapping(raw, f.mapping), f.levels), f.gains),
            f.matrix),
        f.curve);
    if (adjustsHsv) {
        rgb = IxaIspReference::rgbToYCbCr(
            IxaIspReference::hsvToRgb(IxaIspReference::hueSaturationValue(IxaIspReference::rgbToHsv(rgb), f.hsv)),
            f.ycbcr);
    }
    IxaIspReference::ImageDataConversionSettings conversion;
    conversion.inputContainerBits = 32;
    conversion.outputContainerBits = 32;
    conversion.inputBitDepth = f.inputBitDepth;
    return IxaIspReference::imageDataConversion(rgb, conversion);
}

const BuiltInChain& chainNamed(const std::string& name)
{
    for (const BuiltInChain& chain : builtInChains()) {
        if (chain.name == name) {
            return chain;
        }
    }
    throw std::runtime_error("no chain " + name);
}

class PreviewPipes : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        if (!hasOpenClPlatform()) {
            return;
        }
        device = std::make_unique<OpenClTestHandle>();
        const KernelSourceText source = builtInKernelSource();
        device->context->setPrecompiledSource(source.text, source.size);
        device->open();
        // The same chains generated in the one-pixel form, on a handle that builds its own program.
        onePixel = std::make_unique<OpenClTestHandle>();
        onePixel->open();
        for (const BuiltInChain& chain : builtInChains()) {
            if (chain.name == "PreviewPipe" || chain.name == "HqPreviewPipe" || chain.name == "RemotePipe" ||
                chain.name == "PreviewPipePlanar") {
                pipes[chain.name] = pipeOf(*device->handle, chain, true);
                onePixelPipes[chain.name] = pipeOf(*onePixel->handle, chain, false);
            }
        }
        // The road the planar kernel replaces: the frame copied into a half-float image, then the
        // image kernel.
        for (const char* name : {"PreviewPipe", "HqPreviewPipe"}) {
            copyThenPreview[name] = pipeOf(*device->handle, chainNamed(name), true, true);
        }
    }

    static void TearDownTestSuite()
    {
        for (OpenClTestHandle* on : {device.get(), onePixel.get()}) {
            if (on) {
                clFinish(on->context->getQueue(-1)());
            }
        }
        pipes.clear();
        onePixelPipes.clear();
        copyThenPreview.clear();
        fused.clear();
        device.reset();
        onePixel.reset();
    }

    void SetUp() override
    {
        IXAISP_REQUIRE_OPENCL();
        ASSERT_EQ(pipes.size(), 4u);
    }

    static std::shared_ptr<Pipe> pipeOf(Handle& handle, const BuiltInChain& chain, bool eightPixels,
                                        bool copyInFront = false, bool noiseFilter = false)
    {
        std::shared_ptr<Algorithm> combined = handle.createAlgorithm(chain.typeName);
        combined->setInstanceName(chain.name);
        applyChainInputForm(*combined, chain);
        auto kernelAlgorithm = std::dynamic_pointer_cast<KernelAlgorithm>(combined);
        kernelAlgorithm->getKernelBuilder().setEightPixelForms(eightPixels);
        if (eightPixels && !copyInFront) {
            fused[chain.name] = kernelAlgorithm;
        }
        for (size_t i = 0; i < chain.members.size(); ++i) {
            std::shared_ptr<Algorithm> member = handle.createAlgorithm(chain.members[i].typeName);
            member->setInstanceName(chain.members[i].instanceName);
            combined->addAlgorithm(member, chain.members[i].instanceName);
            if (i > 0) {
                combined->connect(chain.members[i - 1].instanceName, chain.members[i].instanceName);
            }
        }
        std::shared_ptr<Pipe> pipe = handle.createPipe(chain.name);
        pipe->addSource("Input");
        pipe->addAlgorithm(combined, chain.name);
        pipe->addSink("Output");
        if (copyInFront) {
            std::shared_ptr<Algorithm> copy = handle.createAlgorithm("DataConversion");
            copy->setInstanceName("ConvertInput");
            pipe->addAlgorithm(copy, "ConvertInput");
            pipe->connect("Input", "ConvertInput");
            if (noiseFilter) {
                std::shared_ptr<Algorithm> filter = handle.createAlgorithm("TemporalNoiseFilter");
                filter->setInstanceName("TemporalNoiseFilter");
                pipe->addAlgorithm(filter, "TemporalNoiseFilter");
                pipe->connect("ConvertInput", "TemporalNoiseFilter");
                pipe->connect("TemporalNoiseFilter", chain.name);
            } else {
                pipe->connect("ConvertInput", chain.name);
            }
        } else {
            pipe->connect("Input", chain.name);
        }
        pipe->connect(chain.name, "Output");
        return pipe;
    }

    // One frame through the named pipe, its images and values under the member instance names.
    HostImage run(const std::string& name, const HostImage& raw, const PreviewFrame& f, bool gammaEnabled = true)
    {
        return runOn(*device->handle, *pipes.at(name), raw, f, gammaEnabled);
    }

    static HostImage runOn(Handle& handle, Pipe& pipe, const HostImage& raw, const PreviewFrame& f, bool gammaEnabled)
    {
        return runOn(handle, pipe, libraryImage(handle, raw, DataType::RGBA32_FLOAT), f, gammaEnabled);
    }

    // With a configurer, its per-frame hook sees the ticket before the pipe does, and handedOn
    // tells whether it let the input conversion hand a planar frame on unconverted.
    static HostImage runOn(Handle& handle, Pipe& pipe, const std::shared_ptr<Image>& raw, const PreviewFrame& f,
                           bool gammaEnabled, PipeConfigurer* configurer = nullptr, bool* handedOn = nullptr)
    {
        const std::shared_ptr<Ticket> done = runTicket(handle, pipe, raw, f, gammaEnabled, configurer, handedOn);
        return done ? hostImage(done->getImage()) : HostImage{};
    }

    // The ticket the pipe hands out for the frame; none for a history frame, which it only keeps.
    static std::shared_ptr<Ticket> runTicket(Handle& handle, Pipe& pipe, const std::shared_ptr<Image>& raw,
                                             const PreviewFrame& f, bool gammaEnabled,
                                             PipeConfigurer* configurer = nullptr, bool* handedOn = nullptr)
    {
        // Every instance gets a pool of its own; the images join them below.
        const FrameValues values = {
            {"InverseEncodingMapping", {}},
            {"Levels",
             {{"blackLevel", float(f.levels.blackLevel)},
              {"whiteLevel", float(f.levels.whiteLevel)},
              {"referenceMax", float(f.levels.referenceMax)}}},
            {"GainMap",
             {{"rgbInput", f.gains.rgbInput},
              {"offsetX", float(f.gains.offsetX)},
              {"offsetY", float(f.gains.offsetY)},
              {"recoveryStrength", float(f.gains.recoveryStrength)}}},
            {"ColorMatrix", matrixValues(f.matrix)},
            {"Gamma", {{"enabled", gammaEnabled}}},
            {"HueSaturationValue",
             {{"hue", float(f.hsv.hue)}, {"saturation", float(f.hsv.saturation)}, {"value", float(f.hsv.value)}}},
            {"RgbToYCbCr", {{"enabled", f.ycbcr.enabled}}},
            {"ConvertImageOutput", {{"inputBitDepth", int(f.inputBitDepth)}}},
            // The copy of a planar frame and the kernel that reads it itself take the samples' bits.
            {"ConvertInput",
             {{"inputBitDepth", int(f.sampleBits)},
              {"outputFormat", int(DataType::RGBA16_FLOAT)},
              {"outputLayout", int(DataLayout::Packed)}}},
            {"PreviewPipePlanar", {{"inputBitDepth", int(f.sampleBits)}}},
            {"HqPreviewPipe", {{"inputBitDepth", int(f.sampleBits)}}},
            {"TemporalNoiseFilter",
             {{"frameCount", f.noiseFiltered ? 3 : 1},
              {"sigma", f.noiseFiltered ? 0.05f : 0.0f},
              {"singleShot", f.singleShot}}},
            {"GLOBAL",
             {{"sourceId", 0},
              {"frameNumber", f.frameNumber},
              {"clipName", std::string("clip")},
              {"isHistoryFrame", f.historyFrame}}},
        };
        std::shared_ptr<ImageSettings> settings = frameSettings(handle, values);
        std::shared_ptr<Context> host = handle.getContext("Cpu");
        const std::vector<float> table = f.mapping.lookup.toFloats();
        settings->getAlgorithmSettings("InverseEncodingMapping")
            ->set("lookup",
                  host->createImage(Format::packed1d(f.mapping.lookup.width, DataType::R32_FLOAT), table.data(), 0));
        settings->getAlgorithmSettings("Levels")->set(
            "spatialBlackLevelMap", libraryImage(handle, f.levels.spatialBlackLevelMap, DataType::RGBA32_FLOAT));
        settings->getAlgorithmSettings("GainMap")->set("map",
                                                       libraryImage(handle, f.gains.map, DataType::RGBA32_FLOAT));
        settings->getAlgorithmSettings("Gamma")->set("lookup",
                                                     libraryImage(handle, f.curve.lookup, DataType::R32_FLOAT));

        std::shared_ptr<Ticket> ticket = handle.createTicket();
        ticket->setImage(raw);
        ticket->setSettings(settings);
        ticket->assignNewId();
        if (configurer != nullptr) {
            configurer->adjustSettings(ticket);
            *handedOn = settings->getAlgorithmSettings("ConvertInput")->getBool("handOnPlanar", false);
        }
        pipe.getSource(0)->push(ticket);
        pipe.run();
        const auto done = pipe.getSink(0)->takeTickets();
        if (done->size() != (f.historyFrame ? 0u : 1u)) {
            ADD_FAILURE() << "the pipe handed out " << done->size() << " tickets";
            return nullptr;
        }
        return f.historyFrame ? nullptr : done->front();
    }

    static std::map<std::string, SettingValue> matrixValues(const IxaIspReference::ColorMatrixSettings& m)
    {
        std::map<std::string, SettingValue> values;
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) {
                const std::string suffix = std::to_string(r) + std::to_string(c);
                values["matrix" + suffix] = float(m.matrix[r][c]);
                values["s2sMatrix" + suffix] = float(m.s2sMatrix[r][c]);
            }
        }
        values["wbGainR"] = float(m.wbGainR);
        values["wbGainG"] = float(m.wbGainG);
        values["wbGainB"] = float(m.wbGainB);
        values["recoveryStrength"] = float(m.recoveryStrength);
        return values;
    }

    static std::unique_ptr<OpenClTestHandle> device;
    static std::unique_ptr<OpenClTestHandle> onePixel;
    static std::map<std::string, std::shared_ptr<Pipe>> pipes;
    static std::map<std::string, std::shared_ptr<Pipe>> onePixelPipes;
    // The combined algorithms of the eight-pixel pipes, whose kernels' work-group shapes tests set.
    static std::map<std::string, std::shared_ptr<KernelAlgorithm>> fused;
    // Per image kernel, the frame copied into a half-float image first, then that kernel.
    static std::map<std::string, std::shared_ptr<Pipe>> copyThenPreview;
};

std::unique_ptr<OpenClTestHandle> PreviewPipes::device;
std::unique_ptr<OpenClTestHandle> PreviewPipes::onePixel;
std::map<std::string, std::shared_ptr<Pipe>> PreviewPipes::pipes;
std::map<std::string, std::shared_ptr<Pipe>> PreviewPipes::onePixelPipes;
std::map<std::string, std::shared_ptr<KernelAlgorithm>> PreviewPipes::fused;
std::map<std::string, std::shared_ptr<Pipe>> PreviewPipes::copyThenPreview;

// Values that are not the same bits; NaNs of either form count as equal.
size_t differingValues(const HostImage& a, const HostImage& b)
{
    if (a.values.size() != b.values.size()) {
        return std::max(a.values.size(), b.values.size());
    }
    size_t count = 0;
    for (size_t i = 0; i < a.values.size(); ++i) {
        const float x = float(a.values[i]);
        const float y = float(b.values[i]);
        const bool same = std::isnan(x) ? std::isnan(y) : std::memcmp(&x, &y, sizeof x) == 0;
        count += same ? 0 : 1;
    }
    return count;
}

TEST_F(PreviewPipes, PreviewKernelsDevelopRawFramesLikeTheirMembersInOrder)
{
    for (const uint32_t size : {8u, 37u, 64u}) {
        const HostImage raw = rounded(randomImage(size, size * 3 / 4 + 1, 300 + size, -0.05, 1.05));
        PreviewFrame frame = someFrame(size);
        for (const bool ycbcr : {false, true}) {
            frame.ycbcr.enabled = ycbcr;
            SCOPED_TRACE(testing::Message() << size << " pixels wide, YCbCr " << (ycbcr ? "on" : "off"));
            const HostImage expected = developed(raw, frame, true);
            EXPECT_LE(maxDifference(run("PreviewPipe", raw, frame), expected), 1e-4);
            EXPECT_LE(maxDifference(run("HqPreviewPipe", raw, frame), expected), 1e-4);
        }
    }
}

// Eight pixels a work item: odd widths leave a partly used item at each row's end, whose lanes past
// the edge must write nothing, and every pixel must get the one-pixel form's bits whatever the
// work-group shape (the shapes divide the launch of (width + 7) / 8 items a row). PoCL compiles a
// kernel once per work-group shape, so the cases share sizes and shapes where they can: 37 x 28
// with the driver's choice is the size the members' test above has already built. Rows of eight
// items are what a large launch left open runs in on a CPU device with many threads. The filters of
// the black-level and gain maps take a run's texels from two loads when the run lies on one texel or
// on two neighbours, and load lane by lane otherwise: maps of one texel, maps far narrower than the
// image (as the preview's 64 x 64 over 1024 pixels is) and maps wider than it follow at that size.
TEST_F(PreviewPipes, EightPixelKernelsGiveTheOnePixelFormsBitsAtOddSizesWorkGroupShapesAndMapWidths)
{
    struct Case
    {
        const char* kernel;
        uint32_t width;
        uint32_t height;
        std::vector<std::pair<uint32_t, uint32_t>> groups;
    };
    const Case cases[] = {{"PreviewPipe", 37, 28, {{0, 0}}},
                          {"HqPreviewPipe", 37, 28, {{0, 0}}},
                          {"RemotePipe", 37, 28, {{0, 0}}},
                          {"HqPreviewPipe", 61, 45, {{4, 5}, {8, 1}}},
                          {"HqPreviewPipe", 9, 7, {{2, 7}}}};
    uint32_t seed = 400;
    for (const Case& c : cases) {
        const std::shared_ptr<KernelImpl>& kernel = fused.at(c.kernel)->getKernel();
        ASSERT_EQ(kernel->getPixelsPerItem(), 8u);
        const HostImage raw = rounded(randomImage(c.width, c.height, ++seed, -0.05, 1.05));
        // Two frames apart in every switch the kernels read: RGB input to the gain map, the tone
        // curve, YCbCr.
        for (const bool variant : {false, true}) {
            PreviewFrame frame = someFrame(seed);
            frame.gains.rgbInput = variant;
            frame.gains.offsetY = double(-0.02f);
            frame.ycbcr.enabled = !variant;
            const HostImage one = runOn(*onePixel->handle, *onePixelPipes.at(c.kernel), raw, frame, variant);
            ASSERT_EQ(one.width, c.width);
            for (const auto& group : c.groups) {
                SCOPED_TRACE(testing::Message() << c.kernel << " " << c.width << " x " << c.height << ", groups of "
                                                << group.first << " x " << group.second << ", variant " << variant);
                kernel->setLocalSize(group.first, group.second, 1);
                const HostImage eight = run(c.kernel, raw, frame, variant);
                kernel->setLocalSize(0, 0, 0);
                EXPECT_EQ(differingValues(eight, one), 0u);
            }
        }
    }
    const std::pair<uint32_t, uint32_t> mapSizes[] = {{1, 1}, {2, 3}, {64, 2}};
    const HostImage raw = rounded(randomImage(37, 28, 430, -0.05, 1.05));
    seed = 440;
    for (const auto& [width, height] : mapSizes) {
        PreviewFrame frame = someFrame(++seed);
        frame.levels.spatialBlackLevelMap = rounded(randomImage(width, height, seed, -5.0, 5.0));
        frame.gains.map = rounded(randomImage(width, height, seed + 1, 1.0, 1.8));
        const HostImage one = runOn(*onePixel->handle, *onePixelPipes.at("HqPreviewPipe"), raw, frame, true);
        EXPECT_EQ(differingValues(run("HqPreviewPipe", raw, frame), one), 0u) << "maps of " << width << " x " << height;
    }
}

TEST_F(PreviewPipes, RemoteKernelEndsAfterTheToneCurve)
{
    const HostImage raw = rounded(randomImage(40, 30, 310, 0.0, 1.0));
    PreviewFrame frame = someFrame(11);
    // The HSV and YCbCr settings are there, but the remote pipe has neither step.
    frame.ycbcr.enabled = true;
    EXPECT_LE(maxDifference(run("RemotePipe", raw, frame), developed(raw, frame, false)), 1e-4);
}

TEST_F(PreviewPipes, SwitchedOffToneCurveAndDoubledScaleFollowTheReferences)
{
    const HostImage raw = rounded(randomImage(24, 18, 320, 0.0, 1.0));
    PreviewFrame frame = someFrame(12);
    // Off through its settings, the tone curve hands its input on inside the fused kernel.
    frame.curve.enabled = false;
    EXPECT_LE(maxDifference(run("PreviewPipe", raw, frame, false), developed(raw, frame, true)), 1e-4);
    // Samples of 31 effective bits in the float container are stretched about twofold.
    frame.curve.enabled = true;
    frame.inputBitDepth = 31;
    EXPECT_LE(maxDifference(run("RemotePipe", raw, frame), developed(raw, frame, false)), 1e-4);
}

// A planar frame of three 16-bit planes as the camera road hands it in: a host buffer of random
// samples over the whole 16-bit range, with the extremes in the first pixels.
std::shared_ptr<Image> planarFrame(Handle& handle, uint32_t width, uint32_t height, uint32_t seed)
{
    std::vector<uint16_t> samples(size_t(width) * height * 3);
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> any(0, 65535);
    for (uint16_t& sample : samples) {
        sample = uint16_t(any(random));
    }
    samples[0] = 0;
    samples[1] = 65535;
    samples[size_t(width) * height] = 1023;
    return handle.getContext("Cpu")->createImage(Format::planar2d(width, height, DataType::RGB16_UNSIGNED),
                                                 samples.data(), ImageContext_OpenCl::BufferFlag);
}

// The kernel that reads the planar frame itself must see what the copy into a half-float image
// stored: the same bits out, at widths that leave part of the last item of a row empty (whose lanes
// must load nothing past the row, nor past the buffer on the last one), odd heights, work-group
// shapes that divide the launch, and bit depths whose scale takes samples past half's range (1 bit:
// up to 65535). The one-pixel form of the planar kernel, for devices with wide work-groups, follows.
// The high-quality stage holds both forms and must run the planar one for the buffer.
TEST_F(PreviewPipes, PlanarInputKernelGivesTheBitsOfTheCopyIntoAnImageFirst)
{
    struct Case
    {
        // The pipe the planar frame goes through, and the image kernel of the copying road.
        const char* planarPipe;
        const char* imageKernel;
        uint32_t width;
        uint32_t height;
        std::pair<uint32_t, uint32_t> group;
        uint32_t sampleBits;
    };
    const Case cases[] = {
        {"PreviewPipePlanar", "PreviewPipe", 37, 28, {0, 0}, 10},
        {"PreviewPipePlanar", "PreviewPipe", 37, 28, {0, 0}, 1},
        {"PreviewPipePlanar", "PreviewPipe", 61, 45, {8, 1}, 16},
        {"PreviewPipePlanar", "PreviewPipe", 9, 7, {2, 7}, 10},
        {"HqPreviewPipe", "HqPreviewPipe", 37, 29, {0, 0}, 10},
        {"HqPreviewPipe", "HqPreviewPipe", 61, 45, {4, 3}, 12},
    };
    uint32_t seed = 500;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.planarPipe << ", " << c.width << " x " << c.height << ", groups of "
                                        << c.group.first << " x " << c.group.second << ", " << c.sampleBits << " bits");
        const std::shared_ptr<KernelAlgorithm>& stage = fused.at(c.planarPipe);
        const std::shared_ptr<KernelImpl>& kernel =
            stage->getPlanarKernel() ? stage->getPlanarKernel() : stage->getKernel();
        ASSERT_EQ(kernel->getPixelsPerItem(), 8u);
        PreviewFrame frame = someFrame(++seed);
        frame.sampleBits = c.sampleBits;
        const std::shared_ptr<Image> raw = planarFrame(*device->handle, c.width, c.height, seed);
        const HostImage copied = runOn(*device->handle, *copyThenPreview.at(c.imageKernel), raw, frame, true);
        ASSERT_EQ(copied.width, c.width);
        kernel->setLocalSize(c.group.first, c.group.second, 1);
        const HostImage planar = runOn(*device->handle, *pipes.at(c.planarPipe), raw, frame, true);
        kernel->setLocalSize(0, 0, 0);
        EXPECT_EQ(differingValues(planar, copied), 0u);
        if (c.group.first == 0) {
            const std::shared_ptr<Image> onHost = planarFrame(*onePixel->handle, c.width, c.height, seed);
            EXPECT_EQ(
                differingValues(runOn(*onePixel->handle, *onePixelPipes.at(c.planarPipe), onHost, frame, true), copied),
                0u)
                << "one pixel a work item";
        }
    }
}

// The high-quality live mode hands the planar frame on unconverted; the noise filter copies it into
// an image only for a frame it stores or filters, and the fused stage reads the others itself.
// Frame by frame the result must be what the road that always copies gives: filtered frames
// averaged with the same history, the others developed alike. As the live renderers run it
// (single shot, no history frames), the filter passes the very planar frame on.
TEST_F(PreviewPipes, HqModeCopiesTheFrameOnlyForTheNoiseFilterAndKeepsItsBits)
{
    Handle& handle = *device->handle;
    const BuiltInChain& chain = chainNamed("HqPreviewPipe");
    struct Step
    {
        bool filtered;
        bool historyFrame;
    };
    struct Clip
    {
        const char* what;
        bool singleShot;
        std::vector<Step> steps;
    };
    const Clip clips[] = {
        {"filtered on and off within a clip",
         false,
         {{false, false}, {true, false}, {true, false}, {true, false}, {false, false}, {true, false}, {true, false}}},
        {"single shots without history, as on the live road", true, {{true, false}, {true, false}, {false, false}}},
        {"single shots after history frames",
         true,
         {{true, true}, {true, true}, {true, false}, {true, true}, {true, false}, {true, false}}},
    };
    PipeConfigurer_RawToRgbLowResHq mode;
    uint32_t seed = 541;
    for (const Clip& clip : clips) {
        // Fresh pipes, so that no filter starts with another clip's history.
        const std::shared_ptr<Pipe> handingOn = pipeOf(handle, chain, true, true, true);
        const std::shared_ptr<Pipe> alwaysCopying = pipeOf(handle, chain, true, true, true);
        // What the filter hands the fused stage.
        const std::shared_ptr<Pipe> filterOnly = handle.createPipe("FilterOnly");
        filterOnly->addSource("Input");
        for (const char* stage : {"ConvertInput", "TemporalNoiseFilter"}) {
            std::shared_ptr<Algorithm> algorithm =
                handle.createAlgorithm(stage == std::string("ConvertInput") ? "DataConversion" : stage);
            algorithm->setInstanceName(stage);
            filterOnly->addAlgorithm(algorithm, stage);
        }
        filterOnly->addSink("Output");
        filterOnly->connect("Input", "ConvertInput");
        filterOnly->connect("ConvertInput", "TemporalNoiseFilter");
        filterOnly->connect("TemporalNoiseFilter", "Output");

        int frameNumber = 0;
        bool historyHeld = false;
        for (const Step& step : clip.steps) {
            SCOPED_TRACE(testing::Message()
                         << clip.what << ", frame " << frameNumber << (step.historyFrame ? ", history" : "")
                         << (step.filtered ? ", filtered" : ", not filtered"));
            PreviewFrame frame = someFrame(540);
            frame.noiseFiltered = step.filtered;
            frame.singleShot = clip.singleShot;
            frame.historyFrame = step.historyFrame;
            frame.frameNumber = frameNumber++;
            const std::shared_ptr<Image> raw = planarFrame(handle, 29, 11, ++seed);
            const HostImage copied = runOn(handle, *alwaysCopying, raw, frame, true);
            bool handedOn = false;
            const HostImage handed = runOn(handle, *handingOn, raw, frame, true, &mode, &handedOn);
            EXPECT_TRUE(handedOn);
            const std::shared_ptr<Ticket> fromFilter =
                runTicket(handle, *filterOnly, raw, frame, true, &mode, &handedOn);
            if (step.historyFrame) {
                historyHeld = true;
                continue;
            }
            ASSERT_EQ(copied.width, 29u);
            EXPECT_EQ(differingValues(handed, copied), 0u);
            ASSERT_TRUE(fromFilter);
            if (clip.singleShot) {
                const bool works = step.filtered && historyHeld;
                EXPECT_EQ(fromFilter->getImage() == raw, !works);
                EXPECT_EQ(Algorithm_DataConversion::isPlanar16BitBuffer(*fromFilter->getImage()), !works);
                historyHeld = false;
            }
        }
    }
}

// Anything but three tightly packed 16-bit planes in a buffer would be indexed past its end.
TEST_F(PreviewPipes, PlanarInputKernelRefusesOtherStorage)
{
    const PreviewFrame frame = someFrame(520);
    std::shared_ptr<Context> host = device->handle->getContext("Cpu");
    const std::vector<uint16_t> zeros(8 * 8 * 4, 0);
    const std::pair<const char*, std::shared_ptr<Image>> inputs[] = {
        {"an image", host->createImage(Format::planar2d(8, 8, DataType::RGB16_UNSIGNED), zeros.data(), 0)},
        {"a packed buffer", host->createImage(Format::packed2d(8, 8, DataType::RGB16_UNSIGNED), zeros.data(),
                                              ImageContext_OpenCl::BufferFlag)},
        {"four planes", host->createImage(Format::planar2d(8, 8, DataType::RGBA16_UNSIGNED), zeros.data(),
                                          ImageContext_OpenCl::BufferFlag)},
    };
    for (const auto& [what, image] : inputs) {
        EXPECT_THROW(runOn(*device->handle, *pipes.at("PreviewPipePlanar"), image, frame, true), Exceptions::InvalidArg)
            << what;
    }
}

} // namespace
