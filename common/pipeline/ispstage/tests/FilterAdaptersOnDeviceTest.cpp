// The filter and geometry adapters with their real algorithms on the machine's OpenCL device: a
// ticket's sections and metadata, through the adapter, change what the kernel makes of a frame.

#include "EndToEndTestSupport.h"
#include "FrameIoTestSupport.h"
#include "IspWrapper.h"
#include "SdiTestFrame.h"

#include "ChromaNoiseFilterTicketSection.h"
#include "DemosaicTicketSection.h"
#include "SharpenTicketSection.h"
#include "SolidColorTicketSection.h"
#include "SpatialNoiseFilterTicketSection.h"

#include "BuiltInKernelSource.h"
#include "ClContextRecord.h"
#include "Dimensions.h"
#include "FramePool.h"
#include "ItemFactory_Default.h"
#include "OpenClTestSupport.h"
#include "Pipe.h"
#include "PipeChainBuilder.h"
#include "PipeConfigurerBase.h"
#include "PipeConfigurerFactory.h"
#include "ReadableFrame.h"
#include "SDITicketSection.h"
#include "SdiMetadataTicketSection.h"
#include "Ticket.h"
#include "WritableFrame.h"

#include <CL/cl.h>
#include <QVariantMap>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int Width = 16;
constexpr int Height = 16;

using Samples = std::vector<uint16_t>;

// Input -> the stages -> Output, each stage of a "type:instance" pair.
class StagesConfigurer : public IxaIsp::PipeConfigurerBase
{
public:
    explicit StagesConfigurer(std::vector<std::pair<std::string, std::string>> stages)
        : stages(std::move(stages))
    {
    }

    void configure() override
    {
        IxaIsp::PipeChainBuilder chain(*this);
        for (const auto& stage : stages) {
            chain.addStage(stage.first, stage.second);
        }
        chain.finish();
    }

private:
    const std::vector<std::pair<std::string, std::string>> stages;
};

class StagesFactory : public IxaIsp::PipeConfigurerFactory
{
public:
    StagesFactory(std::string name, std::vector<std::pair<std::string, std::string>> stages)
        : name(std::move(name))
        , stages(std::move(stages))
    {
    }

    std::shared_ptr<IxaIsp::PipeConfigurer> create(IxaIsp::Handle* handle) override
    {
        auto configurer = std::make_shared<StagesConfigurer>(stages);
        configurer->setName(name);
        configurer->setHandle(handle);
        return configurer;
    }

private:
    const std::string name;
    const std::vector<std::pair<std::string, std::string>> stages;
};

// What a frame of a case is developed from: the ticket's sections, flags and metadata.
using TicketSetup = std::function<void(Ticket&)>;
// Checks the two developments of a case against the input and each other.
using Check = std::function<void(const Samples& input, const Samples& first, const Samples& second)>;

struct AdapterCase
{
    const char* adapter;
    // Between the input and the output conversions.
    std::vector<std::pair<std::string, std::string>> stages;
    int outputScale; // the output's size over the input's
    TicketSetup first;
    TicketSetup second;
    Check check;
    // The stage's per-instance switches for both frames.
    QVariantMap overrides;
};

std::ostream& operator<<(std::ostream& stream, const AdapterCase& c)
{
    return stream << c.adapter;
}

// Colour samples (the output has three channels).
double meanDifference(const Samples& a, const Samples& b)
{
    EXPECT_EQ(a.size(), b.size());
    double sum = 0.0;
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        sum += std::abs(double(a[i]) - double(b[i]));
    }
    return n > 0 ? sum / double(n) : 0.0;
}

// The mean step between horizontal neighbours of three-channel pixels of that width.
double roughness(const Samples& rgb, int width)
{
    double sum = 0.0;
    size_t count = 0;
    const size_t rows = rgb.size() / (size_t(width) * 3);
    for (size_t y = 0; y < rows; ++y) {
        for (size_t x = 0; x + 1 < size_t(width); ++x) {
            for (size_t c = 0; c < 3; ++c) {
                const size_t i = (y * size_t(width) + x) * 3 + c;
                sum += std::abs(double(rgb[i + 3]) - double(rgb[i]));
                ++count;
            }
        }
    }
    return count > 0 ? sum / double(count) : 0.0;
}

// The input's colour channels, as the output holds them.
Samples colourOf(const Samples& rgba)
{
    Samples rgb;
    for (size_t i = 0; i < rgba.size(); ++i) {
        if (i % 4 != 3) {
            rgb.push_back(rgba[i]);
        }
    }
    return rgb;
}

// Half-float intermediates keep about eleven bits: a pass-through lies within this of the input.
constexpr double PassThrough = 65535.0 / 2048.0;
// A filter that acts moves the picture by more than this on average.
constexpr double Acts = 40.0;

template <class S>
TicketSetup withSection(const std::function<void(S&)>& fill)
{
    return [fill](Ticket& ticket) {
        auto section = std::make_shared<S>();
        fill(*section);
        ticket.addSection(section);
    };
}

const TicketSetup nothing = [](Ticket&) {};

// The camera's metadata block with a lens, rolled by that many degrees.
TicketSetup withLens(float roll)
{
    return [roll](Ticket& ticket) {
        SdiTestFrame frame(2, 42);
        const int camera = frame.addCamera(6);
        // The block's own offsets (its payload's plus the four header bytes).
        SdiCameraBlock& block = frame.cameraBlock(camera);
        block.setF32(56, 1000.0f); // optical centre
        block.setF32(60, 1050.0f);
        block.setF32(40, roll);
        block.setF32(456, 195.0f); // field of view
        const std::shared_ptr<SDITicketSection> sdi = frame.open();
        ASSERT_TRUE(sdi);
        ticket.addSection(sdi);
        QString error;
        const auto metadata = sdi->parseMetadata(ticket, error);
        ASSERT_TRUE(metadata) << error.toStdString();
        ticket.addSection(metadata);
    };
}

void expectPassThrough(const Samples& input, const Samples& output)
{
    ASSERT_EQ(output.size(), colourOf(input).size());
    const Samples rgb = colourOf(input);
    for (size_t i = 0; i < rgb.size(); ++i) {
        ASSERT_LE(std::abs(double(output[i]) - double(rgb[i])), PassThrough)
            << "sample " << i << " is " << output[i] << ", the input's " << rgb[i];
    }
}

// Off without its section (the ticket's input kind takes sections as optional), on with it:
// the picture moves by more than minimum on average and gets smoother or rougher.
Check offThenActing(bool smoother, double minimum)
{
    return [smoother, minimum](const Samples& input, const Samples& off, const Samples& on) {
        expectPassThrough(input, off);
        // Both frames take the same half-float road, so only the filter tells them apart.
        EXPECT_GT(meanDifference(on, off), minimum);
        if (smoother) {
            EXPECT_LT(roughness(on, Width), roughness(off, Width));
        } else {
            EXPECT_GT(roughness(on, Width), roughness(off, Width));
        }
    };
}

std::vector<AdapterCase> adapterCases()
{
    const auto colour = [](float r, float g, float b) {
        return withSection<SolidColorTicketSection>([=](SolidColorTicketSection& s) {
            s.red = r;
            s.green = g;
            s.blue = b;
        });
    };
    return {
        // Low-pass strengths 0 against the strongest: the demosaicked picture gets smoother.
        {"Cfai",
         {{"SeparateComponents", "SeparateComponents"}, {"Cfai", "Cfai"}},
         2,
         withSection<DemosaicTicketSection>([](DemosaicTicketSection& s) {
             s.chromaLowPassStrength = 0.0f;
             s.lumaLowPassStrength = 0.0f;
         }),
         withSection<DemosaicTicketSection>([](DemosaicTicketSection& s) {
             s.chromaLowPassStrength = 200.0f;
             s.lumaLowPassStrength = 100.0f;
         }),
         [](const Samples&, const Samples& sharp, const Samples& soft) {
             EXPECT_GT(meanDifference(sharp, soft), Acts);
             EXPECT_LT(roughness(soft, 2 * Width), roughness(sharp, 2 * Width));
         },
         {}},
        {"ChromaNoiseFilter",
         {{"ChromaNoiseFilter", "ChromaNoiseFilter"}},
         1,
         nothing,
         withSection<ChromaNoiseFilterTicketSection>([](ChromaNoiseFilterTicketSection& s) {
             s.strength = 100.0f;
             s.radius = 2;
         }),
         offThenActing(true, Acts),
         {}},
        {"SpatialNoiseFilter",
         {{"SpatialNoiseFilter", "SpatialNoiseFilter"}},
         1,
         nothing,
         withSection<SpatialNoiseFilterTicketSection>([](SpatialNoiseFilterTicketSection& s) { s.strength = 100.0f; }),
         // Its threshold is at most 100 / 65 / 1024 of the range: a small move.
         offThenActing(true, 4.0),
         {}},
        {"Sharpen",
         {{"RgbToHsv", "RgbToHsv"}, {"Sharpen", "Sharpen"}, {"HsvToRgb", "HsvToRgb"}},
         1,
         nothing,
         withSection<SharpenTicketSection>([](SharpenTicketSection& s) {
             s.amount = 100.0f;
             s.radius = 2.0f;
             s.suppression = 0.0f;
         }),
         offThenActing(false, Acts),
         {}},
        // A frame whose coded data is incomplete shows nothing of the lens circle.
        {"Mask",
         {{"Mask", "Mask"}},
         1,
         nothing,
         [](Ticket& ticket) { ticket.incomplete = true; },
         [](const Samples& input, const Samples& whole, const Samples& missing) {
             const Samples rgb = colourOf(input);
             const size_t centre = (size_t(Height / 2) * Width + Width / 2) * 3;
             ASSERT_EQ(whole.size(), rgb.size());
             for (size_t c = 0; c < 3; ++c) {
                 EXPECT_LE(std::abs(double(whole[centre + c]) - double(rgb[centre + c])), PassThrough);
                 EXPECT_EQ(missing[centre + c], 0);
             }
             EXPECT_EQ(*std::max_element(missing.begin(), missing.end()), 0);
         },
         {}},
        // The stage switches the dewarp on; the lens of the frame's metadata steers it.
        {"Dewarp",
         {{"Dewarp", "Dewarp"}},
         1,
         withLens(0.0f),
         withLens(30.0f),
         [](const Samples& input, const Samples& upright, const Samples& rolled) {
             EXPECT_GT(meanDifference(upright, colourOf(input)), Acts);
             EXPECT_GT(meanDifference(rolled, upright), Acts);
         },
         QVariantMap{{"Dewarp", QVariantMap{{"enabled", true}}}}},
        {"SolidColor",
         {{"SolidColor", "SolidColor"}},
         1,
         colour(0.25f, 0.5f, 0.75f),
         colour(1.0f, 0.0f, 0.125f),
         [](const Samples&, const Samples& first, const Samples& second) {
             const double expected[2][3] = {{0.25, 0.5, 0.75}, {1.0, 0.0, 0.125}};
             const Samples* outputs[2] = {&first, &second};
             for (int k = 0; k < 2; ++k) {
                 ASSERT_EQ(outputs[k]->size(), size_t(Width) * Height * 3);
                 for (size_t i = 0; i < outputs[k]->size(); ++i) {
                     ASSERT_LE(std::abs(double((*outputs[k])[i]) - expected[k][i % 3] * 65535.0), PassThrough)
                         << "colour " << k << ", sample " << i;
                 }
             }
         },
         {}},
    };
}

// The library's default factory with one pipe per case: its stages between the conversions.
class AdapterPipesFactory : public IxaIsp::ItemFactory_Default
{
public:
    void registerItems() override
    {
        IxaIsp::ItemFactory_Default::registerItems();
        for (const AdapterCase& c : adapterCases()) {
            std::vector<std::pair<std::string, std::string>> stages{{"DataConversion", "ConvertInput"}};
            stages.insert(stages.end(), c.stages.begin(), c.stages.end());
            stages.emplace_back("DataConversion", "ConvertOutput");
            registerPipeConfigurerFactory(std::string("Adapted") + c.adapter,
                                          std::make_shared<StagesFactory>(std::string("Adapted") + c.adapter, stages));
        }
    }
};

// A packed RGBA buffer of 16-bit samples.
Dimensions packedBuffer(int width, int height, int channels)
{
    return EndToEndTest::packedBuffer(width, height, channels, 16);
}

// A gentle gradient with a fine, repeatable texture in every channel, opaque.
Samples inputPicture()
{
    Samples samples(size_t(Width) * Height * 4);
    for (int y = 0; y < Height; ++y) {
        for (int x = 0; x < Width; ++x) {
            for (int c = 0; c < 4; ++c) {
                const double texture = 0.04 * (((x * 7 + y * 13 + c * 5) % 11) / 10.0 - 0.5);
                const double value = c == 3 ? 1.0 : 0.3 + 0.2 * x / Width + 0.1 * c + texture;
                samples[(size_t(y) * Width + x) * 4 + size_t(c)] = uint16_t(std::lround(value * 65535.0));
            }
        }
    }
    return samples;
}

class FilterAdaptersOnDevice : public ::testing::TestWithParam<AdapterCase>
{
protected:
    static void SetUpTestSuite()
    {
        record = sharedRecord();
        if (record == nullptr) {
            return;
        }
        const IxaIsp::KernelSourceText builtIn = IxaIsp::builtInKernelSource();
        wrapper =
            IspWrapper::create(std::make_shared<AdapterPipesFactory>(), std::string(builtIn.text, builtIn.size - 1));
    }

    static void TearDownTestSuite() { wrapper.reset(); }

    void SetUp() override
    {
        if (record == nullptr) {
            GTEST_SKIP() << "no OpenCL device on this machine";
        }
        ASSERT_TRUE(wrapper) << "the wrapper could not be set up";
    }

    // Develops the input picture under a ticket made by setup; the output's samples.
    Samples develop(int pipe, const TicketSetup& setup, const QVariantMap& overrides)
    {
        const AdapterCase& c = GetParam();
        const Dimensions input = packedBuffer(Width, Height, 4);
        const Dimensions output = packedBuffer(Width * c.outputScale, Height * c.outputScale, 3);
        const auto inputPool = IspStageTest::framePool("AdaptedInput", input, 1);
        const auto outputPool = IspStageTest::framePool("AdaptedOutput", output, 1);

        Ticket ticket;
        ticket.sourceId = 0;
        // Sections are optional for this kind: an absent one switches its filter off.
        ticket.inputKind = InputKind::Dpx;
        ticket.frameNumber = ++frameNumber;
        ticket.clipName = "adapted" + std::to_string(frameNumber);
        setup(ticket);

        const Samples picture = inputPicture();
        std::shared_ptr<WritableFrame> in = inputPool->getFreeFrame(ticket.frameNumber);
        EXPECT_TRUE(in);
        if (!in) {
            return {};
        }
        EXPECT_EQ(IspStageTest::writeFrame(*record, *in, picture.data(), picture.size() * sizeof(uint16_t)),
                  CL_SUCCESS);
        in->ticket() = ticket;
        in->writeDone(true);
        std::shared_ptr<ReadableFrame> ready = inputPool->getReadyFrame();
        std::shared_ptr<WritableFrame> out = outputPool->getFreeFrame(ticket.frameNumber);
        out->ticket() = ticket;
        EXPECT_TRUE(wrapper->process(ready, input, out, output, pipe, overrides));
        std::shared_ptr<ReadableFrame> result = outputPool->getReadyFrame();
        EXPECT_TRUE(result);
        if (!result) {
            return {};
        }
        EXPECT_TRUE(result->ticket().errorText.empty()) << result->ticket().errorText;
        const IspStageTest::Pixels bytes = IspStageTest::readBack(*record, *result);
        Samples samples(bytes.size() / sizeof(uint16_t));
        std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(uint16_t));
        result->readDone();
        return samples;
    }

    static ClContextRecord* record;
    static std::shared_ptr<IspWrapper> wrapper;
    static int frameNumber;
};

ClContextRecord* FilterAdaptersOnDevice::record = nullptr;
std::shared_ptr<IspWrapper> FilterAdaptersOnDevice::wrapper;
int FilterAdaptersOnDevice::frameNumber = 0;

TEST_P(FilterAdaptersOnDevice, TicketSettingsReachTheKernelThroughTheAdapter)
{
    const AdapterCase& c = GetParam();
    const int pipe = wrapper->createPipe(std::string("Adapted") + c.adapter);
    ASSERT_GE(pipe, 0);
    const Samples first = develop(pipe, c.first, c.overrides);
    const Samples second = develop(pipe, c.second, c.overrides);
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    c.check(inputPicture(), first, second);
}

INSTANTIATE_TEST_SUITE_P(Adapters, FilterAdaptersOnDevice, ::testing::ValuesIn(adapterCases()),
                         [](const ::testing::TestParamInfo<AdapterCase>& info) { return info.param.adapter; });

} // namespace
