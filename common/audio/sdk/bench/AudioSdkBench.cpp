// One block of the camera's array through the SPAC processor's process call against the same DSP
// stages called directly on the same buffers (the processor's own overhead: control reads, the input
// scatter and the interleaving). Prints "ratio SpacProcessor block / direct DSP chain" and the
// processor's real-time factor (processing time of a block / the block's duration, 10.67 ms).

#include "MicArrayFixture.h"
#include "RatioReporter.h"
#include "SpacDirectChain.h"
#include "framework/AudioSdk.h"
#include "framework/BaseProcessor.h"
#include "processors/SpacProcessor.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kBlock = 512;
constexpr int kBlocks = 16;

struct Inputs
{
    Inputs()
    {
        MicArrayFixture fixture(0, kBlock * kBlocks);
        camera = fixture.planeWave(-60.0f, 10.0f, 2, 0.1f, MicArrayFixture::Order::CameraInputs);
        slots = fixture.planeWave(-60.0f, 10.0f, 2, 0.1f, MicArrayFixture::Order::AnalysisSlots);
    }
    std::vector<std::vector<float>> camera, slots;
};

const Inputs& inputs()
{
    static const Inputs signals;
    return signals;
}

void BM_SpacProcessorBlock(benchmark::State& state)
{
    audioSdkInitialize();
    std::unique_ptr<vrprocessor::IProcessor> processor(audioSdkCreateProcessor(nullptr, 3));
    ProcessingConfig config;
    config.inputs = 8;
    config.outputs = 2;
    config.interleaved = 0;
    config.blockSize = kBlock;
    config.sampleRate = 48000;
    config.deviceName = "mk0";
    if (!processor || processor->init(config) != 0) {
        state.SkipWithError("no SPAC processor");
        return;
    }
    auto* base = dynamic_cast<BaseProcessor*>(processor.get());
    std::vector<std::vector<float*>> blocks(kBlocks, std::vector<float*>(8));
    std::vector<std::vector<float>> camera = inputs().camera;
    for (int b = 0; b < kBlocks; ++b) {
        for (size_t c = 0; c < 8; ++c) {
            blocks[static_cast<size_t>(b)][c] = camera[c].data() + b * kBlock;
        }
    }
    std::vector<float> out(2 * kBlock);
    float* outputs[] = {out.data()};
    int b = 0;
    double yaw = 0.0;
    for (auto _ : state) {
        base->listenerControl()->setYaw(yaw);
        processor->setInput(blocks[static_cast<size_t>(b)].data());
        processor->setOutput(outputs);
        processor->process();
        benchmark::DoNotOptimize(out.data());
        b = (b + 1) % kBlocks;
        yaw += 0.5;
    }
}

void BM_DirectDspChain(benchmark::State& state)
{
    SpacDirectChain chain(0);
    std::vector<std::vector<const float*>> blocks(kBlocks, std::vector<const float*>(8));
    const std::vector<std::vector<float>>& slots = inputs().slots;
    for (int b = 0; b < kBlocks; ++b) {
        for (size_t c = 0; c < 8; ++c) {
            blocks[static_cast<size_t>(b)][c] = slots[c].data() + b * kBlock;
        }
    }
    std::vector<float> out(2 * kBlock);
    int b = 0;
    double yaw = 0.0;
    for (auto _ : state) {
        // Control mode 1, the processor's default: the DSP control's limiter only.
        chain.process(blocks[static_cast<size_t>(b)].data(), 1.0, false, yaw, 2, out.data());
        benchmark::DoNotOptimize(out.data());
        b = (b + 1) % kBlocks;
        yaw += 0.5;
    }
}

BENCHMARK(BM_SpacProcessorBlock);
BENCHMARK(BM_DirectDspChain);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (!reporter.printRatio("SpacProcessor block / direct DSP chain", "BM_SpacProcessorBlock", "BM_DirectDspChain")) {
        std::fprintf(stderr, "no ratio SpacProcessor block / direct DSP chain: a benchmark did not run\n");
    }
    const double block = reporter.secondsPerIteration("BM_SpacProcessorBlock");
    if (block > 0.0) {
        std::printf("real-time factor SpacProcessor: %.4f\n", block / (kBlock / 48000.0));
    }
    benchmark::Shutdown();
    return 0;
}
