// One live frame's 32 code-streams (eight cameras of four 1024 x 1024 10-bit planes, coded as the
// camera codes them) through the decode engine as eight jobs of four, against OpenJPEG decoding
// the same streams on as many threads as the engine has, at half and at full resolution.
#include "CmptoDecodeJob.h"
#include "CmptoEngine.h"
#include "FramePool.h"
#include "J2KTicketSection.h"
#include "J2kBenchReports.h"
#include "J2kTestCodestream.h"
#include "ReadableFrame.h"
#include "Ticket.h"
#include "WritableFrame.h"

#include <atomic>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

constexpr int cameras = 8;
constexpr int partsPerCamera = 4;
// The engine's CPU workers, so that the reference decodes on as many threads.
const int engineThreads = CmptoEngine::cpuThreadsFor(CmptoEngine::coresPresent());

// Encodes the 32 planes on the first call and keeps them, so both sides decode the same bytes and
// the encoding runs before the timed loops. A plane that could not be encoded stays an empty
// array, which engineDecode looks for.
const std::vector<QByteArray>& liveFrameStreams()
{
    static const std::vector<QByteArray> streams = [] {
        std::vector<QByteArray> made(cameras * partsPerCamera);
        j2ktest::EncodeOptions options;
        options.rate = 10.0f; // about the size of a live part
        std::atomic<int> next{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < engineThreads; ++t) {
            threads.emplace_back([&] {
                // The shared counter gives an index to one thread alone, so the threads write to
                // different elements and need no lock.
                for (int i = next++; i < int(made.size()); i = next++) {
                    made[size_t(i)] = j2ktest::encode(j2ktest::testPlane(1024, 1024, i), options);
                }
            });
        }
        for (auto& thread : threads) {
            thread.join();
        }
        return made;
    }();
    return streams;
}

// The plane side decides the resolution: the engine compares plane sizes, so 512 x 512 planes get
// the half decode of the 1024 x 1024 streams. The loop takes eight frames before it gives one
// back, hence the camera count in setup.
std::shared_ptr<FramePool> framePool(int planeSide)
{
    Dimensions d;
    d.width = planeSide;
    d.height = planeSide;
    d.channels = partsPerCamera;
    d.layout = Dimensions::Planar;
    d.containerBits = 16;
    d.bitDepth = 10;
    auto pool = FramePool::create(planeSide == 512 ? "HalfBench" : "FullBench");
    pool->setDimensions(d);
    pool->setup(cameras, -2, true, false);
    return pool;
}

void engineDecode(benchmark::State& state, int planeSide)
{
    const std::vector<QByteArray>& streams = liveFrameStreams();
    for (const QByteArray& stream : streams) {
        if (stream.isEmpty()) {
            state.SkipWithError("OpenJPEG could not encode the planes");
            return;
        }
    }
    QSharedPointer<CmptoEngine> engine = CmptoEngine::preload();
    std::shared_ptr<FramePool> pool = framePool(planeSide);
    std::vector<std::shared_ptr<J2KTicketSection>> sections;
    for (int c = 0; c < cameras; ++c) {
        auto section = std::make_shared<J2KTicketSection>(partsPerCamera);
        // Camera 2's part 3 is stream 2 * 4 + 3 = 11. The sections are filled once and shared by
        // the jobs of later iterations, which keeps this copying out of the measured time.
        for (int p = 0; p < partsPerCamera; ++p) {
            *section->parts[size_t(p)] = streams[size_t(c * partsPerCamera + p)];
            section->partSizes[size_t(p)] = streams[size_t(c * partsPerCamera + p)].size();
        }
        sections.push_back(section);
    }
    int frameNumber = 0;
    for (auto _ : state) {
        for (int c = 0; c < cameras; ++c) {
            Ticket ticket;
            ticket.frameNumber = frameNumber++;
            auto job = std::make_unique<CmptoDecodeJob>(ticket, pool->getFreeFrame(-1));
            job->section = sections[size_t(c)];
            engine->decode(std::move(job));
        }
        // Waiting for the eight frames here makes one iteration a whole live frame, from the first
        // submission to the last plane. readDone returns a frame to the pool for the next
        // iteration.
        for (int c = 0; c < cameras; ++c) {
            std::shared_ptr<ReadableFrame> frame = pool->getReadyFrame();
            if (!frame || !frame->ticket().errorText.empty()) {
                state.SkipWithError("a frame failed");
                return;
            }
            frame->readDone();
        }
    }
}

// The reference side: reduce is the number of times the resolution is halved, 1 for 512 x 512 and
// 0 for full size. Its threads are started and joined inside the timed loop, so their start-up
// counts too.
void bareDecode(benchmark::State& state, int reduce)
{
    const std::vector<QByteArray>& streams = liveFrameStreams();
    for (auto _ : state) {
        std::atomic<int> next{0};
        std::atomic<int> failed{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < engineThreads; ++t) {
            threads.emplace_back([&] {
                for (int i = next++; i < int(streams.size()); i = next++) {
                    const std::vector<uint16_t> samples = j2ktest::referenceDecode(streams[size_t(i)], reduce);
                    // An empty result marks a failed decode. It is counted here and reported after
                    // the join, from the benchmark's own thread.
                    failed += samples.empty();
                    benchmark::DoNotOptimize(samples.data());
                }
            });
        }
        for (auto& thread : threads) {
            thread.join();
        }
        if (failed) {
            state.SkipWithError("OpenJPEG could not decode a stream");
            return;
        }
    }
}

void engineHalf(benchmark::State& state)
{
    engineDecode(state, 512);
}
void bareHalf(benchmark::State& state)
{
    bareDecode(state, 1);
}
void engineFull(benchmark::State& state)
{
    engineDecode(state, 1024);
}
void bareFull(benchmark::State& state)
{
    bareDecode(state, 0);
}

// The variable exists for its initialiser, which adds the report before main runs.
const bool reported = addJ2kBenchReport([](const RatioReporter& reporter) {
    reporter.printRatio("engine half / bare OpenJPEG", "engineHalf", "bareHalf");
    reporter.printRatio("engine full / bare OpenJPEG", "engineFull", "bareFull");
    const double seconds = reporter.secondsPerIteration("engineHalf");
    // Guards the division when there is no time for engineHalf. An iteration of 0.02 s prints
    // 50.0.
    if (seconds > 0) {
        std::printf("frames per second engine half: %.1f\n", 1.0 / seconds);
    }
});

} // namespace

BENCHMARK(engineHalf)->Unit(benchmark::kMillisecond);
BENCHMARK(bareHalf)->Unit(benchmark::kMillisecond);
BENCHMARK(engineFull)->Unit(benchmark::kMillisecond);
BENCHMARK(bareFull)->Unit(benchmark::kMillisecond);
