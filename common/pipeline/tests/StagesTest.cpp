#include "ClContextRecord.h"
#include "FrameDownloader.h"
#include "FrameEvents.h"
#include "FrameUploader.h"
#include "OpenCLContext.h"
#include "OpenClTestSupport.h"
#include "StageDoubles.h"
#include "UploadRenderer.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <sstream>

using namespace stagetest;

namespace {

std::shared_ptr<FramePool> devicePool(const char* name, int frames, int width, bool mappable = false)
{
    auto pool = FramePool::create(name);
    pool->setDimensions(bytes(width));
    pool->setup(frames, 0, false, mappable);
    return pool;
}

void submit(Reader& reader, const std::vector<Ticket>& tickets)
{
    for (const Ticket& ticket : tickets) {
        reader.pushTickets({ticket}, PipeHead::Bounded, false);
    }
}

// A renderer whose preparation fails.
class FailingInitRenderer : public FramePoolRenderer
{
public:
    FailingInitRenderer()
        : FramePoolRenderer("FailingInit")
    {
    }
    bool init() override { return false; }
};

} // namespace

// Reader -> upload renderer -> downloader on the OpenCL device; some tickets fail at the head.
class ThreeStagePipe : public ::testing::TestWithParam<std::set<int>>
{
};

TEST_P(ThreeStagePipe, MovesEveryFrameEndToEndInOrderPassingFailedTicketsThrough)
{
    REQUIRE_OPENCL();
    constexpr int frameCount = 100;
    PatternReader reader;
    reader.failing = GetParam();
    UploadRenderer upload;
    CollectingDownloader downloader;
    auto hostFrames = hostPool("Host", 4, false, 256);
    auto deviceFrames = devicePool("Device", 3, 256);
    reader.outputPool = hostFrames;
    upload.inputPool = hostFrames;
    upload.outputPool = deviceFrames;
    downloader.inputPool = deviceFrames;

    PipeOwner pipe;
    pipe.head = &reader;
    pipe.renderers = {&upload};
    pipe.writers = {&downloader};
    pipe.pools = {hostFrames, deviceFrames};
    submit(reader, numberedTickets(frameCount));
    ASSERT_TRUE(pipe.start().isEmpty());

    ASSERT_TRUE(downloader.log.count.waitFor(frameCount));
    EXPECT_TRUE(pipe.ranToEnd()) << "the end of the tickets ends every stage";
    pipe.teardown();

    const auto arrivals = downloader.log.snapshot();
    ASSERT_EQ(arrivals.size(), size_t(frameCount));
    for (int i = 0; i < frameCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(arrivals[i].frameNumber, i);
        const bool shouldFail = GetParam().count(i) > 0;
        EXPECT_EQ(arrivals[i].failed, shouldFail);
        if (!shouldFail) {
            EXPECT_TRUE(arrivals[i].intact) << "the bytes made the round trip through the device";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Pipe, ThreeStagePipe, ::testing::Values(std::set<int>{}, std::set<int>{0, 3, 50, 99}));

// The host-side middle stage: copies each input frame's bytes into its output frame.
class CopyRenderer : public FramePoolRenderer
{
public:
    CopyRenderer()
        : FramePoolRenderer("Copy")
    {
    }
    bool renderFrame(std::shared_ptr<ReadableFrame> input, std::shared_ptr<WritableFrame> output) override
    {
        std::memcpy(output->hostData(), input->hostData(), std::min(input->byteSize(), output->byteSize()));
        input->readDone();
        output->writeDone(true);
        return true;
    }
};

// Far more frames than the two pools hold, so that the stages keep meeting at full and empty
// pools and every hand-off is contended.
TEST(HostPipe, MovesThousandsOfFramesThroughTwoSmallPoolsInOrderAndIntact)
{
    constexpr int frameCount = 3000;
    PatternReader reader;
    CopyRenderer copy;
    CollectingWriter writer;
    auto first = hostPool("HostFirst", 2, false, 64);
    auto second = hostPool("HostSecond", 2, false, 64);
    reader.outputPool = first;
    copy.inputPool = first;
    copy.outputPool = second;
    writer.inputPool = second;

    PipeOwner pipe;
    pipe.head = &reader;
    pipe.renderers = {&copy};
    pipe.writers = {&writer};
    pipe.pools = {first, second};
    submit(reader, numberedTickets(frameCount));
    ASSERT_TRUE(pipe.start().isEmpty());

    ASSERT_TRUE(writer.log.count.waitFor(frameCount));
    EXPECT_TRUE(pipe.ranToEnd()) << "the end of the tickets ends every stage";
    pipe.teardown();

    const auto arrivals = writer.log.snapshot();
    ASSERT_EQ(arrivals.size(), size_t(frameCount));
    int misplaced = 0;
    int damaged = 0;
    for (int i = 0; i < frameCount; ++i) {
        misplaced += arrivals[i].frameNumber != i ? 1 : 0;
        damaged += (arrivals[i].failed || !arrivals[i].intact) ? 1 : 0;
    }
    EXPECT_EQ(misplaced, 0) << "frames reached the writer out of order";
    EXPECT_EQ(damaged, 0) << "frames reached the writer failed or with the wrong bytes";
}

TEST(Writer, EndsWhenItsPoolEndsAndStopsWhenItsPoolIsAbortedWhileWaiting)
{
    auto pool = hostPool("WriterInput", 2);
    CollectingWriter writer;
    writer.inputPool = pool;
    ASSERT_TRUE(writer.start().isEmpty());
    auto frame = pool->getFreeFrame(0);
    frame->ticket().frameNumber = 0;
    frame->writeDone(true);
    ASSERT_TRUE(writer.log.count.waitFor(1));
    // The writer now waits for frame 1; the abort ends the wait and stop returns.
    pool->abort();
    EXPECT_TRUE(writer.wait(static_cast<unsigned long>(bound.count() * 1000)));
    EXPECT_TRUE(writer.stop().isEmpty());
}

TEST(Writer, TracesOneEncodingRangePerFrameOnlyWhileTracingIsOn)
{
    for (const bool tracing : {true, false}) {
        SCOPED_TRACE(tracing ? "tracing" : "not tracing");
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString file = dir.filePath("writer.json");
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove("TARNIK_TRACING");
        // Where a default trace file would go.
        environment.insert("TMPDIR", dir.path());
        if (tracing) {
            environment.insert("TARNIK_TRACING", file);
        }
        QProcess probe;
        probe.setProcessEnvironment(environment);
        probe.start(QStringLiteral(WRITER_TRACING_PROBE), QStringList());
        ASSERT_TRUE(probe.waitForFinished(30000)) << "probe did not end";
        ASSERT_EQ(probe.exitStatus(), QProcess::NormalExit);
        ASSERT_EQ(probe.exitCode(), 0) << probe.readAllStandardError().constData();
        if (!tracing) {
            EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList()) << "nothing is traced";
            continue;
        }
        QFile trace(file);
        ASSERT_TRUE(trace.open(QIODevice::ReadOnly));
        const QJsonArray events = QJsonDocument::fromJson(trace.readAll()).object().value("traceEvents").toArray();
        QStringList ranges;
        for (const QJsonValue& value : events) {
            const QJsonObject event = value.toObject();
            const QString phase = event.value("ph").toString();
            if (phase == "B" || phase == "E") {
                ranges << phase + " " + event.value("name").toString();
            }
        }
        EXPECT_EQ(ranges, (QStringList{"B [Probe] Encoding:0", "E [Probe] Encoding:0", "B [Probe] Encoding:1",
                                       "E [Probe] Encoding:1"}));
    }
}

TEST(Writer, DropsHistoryAndFutureFramesAndEverythingOnceShuttingDown)
{
    for (const bool shuttingDown : {false, true}) {
        SCOPED_TRACE(shuttingDown);
        auto pool = hostPool("Drops", 4);
        ThreadBase producer("producer");
        pool->addWriter(&producer);
        CollectingWriter writer;
        writer.inputPool = pool;
        writer.shuttingDown = shuttingDown;
        for (int i = 0; i < 3; ++i) {
            auto frame = pool->getFreeFrame(i);
            frame->ticket().frameNumber = i;
            frame->ticket().isHistoryFrame = i == 0;
            frame->ticket().isFutureFrame = i == 2;
            frame->writeDone(true);
        }
        pool->writesCompleted(&producer);
        writer.start();
        ASSERT_TRUE(writer.wait(static_cast<unsigned long>(bound.count() * 1000)));
        writer.stop();
        const auto arrivals = writer.log.snapshot();
        if (shuttingDown) {
            EXPECT_TRUE(arrivals.empty());
        } else {
            ASSERT_EQ(arrivals.size(), 1u);
            EXPECT_EQ(arrivals[0].frameNumber, 1);
        }
        EXPECT_EQ(pool->allocatedCount(), 3u);
        // All three frames went back to the free list: allocated/free/ready.
        std::ostringstream status;
        status << *pool;
        EXPECT_NE(status.str().find("pool: 3/3/0"), std::string::npos) << status.str();
    }
}

// A renderer that records what it was given to render.
class RecordingRenderer : public FramePoolRenderer
{
public:
    RecordingRenderer()
        : FramePoolRenderer("Recording")
    {
    }
    bool renderFrame(std::shared_ptr<ReadableFrame> input, std::shared_ptr<WritableFrame> output) override
    {
        nullOutputs += output ? 0 : 1;
        input->readDone();
        rendered.add();
        return true;
    }
    int nullOutputs = 0;
    Counter rendered;
};

TEST(FramePoolRenderer, WithoutAnOutputPoolRendersIntoNothingAndCompletesNoPool)
{
    auto input = hostPool("SinkInput", 2);
    ThreadBase producer("producer");
    input->addWriter(&producer);
    RecordingRenderer renderer;
    renderer.inputPool = input;
    ASSERT_TRUE(renderer.start().isEmpty());
    for (int i = 0; i < 2; ++i) {
        auto frame = input->getFreeFrame(i);
        frame->ticket().frameNumber = i;
        frame->writeDone(true);
    }
    input->writesCompleted(&producer);
    ASSERT_TRUE(renderer.wait(static_cast<unsigned long>(bound.count() * 1000)));
    renderer.stop();
    EXPECT_EQ(renderer.rendered.get(), 2);
    EXPECT_EQ(renderer.nullOutputs, 2);
}

TEST(FramePoolRenderer, AnInputTakenWhileItsOutputPoolStopsGoesBackToItsPool)
{
    auto input = hostPool("StoppedInput", 1);
    auto output = hostPool("StoppedOutput", 1);
    RecordingRenderer renderer;
    renderer.inputPool = input;
    renderer.outputPool = output;
    auto frame = input->getFreeFrame(0);
    frame->writeDone(true);
    frame.reset();
    output->abort();
    // Run on this thread: no free output frame comes, so the loop ends without rendering.
    EXPECT_FALSE(renderer.loop());
    EXPECT_EQ(renderer.rendered.get(), 0);
    const FramePool::Occupancy left = input->occupancy();
    EXPECT_EQ(left.readingCount, 0);
    EXPECT_EQ(left.freeCount, 1u);
}

TEST(FramePoolRenderer, AFailedInitEndsItsWriterRegistration)
{
    auto input = hostPool("InitInput", 1);
    auto output = hostPool("InitOutput", 1);
    FailingInitRenderer renderer;
    renderer.inputPool = input;
    renderer.outputPool = output;
    ASSERT_TRUE(renderer.start().isEmpty());
    auto consumer = std::async(std::launch::async, [&] { return output->getReadyFrame(); });
    EXPECT_FALSE(await(consumer, [&] { output->abort(); })) << "the consumer learns that nothing will come";
    EXPECT_TRUE(output->isComplete());
    renderer.stop();
}

TEST(FramePoolRenderer, EndsWhenItsInputEndsAndCompletesItsOutputInTurn)
{
    auto input = hostPool("EndInput", 2);
    auto output = hostPool("EndOutput", 2);
    ThreadBase producer("producer");
    input->addWriter(&producer);
    FramePoolRenderer renderer("PassThrough");
    renderer.inputPool = input;
    renderer.outputPool = output;
    renderer.start();
    auto frame = input->getFreeFrame(0);
    frame->ticket().frameNumber = 0;
    frame->ticket().errorText = "failed upstream";
    frame->writeDone(true);
    input->writesCompleted(&producer);
    auto consumer = std::async(std::launch::async, [&] {
        std::vector<std::string> errors;
        while (auto frame = output->getReadyFrame()) {
            errors.push_back(frame->ticket().errorText);
            frame->readDone();
        }
        return errors;
    });
    EXPECT_EQ(await(consumer, [&] { output->abort(); }), (std::vector<std::string>{"failed upstream"}));
    EXPECT_TRUE(renderer.wait(static_cast<unsigned long>(bound.count() * 1000)));
    renderer.stop();
}

TEST(UploadRenderer, AFailedUploadStillReleasesTheInputAndPassesTheOutputOn)
{
    // Host-only output frames have no device memory, so the copy cannot be enqueued.
    auto input = hostPool("UploadInput", 1);
    auto output = hostPool("UploadOutput", 1);
    ThreadBase producer("producer");
    input->addWriter(&producer);
    UploadRenderer renderer;
    renderer.inputPool = input;
    renderer.outputPool = output;
    renderer.start();
    auto consumer = std::async(std::launch::async, [&] {
        std::vector<int> seen;
        while (auto frame = output->getReadyFrame()) {
            seen.push_back(frame->ticket().frameNumber);
            frame->readDone();
        }
        return seen;
    });
    // One frame per pool: the second input frame can only be had once the first came back.
    for (int i = 0; i < 3; ++i) {
        auto next = std::async(std::launch::async, [&, i] { return input->getFreeFrame(i); });
        auto frame = await(next, [&] { input->abort(); });
        ASSERT_TRUE(frame);
        frame->ticket().frameNumber = i;
        frame->writeDone(true);
    }
    input->writesCompleted(&producer);
    EXPECT_EQ(await(consumer, [&] { output->abort(); }), (std::vector<int>{0, 1, 2}));
    renderer.stop();
}

TEST(FrameUploader, UploadOfAFrameWithoutDeviceMemoryCopiesNothingAndStillMarksItWritten)
{
    auto pool = hostPool("NoDevice", 1);
    FrameUploader uploader;
    auto frame = pool->getFreeFrame(0);
    EXPECT_TRUE(uploader.upload(frame));
    EXPECT_TRUE(pool->getReadyFrame());
}

struct DownloaderOrder : ::testing::Test
{
    void SetUp() override
    {
        record = sharedRecord();
        if (!record) {
            GTEST_SKIP() << "no OpenCL device on this machine";
        }
        // Pinned host memory makes the reads asynchronous, so that they can finish out of order.
        pool = devicePool("Downloads", 3, 64, true);
        downloader.inputPool = pool;
        ASSERT_TRUE(downloader.start().isEmpty());
    }
    void TearDown() override
    {
        if (pool) {
            pool->abort();
        }
        downloader.stop();
    }
    // Frames whose device data is their frameNumber's pattern and whose host memory is cleared.
    // All uploads happen first: a gated read blocks the in-order transfer queue behind it.
    std::vector<std::shared_ptr<WritableFrame>> prepare(int count)
    {
        std::vector<std::shared_ptr<WritableFrame>> frames;
        for (int i = 0; i < count; ++i) {
            auto frame = pool->getFreeFrame(i);
            EXPECT_TRUE(frame);
            frame->ticket().frameNumber = i;
            fillPattern(frame->hostData(), frame->byteSize(), i);
            EXPECT_TRUE(frame->copyToDevice());
            std::memset(frame->hostData(), 0, frame->byteSize());
            frames.push_back(frame);
        }
        return frames;
    }
    // Hands the frame to the downloader; its read waits for gate when one is given.
    static void makeReady(const std::shared_ptr<WritableFrame>& frame, cl_event gate = nullptr)
    {
        if (gate) {
            clRetainEvent(gate);
            frame->events()->releaseEvents();
            frame->events()->waitEvent = gate;
        }
        frame->writeDone(true);
    }
    static cl_event currentWait(const std::shared_ptr<WritableFrame>& frame)
    {
        const cl_event* wait = frame->events()->waitList();
        return wait ? *wait : nullptr;
    }
    // Waits (bounded) until the downloader has enqueued the frame's read, whose event then
    // replaces previous (the frame's wait so far, not null) as the frame's wait. PoCL must not see
    // a user event completed while another thread enqueues a command that waits on it.
    static bool readEnqueued(const std::shared_ptr<WritableFrame>& frame, cl_event previous)
    {
        EXPECT_TRUE(previous);
        const auto deadline = std::chrono::steady_clock::now() + bound;
        for (;;) {
            if (currentWait(frame) != previous) {
                return true;
            }
            if (std::chrono::steady_clock::now() >= deadline) {
                return false;
            }
            std::this_thread::yield();
        }
    }

    ClContextRecord* record = nullptr;
    std::shared_ptr<FramePool> pool;
    CollectingDownloader downloader;
};

TEST_F(DownloaderOrder, DownloadsFinishingOutOfOrderAreDispatchedInArrivalOrder)
{
    cl_int status = CL_SUCCESS;
    cl_event gate = clCreateUserEvent(record->context, &status);
    ASSERT_EQ(status, CL_SUCCESS);
    auto frames = prepare(3);
    frames[1]->ticket().errorText = "failed upstream";
    const cl_event upload2 = currentWait(frames[2]);
    makeReady(frames[0], gate); // its read waits for the gate
    makeReady(frames[1]);       // done at once, without a read
    makeReady(frames[2]);       // its read queues behind frame 0's
    ASSERT_TRUE(readEnqueued(frames[0], gate));
    ASSERT_TRUE(readEnqueued(frames[2], upload2));
    // Frame 1 is complete long before frame 0, yet nothing may overtake frame 0.
    EXPECT_FALSE(downloader.log.count.waitFor(1, std::chrono::milliseconds(50)));
    clSetUserEventStatus(gate, CL_COMPLETE);
    clReleaseEvent(gate);
    ASSERT_TRUE(downloader.log.count.waitFor(3));
    const auto arrivals = downloader.log.snapshot();
    ASSERT_EQ(arrivals.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(arrivals[i].frameNumber, i);
    }
    EXPECT_TRUE(arrivals[0].intact);
    EXPECT_TRUE(arrivals[1].failed);
    EXPECT_FALSE(arrivals[1].intact) << "a failed ticket is not downloaded";
    EXPECT_TRUE(arrivals[2].intact);
}

TEST_F(DownloaderOrder, AFailedReadStillCompletesItsEntryAndLaterFramesMoveOn)
{
    cl_int status = CL_SUCCESS;
    cl_event gate = clCreateUserEvent(record->context, &status);
    ASSERT_EQ(status, CL_SUCCESS);
    auto frames = prepare(2);
    const cl_event upload1 = currentWait(frames[1]);
    makeReady(frames[0], gate);
    makeReady(frames[1]);
    // Only a read already queued fails with its wait event (PoCL leaves a command queued after an
    // already failed event for ever), so wait until the downloader has enqueued both.
    ASSERT_TRUE(readEnqueued(frames[0], gate));
    ASSERT_TRUE(readEnqueued(frames[1], upload1));
    // A failed wait event makes the read (and the ones behind it on the queue) fail.
    clSetUserEventStatus(gate, -1);
    clReleaseEvent(gate);
    // PoCL either fails such a read or reports it complete without running it; either way both
    // frames must go on in order and stop must return.
    ASSERT_TRUE(downloader.log.count.waitFor(2));
    const auto arrivals = downloader.log.snapshot();
    ASSERT_EQ(arrivals.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(arrivals[i].frameNumber, i);
    }
    // stop must not wait for ever on any entry.
    auto stopped = std::async(std::launch::async, [&] {
        pool->abort();
        return downloader.stop();
    });
    EXPECT_TRUE(await(stopped).isEmpty());
}

TEST_F(DownloaderOrder, ShuttingDownReleasesCompletedFramesWithoutDispatchingThem)
{
    downloader.shuttingDown = true;
    for (auto& frame : prepare(3)) {
        makeReady(frame);
    }
    // All three frames come back to the pool, read but not dispatched.
    for (int i = 3; i < 6; ++i) {
        auto next = std::async(std::launch::async, [&, i] { return pool->getFreeFrame(i); });
        EXPECT_TRUE(await(next, [&] { pool->abort(); }));
    }
    EXPECT_EQ(downloader.log.count.get(), 0);
}

TEST_F(DownloaderOrder, HistoryAndFutureFramesAreDownloadedAndReleasedNotDispatched)
{
    auto frames = prepare(3);
    frames[0]->ticket().isHistoryFrame = true;
    frames[2]->ticket().isFutureFrame = true;
    for (auto& frame : frames) {
        makeReady(frame);
    }
    ASSERT_TRUE(downloader.log.count.waitFor(1));
    // The released frames come back to the pool too.
    for (int i = 3; i < 5; ++i) {
        auto next = std::async(std::launch::async, [&, i] { return pool->getFreeFrame(i); });
        EXPECT_TRUE(await(next, [&] { pool->abort(); }));
    }
    pool->abort();
    EXPECT_TRUE(downloader.stop().isEmpty());
    const auto arrivals = downloader.log.snapshot();
    ASSERT_EQ(arrivals.size(), 1u);
    EXPECT_EQ(arrivals[0].frameNumber, 1);
    EXPECT_TRUE(arrivals[0].intact);
}

TEST_F(DownloaderOrder, StopReturnsOnlyAfterThePendingDownloadsWereHandedOn)
{
    cl_int status = CL_SUCCESS;
    cl_event gate = clCreateUserEvent(record->context, &status);
    ASSERT_EQ(status, CL_SUCCESS);
    auto frames = prepare(1);
    makeReady(frames[0], gate);
    ASSERT_TRUE(readEnqueued(frames[0], gate));
    // The writer loop ends with the abort; the worker still holds the gated download.
    pool->abort();
    auto stopped = std::async(std::launch::async, [&] { return downloader.stop(); });
    EXPECT_TRUE(stillWaiting(stopped));
    EXPECT_EQ(downloader.log.count.get(), 0);
    clSetUserEventStatus(gate, CL_COMPLETE);
    clReleaseEvent(gate);
    EXPECT_TRUE(await(stopped).isEmpty());
    const auto arrivals = downloader.log.snapshot();
    ASSERT_EQ(arrivals.size(), 1u);
    EXPECT_TRUE(arrivals[0].intact);
}
