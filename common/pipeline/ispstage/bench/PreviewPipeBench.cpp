// One 1920 x 1080 three-channel Bayer frame, host bytes to host bytes, through the "RawToRgbLowRes"
// preview (one fused kernel) into 1920 x 1080 RGBA8, against the same ten members as stand-alone
// stages, and against OpenCV on the same data as a 3840 x 2160 mosaic (bilinear demosaic, the
// colour matrix, a gamma lookup, an area resize to 1920 x 1080).
#include "Dimensions.h"
#include "DimensionsFactory.h"
#include "IspWrapper.h"
#include "PipeBenchRun.h"
#include "SmokeFlag.h"
#include "TestKernelCache.h"

#include "BuiltInChains.h"
#include "BuiltInKernelSource.h"
#include "ItemFactory_Default.h"
#include "PipeChainBuilder.h"
#include "PipeConfigurerBase.h"
#include "PipeConfigurerFactory.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace {

// The frame's size; a smoke run (--smoke) takes a quarter of each side.
int Width = 1920;
int Height = 1080;

// The preview chain with each member of the fused stage a stage of its own; every member's
// single kernel is in the built-in source under its instance name.
class UnfusedPreview : public IxaIsp::PipeConfigurerBase
{
public:
    void configure() override
    {
        IxaIsp::PipeChainBuilder chain(*this);
        chain.addStage("TemporalFrameHandler", "TemporalFrameHandler");
        chain.addStage("DeadPixelRemoval", "DeadPixelRemoval");
        chain.addStage("DataConversion", "ConvertInput");
        for (const IxaIsp::BuiltInChainMember& member : IxaIsp::PipeChainBuilder::builtInChain("PreviewPipe").members) {
            chain.addStage(member.typeName, member.instanceName);
        }
        chain.addStage("Scaler", "Scaler");
        chain.addStage("DataConversion", "ConvertOutput");
        chain.finish();
    }
};

class BenchFactory : public IxaIsp::ItemFactory_Default
{
public:
    void registerItems() override
    {
        ItemFactory_Default::registerItems();
        registerPipeConfigurerFactory(
            "UnfusedPreview", std::make_shared<IxaIsp::PipeConfigurerFactoryFor<UnfusedPreview>>("UnfusedPreview"));
    }
};

// 10-bit codes of a smooth picture, three planes of 16-bit samples.
const std::vector<uint16_t>& rawPlanes()
{
    static const std::vector<uint16_t> planes = smoothRawPlanes(Width, Height, 3);
    return planes;
}

void runPreview(benchmark::State& state, const char* mode)
{
    if (PipeBenchRun::record() == nullptr) {
        state.SkipWithError("no OpenCL device");
        return;
    }
    DimensionsFactory factory(2 * Width, 2 * Height, 10);
    const Dimensions input = factory.get(3, 1, 0, 10);
    Dimensions output = input;
    output.channels = 4;
    output.layout = Dimensions::Packed;
    output.containerBits = 8;
    output.bitDepth = 8;
    const IxaIsp::KernelSourceText builtIn = IxaIsp::builtInKernelSource();
    PipeBenchRun run;
    if (!run.open(mode, input, output,
                  IspWrapper::create(std::make_shared<BenchFactory>(), std::string(builtIn.text, builtIn.size - 1)))) {
        state.SkipWithError("the preview pipe could not run");
        return;
    }
    const std::vector<uint16_t>& raw = rawPlanes();
    run.run(state, raw.data(), raw.size() * sizeof(uint16_t), "the preview pipe could not run");
}

void fusedPreview(benchmark::State& state)
{
    runPreview(state, "RawToRgbLowRes");
}

void unfusedPreview(benchmark::State& state)
{
    runPreview(state, "UnfusedPreview");
}

// The planes as the full-resolution mosaic they were binned from: each sample set is one 2 x 2
// cell R G / G B.
cv::Mat mosaic()
{
    const std::vector<uint16_t>& raw = rawPlanes();
    cv::Mat mosaic(2 * Height, 2 * Width, CV_16UC1);
    for (int y = 0; y < Height; ++y) {
        uint16_t* even = mosaic.ptr<uint16_t>(2 * y);
        uint16_t* odd = mosaic.ptr<uint16_t>(2 * y + 1);
        for (int x = 0; x < Width; ++x) {
            const size_t at = size_t(y) * Width + x;
            even[2 * x] = raw[at];
            even[2 * x + 1] = raw[size_t(Width) * Height + at];
            odd[2 * x] = raw[size_t(Width) * Height + at];
            odd[2 * x + 1] = raw[2 * size_t(Width) * Height + at];
        }
    }
    return mosaic;
}

void openCvPreview(benchmark::State& state)
{
    const cv::Mat raw = mosaic();
    const cv::Matx33f matrix(1.6f, -0.4f, -0.2f, -0.3f, 1.5f, -0.2f, 0.0f, -0.5f, 1.5f);
    cv::Mat lookup(1, 256, CV_8UC1);
    for (int i = 0; i < 256; ++i) {
        const double v = i / 255.0;
        lookup.at<uint8_t>(i) =
            cv::saturate_cast<uint8_t>(255.0 * (v <= 0.018 ? 4.5 * v : 1.099 * std::pow(v, 0.45) - 0.099));
    }
    cv::Mat rgb;
    cv::Mat corrected;
    cv::Mat eight;
    cv::Mat encoded;
    cv::Mat small;
    for (auto _ : state) {
        cv::demosaicing(raw, rgb, cv::COLOR_BayerRG2RGB);
        cv::transform(rgb, corrected, matrix);
        corrected.convertTo(eight, CV_8U, 255.0 / 1023.0);
        cv::LUT(eight, lookup, encoded);
        cv::resize(encoded, small, cv::Size(Width, Height), 0, 0, cv::INTER_AREA);
        benchmark::DoNotOptimize(small.data);
    }
}

BENCHMARK(fusedPreview)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(unfusedPreview)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(openCvPreview)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (takeSmokeFlag(&argc, argv)) {
        Width /= 4;
        Height /= 4;
        PipeBenchRun::warmUpFrames = PipeBenchRun::SmokeWarmUpFrames;
    }
    QCoreApplication app(argc, argv);
    TestKernelCache cache("preview-bench-pocl");
    return runAndPrintRatios(&argc, argv,
                             {{"fused preview / unfused", "fusedPreview/real_time", "unfusedPreview/real_time"},
                              {"preview / OpenCV", "fusedPreview/real_time", "openCvPreview/real_time"}});
}
