// One block of the camera's array through the SPAC processor's process call against the same DSP
// stages called directly on the same buffers (the processor's own overhead: control reads, the input
// scatter and the interleaving). Prints "ratio SpacProcessor block / direct DSP chain" and the
// processor's real-time factor (processing time of a block / the block's duration, 10.67 ms). The same
// for the binaural processor of eight positioned sources against its stages called directly, with the
// real-time factors of both binaural processors and of the ambisonic one.
// Then a VBAP processor block of 8 inputs on the 5-loudspeaker preset against a plain mix of the same
// inputs with its final gains held constant ("ratio VbapProcessor block / plain constant-gain mix"),
// and the real-time factors of the low-complexity and phone-array renderers.

#include "BinauralChain.h"
#include "MicArrayFixture.h"
#include "RatioReporter.h"
#include "SpacDirectChain.h"
#include "framework/AudioSdk.h"
#include "framework/BaseProcessor.h"
#include "layout/VbapTable.h"
#include "processors/SpacProcessor.h"

#include <algorithm>
#include <cmath>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <random>
#include <vector>

namespace {

// At 48 kHz a block lasts 10.67 ms, and the 16 blocks, 8192 samples in total, repeat after about
// 171 ms.
constexpr int kBlock = 512;
constexpr int kBlocks = 16;

// One synthetic plane wave in two channel orders: camera as the processor's inputs take it, slots
// already in the order of the analysis. The direct chain can thus skip the input scatter, which
// then counts as processor overhead in the ratio.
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
    // Built at the first call and shared afterwards. The benchmarks call this before their timed
    // loops, so the synthesis of the wave is not measured.
    static const Inputs signals;
    return signals;
}

// Processes one block of the signals per iteration, in turn, into `outputs` interleaved channels.
// With a listener to turn, its yaw grows by half a degree per block, as a head would move.
void runBlocks(benchmark::State& state, vrprocessor::IProcessor* processor, std::vector<std::vector<float>>& signals,
               int block, int outputs, BaseProcessor* turning = nullptr)
{
    // Whole blocks only; a remainder at the end is not played. The signals must hold at least one
    // block, or the step to the next block would divide by zero.
    const int blocks = static_cast<int>(signals[0].size()) / block;
    // The channel pointers are worked out before timing starts: with 512-sample blocks, block 3 of
    // a channel starts at sample 1536. They point into signals, which therefore has to live
    // through the loop.
    std::vector<std::vector<float*>> pointers(static_cast<size_t>(blocks));
    for (int b = 0; b < blocks; ++b) {
        for (auto& channel : signals) {
            pointers[static_cast<size_t>(b)].push_back(channel.data() + b * block);
        }
    }
    std::vector<float> out(static_cast<size_t>(outputs * block));
    // The outputs are interleaved, so one pointer to outputs * block samples is enough: 1024 for
    // stereo blocks of 512.
    float* outputPointers[] = {out.data()};
    int b = 0;
    double yaw = 0.0;
    for (auto _ : state) {
        // The yaw is set inside the timed part, so the cost of the control call belongs to the
        // result.
        if (turning) {
            turning->listenerControl()->setYaw(yaw);
            yaw += 0.5;
        }
        processor->setInput(pointers[static_cast<size_t>(b)].data());
        processor->setOutput(outputPointers);
        processor->process();
        // Tells the compiler that the output is used, so that the work producing it is not
        // removed.
        benchmark::DoNotOptimize(out.data());
        b = (b + 1) % blocks;
    }
}

void BM_SpacProcessorBlock(benchmark::State& state)
{
    // Benchmarks that create a processor initialise the SDK themselves, because a filter on the
    // command line can run any one of them alone.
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
    // A copy, because runBlocks hands out non-const channel pointers and the shared signals are
    // const.
    std::vector<std::vector<float>> camera = inputs().camera;
    runBlocks(state, processor.get(), camera, kBlock, 2, base);
}

// Denominator of the first ratio: the same wave, block size and yaw path (0, 0.5, 1.0 degrees and
// on) as BM_SpacProcessorBlock, so that both sides are steered alike. A change to one has to be
// made in the other too.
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
        // The fixed seed gives the same noise in every run, and both sides of the binaural ratio
        // read these same signals.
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
        // Azimuths run from -150 to 165 in steps of 45, the next argument cycles through 0, 5 and
        // 10, and the last grows from 0.5 to 21.5. BM_DirectBinauralChain repeats these formulas
        // and has to stay equal, or the ratio would compare different scenes.
        base->inputSpatialControl()->setChannelDirection(i, 45.0 * i - 150.0, 5.0 * (i % 3), 0.5 + 3.0 * i);
    }
    std::vector<std::vector<float>> signals = sourceSignals();
    runBlocks(state, processor.get(), signals, kBlock, 2, base);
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
        // The same positions as in runPositionedSources; source 4, for example, gets 30, 5 and
        // 12.5.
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
        // The yaw follows the path runBlocks gives the processor. The result is planar, one buffer
        // per ear.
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
    // First order has (1 + 1)^2 = 4 channels. Four plain noise signals fill them without being
    // encoded as a sound field, which is enough for timing.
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
    std::vector<std::vector<float>> ambisonic(signals.begin(), signals.begin() + 4);
    runBlocks(state, processor.get(), ambisonic, kBlock, 2, base);
}

ProcessingConfig planarConfig(int inputs, int outputs, int block, const char* device)
{
    ProcessingConfig config;
    config.inputs = inputs;
    config.outputs = outputs;
    config.interleaved = 0;
    config.blockSize = block;
    // printRealTimeFactor divides by the same 48000, so the two have to change together.
    config.sampleRate = 48000;
    config.deviceName = device;
    return config;
}

std::vector<std::vector<float>> noiseChannels(int channels, int length)
{
    std::vector<std::vector<float>> out(static_cast<size_t>(channels), std::vector<float>(static_cast<size_t>(length)));
    unsigned state = 7u;
    for (auto& channel : out) {
        for (float& v : channel) {
            // A linear congruential generator that relies on unsigned wraparound. The top 24 bits,
            // 0 to 16777215, fit a float exactly; 12582912 becomes 1.5 - 1 = 0.5 and then 0.05,
            // and the whole range maps to -0.1 up to just below 0.1. The state runs on from
            // channel to channel, so the channels differ.
            state = state * 1664525u + 1013904223u;
            v = 0.1f * (static_cast<float>(state >> 8) / 8388608.0f - 1.0f);
        }
    }
    return out;
}

constexpr int kVbapInputs = 8;
constexpr int kVbapSpeakers = 5;

// Spreads the eight inputs evenly over the circle, from -157.5 for input 0 to 157.5 for input 7.
// Processor and plain mix both place their inputs with this, so their gains refer to the same
// directions.
float vbapAzimuth(int input)
{
    return -157.5f + 45.0f * static_cast<float>(input);
}

void BM_VbapProcessorBlock(benchmark::State& state)
{
    audioSdkInitialize();
    std::unique_ptr<vrprocessor::IProcessor> processor(audioSdkCreateProcessor(nullptr, 17));
    if (!processor || processor->init(planarConfig(kVbapInputs, kVbapSpeakers, kBlock, "")) != 0) {
        state.SkipWithError("no VBAP processor");
        return;
    }
    auto* base = dynamic_cast<BaseProcessor*>(processor.get());
    base->agcControl()->setMode(0);
    for (int i = 0; i < kVbapInputs; ++i) {
        base->inputSpatialControl()->setChannelDirection(i, vbapAzimuth(i), 0.0, 1.0);
    }
    std::vector<std::vector<float>> in = noiseChannels(kVbapInputs, kBlock);
    std::vector<float*> pointers;
    for (auto& channel : in) {
        pointers.push_back(channel.data());
    }
    std::vector<float> out(static_cast<size_t>(kVbapSpeakers * kBlock));
    float* outputs[] = {out.data()};
    // Set once, not per block: every iteration processes the same block into the same buffer, as
    // the plain mix does.
    processor->setInput(pointers.data());
    processor->setOutput(outputs);
    for (auto _ : state) {
        processor->process();
        benchmark::DoNotOptimize(out.data());
    }
}

// The table and the gains are finished before the loop, so only clearing, the multiply-add mix and
// the interleaving are timed.
void BM_PlainConstantGainMix(benchmark::State& state)
{
    SpeakerLayout preset(kVbapSpeakers);
    float az[kVbapSpeakers], el[kVbapSpeakers];
    for (int k = 0; k < kVbapSpeakers; ++k) {
        double a = 0.0, e = 0.0;
        preset.channelDirection(k, &a, &e);
        az[k] = static_cast<float>(a);
        el[k] = static_cast<float>(e);
    }
    vbap_table* table = nullptr;
    vbap_table_create(&table, az, el, kVbapSpeakers, 1);
    VbapTablePtr owner(table);
    std::vector<float> gains(static_cast<size_t>(kVbapInputs * kVbapSpeakers));
    for (int i = 0; i < kVbapInputs; ++i) {
        vbap_table_gains(table, vbapAzimuth(i), 0.0f, gains.data() + i * kVbapSpeakers);
        for (int k = 0; k < kVbapSpeakers; ++k) {
            // Halved ahead of the loop, so the factor costs nothing per sample. Gains are stored
            // per input: input 2 to loudspeaker 3 is at index 2 * 5 + 3 = 13.
            gains[static_cast<size_t>(i * kVbapSpeakers + k)] *= 0.5f;
        }
    }
    const std::vector<std::vector<float>> in = noiseChannels(kVbapInputs, kBlock);
    std::vector<std::vector<float>> mix(kVbapSpeakers, std::vector<float>(kBlock));
    std::vector<float> out(static_cast<size_t>(kVbapSpeakers * kBlock));
    for (auto _ : state) {
        // The mix accumulates with +=, so without clearing it each block would be added to the one
        // before.
        for (auto& channel : mix) {
            std::fill(channel.begin(), channel.end(), 0.0f);
        }
        for (int i = 0; i < kVbapInputs; ++i) {
            const float* x = in[static_cast<size_t>(i)].data();
            for (int k = 0; k < kVbapSpeakers; ++k) {
                const float g = gains[static_cast<size_t>(i * kVbapSpeakers + k)];
                float* y = mix[static_cast<size_t>(k)].data();
                // The sample loop is innermost, so x and y are walked contiguously under one
                // constant gain.
                for (int n = 0; n < kBlock; ++n) {
                    y[n] += g * x[n];
                }
            }
        }
        for (int n = 0; n < kBlock; ++n) {
            for (int k = 0; k < kVbapSpeakers; ++k) {
                // Frames come first, loudspeakers within them: sample 10 of loudspeaker 2 goes to
                // index 52.
                out[static_cast<size_t>(n * kVbapSpeakers + k)] = mix[static_cast<size_t>(k)][static_cast<size_t>(n)];
            }
        }
        benchmark::DoNotOptimize(out.data());
    }
}

// Runs one processor over looped blocks of the given planar signals.
void BM_SpacProcessorLCBlock(benchmark::State& state)
{
    audioSdkInitialize();
    std::unique_ptr<vrprocessor::IProcessor> processor(audioSdkCreateProcessor(nullptr, 4));
    if (!processor || processor->init(planarConfig(8, 2, kBlock, "mk1")) != 0) {
        state.SkipWithError("no low-complexity SPAC processor");
        return;
    }
    std::vector<std::vector<float>> camera = inputs().camera;
    // No BaseProcessor is passed, so the yaw is not changed during this run, unlike in
    // BM_SpacProcessorBlock.
    runBlocks(state, processor.get(), camera, kBlock, 2);
}

// Times the synthesis alone: the analysis processor runs one block during setup, only to supply
// metadata.
void BM_SpacSynthesisProcessorLCBlock(benchmark::State& state)
{
    audioSdkInitialize();
    std::unique_ptr<vrprocessor::IProcessor> analysis(audioSdkCreateProcessor(nullptr, 10));
    std::unique_ptr<vrprocessor::IProcessor> processor(audioSdkCreateProcessor(nullptr, 15));
    if (!analysis || !processor || analysis->init(planarConfig(8, 2, kBlock, "mk1")) != 0 ||
        processor->init(planarConfig(2, 2, kBlock, "")) != 0) {
        state.SkipWithError("no low-complexity SPAC synthesis processor");
        return;
    }
    // The metadata of a camera's transport pair, with the analysis of one block held.
    auto* analysisBase = dynamic_cast<BaseProcessor*>(analysis.get());
    auto* base = dynamic_cast<BaseProcessor*>(processor.get());
    // The synthesis gets the configuration of the analysis before any metadata.
    base->synthesisMetadataControl()->setMetadataConfig(*analysisBase->analysisMetadataControl()->metadataConfig());
    std::vector<std::vector<float>> camera = inputs().camera;
    std::vector<float> transport(2 * kBlock);
    float* transportPointer[] = {transport.data()};
    std::vector<float*> cameraPointers;
    for (auto& channel : camera) {
        cameraPointers.push_back(channel.data());
    }
    analysis->setInput(cameraPointers.data());
    analysis->setOutput(transportPointer);
    analysis->process();
    // The metadata comes from the analysis call just above and is not set again for the timed
    // blocks. The transport signal of that call is dropped; noise takes its place as the input
    // pair.
    base->synthesisMetadataControl()->setMetadata(*analysisBase->analysisMetadataControl()->metadata());
    std::vector<std::vector<float>> pair = noiseChannels(2, kBlock * kBlocks);
    runBlocks(state, processor.get(), pair, kBlock, 2);
}

void BM_MobileLsSpacProcessorBlock(benchmark::State& state)
{
    // A block of 1024 lasts 21.33 ms at 48 kHz, and main passes the same 1024 to
    // printRealTimeFactor for this row. Eight such blocks again make 8192 samples.
    constexpr int kPhoneBlock = 1024;
    audioSdkInitialize();
    std::unique_ptr<vrprocessor::IProcessor> processor(audioSdkCreateProcessor(nullptr, 6));
    if (!processor || processor->init(planarConfig(4, 5, kPhoneBlock, "ixa-phone-a4")) != 0) {
        state.SkipWithError("no phone-array loudspeaker processor");
        return;
    }
    std::vector<std::vector<float>> phone = noiseChannels(4, kPhoneBlock * 8);
    runBlocks(state, processor.get(), phone, kPhoneBlock, 5);
}

// The names registered here are the row names that main looks up as strings, so a renamed function
// has to be renamed there too.
BENCHMARK(BM_SpacProcessorBlock);
BENCHMARK(BM_DirectDspChain);
BENCHMARK(BM_VbapProcessorBlock);
BENCHMARK(BM_PlainConstantGainMix);
BENCHMARK(BM_SpacProcessorLCBlock);
BENCHMARK(BM_SpacSynthesisProcessorLCBlock);
BENCHMARK(BM_MobileLsSpacProcessorBlock);
BENCHMARK(BM_BinauralProcessorBlock);
BENCHMARK(BM_DirectBinauralChain);
BENCHMARK(BM_BinauralProcessorLCBlock);
BENCHMARK(BM_ShBinauralProcessorBlock);

void printRealTimeFactor(const RatioReporter& reporter, const char* what, const char* row, int block)
{
    const double seconds = reporter.secondsPerIteration(row);
    // Prints nothing without a positive time. A row of 0.32 ms for 512 samples gives 0.00032 /
    // 0.010667 = 0.03; values below 1 are faster than real time.
    if (seconds > 0.0) {
        std::printf("real-time factor %s: %.4f\n", what, seconds / (block / 48000.0));
    }
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    // Ratios and factors need the rows of finished benchmarks, so they are printed after the whole
    // run.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // A missing ratio is reported on stderr but does not change the exit code, which is 0 even
    // then.
    if (!reporter.printRatio("SpacProcessor block / direct DSP chain", "BM_SpacProcessorBlock", "BM_DirectDspChain")) {
        std::fprintf(stderr, "no ratio SpacProcessor block / direct DSP chain: a benchmark did not run\n");
    }
    if (!reporter.printRatio("BinauralProcessor block / direct DSP chain", "BM_BinauralProcessorBlock",
                             "BM_DirectBinauralChain")) {
        std::fprintf(stderr, "no ratio BinauralProcessor block / direct DSP chain: a benchmark did not run\n");
    }
    if (!reporter.printRatio("VbapProcessor block / plain constant-gain mix", "BM_VbapProcessorBlock",
                             "BM_PlainConstantGainMix")) {
        std::fprintf(stderr, "no ratio VbapProcessor block / plain constant-gain mix: a benchmark did not run\n");
    }
    printRealTimeFactor(reporter, "SpacProcessor", "BM_SpacProcessorBlock", kBlock);
    printRealTimeFactor(reporter, "BinauralProcessor 8 sources", "BM_BinauralProcessorBlock", kBlock);
    printRealTimeFactor(reporter, "BinauralProcessorLC 8 sources", "BM_BinauralProcessorLCBlock", kBlock);
    printRealTimeFactor(reporter, "ShBinauralProcessor", "BM_ShBinauralProcessorBlock", kBlock);
    printRealTimeFactor(reporter, "SpacProcessorLC", "BM_SpacProcessorLCBlock", kBlock);
    printRealTimeFactor(reporter, "SpacSynthesisProcessorLC", "BM_SpacSynthesisProcessorLCBlock", kBlock);
    printRealTimeFactor(reporter, "MobileLsSpacProcessor", "BM_MobileLsSpacProcessorBlock", 1024);
    benchmark::Shutdown();
    return 0;
}
