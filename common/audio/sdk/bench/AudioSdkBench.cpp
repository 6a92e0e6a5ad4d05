// One block of the camera's array through the SPAC processor's process call against the same DSP
// stages called directly on the same buffers (the processor's own overhead: control reads, the input
// scatter and the interleaving). Prints "ratio SpacProcessor block / direct DSP chain" and the
// processor's real-time factor (processing time of a block / the block's duration, 10.67 ms). The same
// for the binaural processor of eight positioned sources against its stages called directly, with the
// real-time factors of both binaural processors and of the ambisonic one.

#include "BinauralChain.h"
#include "MicArrayFixture.h"
#include "RatioReporter.h"
#include "SpacDirectChain.h"
#include "framework/AudioSdk.h"
#include "framework/BaseProcessor.h"
#include "processors/SpacProcessor.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <random>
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

constexpr int kSources = 8;

// Eight noise sources, kBlocks blocks each.
const std::vector<std::vector<float>>& sourceSignals()
{
    static const std::vector<std::vector<float>> signals = [] {
        std::mt19937 random(7);
        std::uniform_real_distribution<float> uniform(-0.1f, 0.1f);
        std::vector<std::vector<float>> s(kSources, std::vector<float>(kBlock * kBlocks));
        for (auto& channel : s) {
            for (float& v : channel) {
                v = uniform(random);
            }
        }
        return s;
    }();
    return signals;
}

// A binaural processor of type 1 or 2 over the eight sources, placed around the listener.
void runPositionedSources(benchmark::State& state, int type)
{
    audioSdkInitialize();
    std::unique_ptr<vrprocessor::IProcessor> processor(audioSdkCreateProcessor(nullptr, type));
    ProcessingConfig config;
    config.inputs = kSources;
    config.outputs = 2;
    config.interleaved = 0;
    config.blockSize = kBlock;
    config.sampleRate = 48000;
    if (!processor || processor->init(config) != 0) {
        state.SkipWithError("no binaural processor");
        return;
    }
    auto* base = dynamic_cast<BaseProcessor*>(processor.get());
    for (int i = 0; i < kSources; ++i) {
        base->inputSpatialControl()->setChannelType(i, 0);
        base->inputSpatialControl()->setChannelDirection(i, 45.0 * i - 150.0, 5.0 * (i % 3), 0.5 + 3.0 * i);
    }
    std::vector<std::vector<float>> signals = sourceSignals();
    std::vector<std::vector<float*>> blocks(kBlocks, std::vector<float*>(kSources));
    for (int b = 0; b < kBlocks; ++b) {
        for (size_t c = 0; c < kSources; ++c) {
            blocks[static_cast<size_t>(b)][c] = signals[c].data() + b * kBlock;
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

void BM_BinauralProcessorBlock(benchmark::State& state)
{
    runPositionedSources(state, 1);
}

void BM_BinauralProcessorLCBlock(benchmark::State& state)
{
    runPositionedSources(state, 2);
}

void BM_DirectBinauralChain(benchmark::State& state)
{
    // Control mode 1, the processor's default: the DSP control's limiter only.
    BinauralChain chain(kSources, 2);
    for (int i = 0; i < kSources; ++i) {
        direction_table_set(chain.directions(), i, 45.0f * i - 150.0f, 5.0f * (i % 3), 0.5f + 3.0f * i);
        chain.buffers()->distanceModel[static_cast<size_t>(i)] = 1;
    }
    const std::vector<std::vector<float>>& signals = sourceSignals();
    std::vector<std::vector<const float*>> blocks(kBlocks, std::vector<const float*>(kSources));
    for (int b = 0; b < kBlocks; ++b) {
        for (size_t c = 0; c < kSources; ++c) {
            blocks[static_cast<size_t>(b)][c] = signals[c].data() + b * kBlock;
        }
    }
    std::vector<float> left(kBlock), right(kBlock), out(2 * kBlock);
    int b = 0;
    double yaw = 0.0;
    for (auto _ : state) {
        chain.process(blocks[static_cast<size_t>(b)].data(), yaw, 0.0, 0.0, 1.0f, left.data(), right.data());
        // The interleaving the processor does too.
        for (int n = 0; n < kBlock; ++n) {
            out[static_cast<size_t>(2 * n)] = left[static_cast<size_t>(n)];
            out[static_cast<size_t>(2 * n + 1)] = right[static_cast<size_t>(n)];
        }
        benchmark::DoNotOptimize(out.data());
        b = (b + 1) % kBlocks;
        yaw += 0.5;
    }
}

// First-order ambisonics of the eight sources' first four signals, turning with the listener.
void BM_ShBinauralProcessorBlock(benchmark::State& state)
{
    audioSdkInitialize();
    std::unique_ptr<vrprocessor::IProcessor> processor(audioSdkCreateProcessor(nullptr, 16));
    ProcessingConfig config;
    config.inputs = 4;
    config.outputs = 2;
    config.interleaved = 0;
    config.blockSize = kBlock;
    config.sampleRate = 48000;
    if (!processor || processor->init(config) != 0) {
        state.SkipWithError("no ambisonic processor");
        return;
    }
    auto* base = dynamic_cast<BaseProcessor*>(processor.get());
    std::vector<std::vector<float>> signals = sourceSignals();
    std::vector<std::vector<float*>> blocks(kBlocks, std::vector<float*>(4));
    for (int b = 0; b < kBlocks; ++b) {
        for (size_t c = 0; c < 4; ++c) {
            blocks[static_cast<size_t>(b)][c] = signals[c].data() + b * kBlock;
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

BENCHMARK(BM_SpacProcessorBlock);
BENCHMARK(BM_DirectDspChain);
BENCHMARK(BM_BinauralProcessorBlock);
BENCHMARK(BM_DirectBinauralChain);
BENCHMARK(BM_BinauralProcessorLCBlock);
BENCHMARK(BM_ShBinauralProcessorBlock);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (!reporter.printRatio("SpacProcessor block / direct DSP chain", "BM_SpacProcessorBlock", "BM_DirectDspChain")) {
        std::fprintf(stderr, "no ratio SpacProcessor block / direct DSP chain: a benchmark did not run\n");
    }
    if (!reporter.printRatio("BinauralProcessor block / direct DSP chain", "BM_BinauralProcessorBlock",
                             "BM_DirectBinauralChain")) {
        std::fprintf(stderr, "no ratio BinauralProcessor block / direct DSP chain: a benchmark did not run\n");
    }
    const std::pair<const char*, const char*> factors[] = {
        {"SpacProcessor", "BM_SpacProcessorBlock"},
        {"BinauralProcessor 8 sources", "BM_BinauralProcessorBlock"},
        {"BinauralProcessorLC 8 sources", "BM_BinauralProcessorLCBlock"},
        {"ShBinauralProcessor", "BM_ShBinauralProcessorBlock"}};
    for (const auto& [what, name] : factors) {
        const double block = reporter.secondsPerIteration(name);
        if (block > 0.0) {
            std::printf("real-time factor %s: %.4f\n", what, block / (kBlock / 48000.0));
        }
    }
    benchmark::Shutdown();
    return 0;
}
