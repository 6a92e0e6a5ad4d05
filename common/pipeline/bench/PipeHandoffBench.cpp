// Time to move frames through a three-stage pipe of small host frames (reader -> renderer ->
// writer, two frame pools) against a plain mutex-and-condition-variable bounded queue chain that
// moves the same count between three threads in the same run.
#include "FramePool.h"
#include "FramePoolRenderer.h"
#include "RatioReporter.h"
#include "ReadableFrame.h"
#include "Reader.h"
#include "WritableFrame.h"
#include "Writer.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>

namespace {

constexpr int frameCount = 20000;
constexpr int poolSize = 4;

// A frame holds one row of 16 single-channel 8-bit pixels, so the picture data weighs little
// beside the handoff.
std::shared_ptr<FramePool> smallPool(const char* name)
{
    Dimensions d;
    d.width = 16;
    d.height = 1;
    d.channels = 1;
    d.containerBits = 8;
    d.bitDepth = 8;
    auto pool = FramePool::create(name);
    pool->setDimensions(d);
    pool->setup(poolSize, -2, true, false);
    return pool;
}

class CountingReader : public Reader
{
public:
    ReadResult handleTicket(Ticket& ticket) override
    {
        // Without a free frame there is nothing to deliver, and the result carries false.
        auto frame = outputPool->getFreeFrame(ticket.poolSequenceNumber);
        if (!frame) {
            return ReadResult{QString(), false};
        }
        deliverFrame(ticket, frame);
        return ReadResult{QString(), true};
    }
};

class PassRenderer : public FramePoolRenderer
{
public:
    PassRenderer()
        : FramePoolRenderer("Pass")
    {
    }
    bool renderFrame(std::shared_ptr<ReadableFrame> input, std::shared_ptr<WritableFrame> output) override
    {
        // Hands both frames on without touching their contents, so the stage costs only the pool
        // traffic.
        input->readDone();
        output->writeDone(true);
        return true;
    }
};

class CountingWriter : public Writer
{
public:
    void process(const std::shared_ptr<ReadableFrame>& frame) override
    {
        ++count;
        // Gives the frame back directly instead of through release, so finished is never set here
        // and no progress is reported. The writer's loop then ends when its pool returns no more
        // frames.
        frame->readDone();
    }
    int count = 0;
};

// Times one pass of all frames through newly made stages and pools. Each pool is the output of one
// stage and the input of the next, which is what links the three threads.
double pipeSeconds()
{
    CountingReader reader;
    PassRenderer renderer;
    CountingWriter writer;
    auto first = smallPool("First");
    auto second = smallPool("Second");
    reader.outputPool = first;
    renderer.inputPool = first;
    renderer.outputPool = second;
    writer.inputPool = second;
    // All tickets are queued before the clock starts, so making them is not timed.
    for (int i = 0; i < frameCount; ++i) {
        Ticket ticket;
        ticket.frameNumber = i;
        reader.pushTickets({ticket}, PipeHead::Bounded, false);
    }
    // Starting the threads is inside the timed span, as it is in queueSeconds.
    const auto start = std::chrono::steady_clock::now();
    reader.start();
    renderer.start();
    writer.start();
    // The writer is the last stage, so its end marks the end of the pass. Waiting for it also
    // makes the plain int count fit to read from this thread.
    writer.wait();
    const auto end = std::chrono::steady_clock::now();
    // The stages are stopped after the end time is taken, so the teardown is not timed.
    reader.stop();
    renderer.stop();
    writer.stop();
    // A wrong count is only reported; the time is still returned and enters the ratio.
    if (writer.count != frameCount) {
        std::fprintf(stderr, "pipe lost frames: %d of %d\n", writer.count, frameCount);
    }
    return std::chrono::duration<double>(end - start).count();
}

// The reference: a bounded queue of the same capacity between each pair of threads.
class BoundedQueue
{
public:
    void push(int value)
    {
        std::unique_lock<std::mutex> lock(mutex);
        // Blocks while four values are queued. The predicate is checked again after each wake-up,
        // so a spurious one does no harm.
        notFull.wait(lock, [&] { return items.size() < poolSize; });
        items.push_back(value);
        // Waking one thread is enough, because each queue has a single producer and a single
        // consumer.
        notEmpty.notify_one();
    }
    int pop()
    {
        std::unique_lock<std::mutex> lock(mutex);
        notEmpty.wait(lock, [&] { return !items.empty(); });
        const int value = items.front();
        items.pop_front();
        notFull.notify_one();
        return value;
    }

private:
    std::mutex mutex;
    std::condition_variable notFull;
    std::condition_variable notEmpty;
    std::deque<int> items;
};

// Each value crosses two queues, as each frame crosses two pools, so a pass makes 40,000 pushes
// and as many pops.
double queueSeconds()
{
    BoundedQueue first;
    BoundedQueue second;
    int received = 0;
    const auto start = std::chrono::steady_clock::now();
    std::thread producer([&] {
        for (int i = 0; i < frameCount; ++i) {
            first.push(i);
        }
    });
    std::thread middle([&] {
        for (int i = 0; i < frameCount; ++i) {
            // pop has returned and unlocked the first queue before push locks the second, so the
            // two locks are never held together.
            second.push(first.pop());
        }
    });
    std::thread consumer([&] {
        for (int i = 0; i < frameCount; ++i) {
            second.pop();
            ++received;
        }
    });
    producer.join();
    middle.join();
    consumer.join();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Seconds summed over the iterations, from which the frames_per_second counters are worked out.
double pipeTotal = 0;
double queueTotal = 0;

void PipeHandoff(benchmark::State& state)
{
    for (auto _ : state) {
        const double seconds = pipeSeconds();
        pipeTotal += seconds;
        // With manual timing this is the time the row shows, so the setup and teardown in
        // pipeSeconds stay out of it.
        state.SetIterationTime(seconds);
    }
    // Already a rate, so it is a plain counter: 5 iterations of 20,000 frames in 0.5 s give
    // 200,000.
    state.counters["frames_per_second"] = benchmark::Counter(double(frameCount) * state.iterations() / pipeTotal);
}

void PlainQueue(benchmark::State& state)
{
    for (auto _ : state) {
        const double seconds = queueSeconds();
        queueTotal += seconds;
        state.SetIterationTime(seconds);
    }
    state.counters["frames_per_second"] = benchmark::Counter(double(frameCount) * state.iterations() / queueTotal);
}

// These settings become part of the row name, as "/iterations:5/manual_time". A change here needs
// the same change in the names given in main.
BENCHMARK(PipeHandoff)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainQueue)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Time over time of the two rows in the table.
    return RatioReporter::runAndPrintRatio(&argc, argv, "pipe handoff / plain queue",
                                           "PipeHandoff/iterations:5/manual_time",
                                           "PlainQueue/iterations:5/manual_time");
}
