/*
 * Checks the two texts that describe a frame pool: the line the reporter writes to the debug log
 * and the status line a pool streams out. Helpers bring a small host-only pool into a known state
 * by taking, finishing and reading frames, and hold on to the frames so that the state lasts while
 * the text is made. Debug output is caught by a temporary Qt message handler that collects lines
 * in a global list. The expected strings are complete, so any change of wording or number order
 * shows up here.
 */
#include "FramePool.h"
#include "FramePoolReporter.h"

#include <QMetaObject>
#include <QStringList>
#include <gtest/gtest.h>
#include <sstream>
#include <vector>

namespace {

Dimensions smallPicture()
{
    Dimensions d;
    d.width = 4;
    d.height = 2;
    d.channels = 1;
    d.containerBits = 8;
    d.bitDepth = 8;
    return d;
}

std::string statusOf(const FramePool& pool)
{
    std::ostringstream line;
    line << pool;
    return line.str();
}

// Host-only frames: no device is needed to allocate them.
std::shared_ptr<FramePool> hostPool(const char* name, int frames, bool persistent = false)
{
    auto pool = FramePool::create(name);
    pool->persistentFrame = persistent;
    pool->setDimensions(smallPicture());
    pool->setup(frames, -2, true, false);
    return pool;
}

// Frames a test holds so that the pool sees them as being written or read.
struct HeldFrames
{
    std::vector<std::shared_ptr<WritableFrame>> writing;
    std::vector<std::shared_ptr<ReadableFrame>> reading;
};

// Takes `taken` frames for writing, makes the first `madeReady` of them ready and takes `read`
// of those for reading.
HeldFrames bringTo(FramePool& pool, int taken, int madeReady, int read)
{
    // The counts must satisfy read <= madeReady <= taken, since a frame has to be written before
    // it can be taken for reading. Frame i is taken with index i, which is where the last number
    // of the status line comes from.
    HeldFrames held;
    std::vector<std::shared_ptr<WritableFrame>> written;
    for (int i = 0; i < taken; ++i) {
        auto frame = pool.getFreeFrame(i);
        EXPECT_TRUE(frame);
        (i < madeReady ? written : held.writing).push_back(frame);
    }
    for (auto& frame : written) {
        EXPECT_TRUE(frame->writeDone(true));
    }
    for (int i = 0; i < read; ++i) {
        auto frame = pool.getReadyFrame();
        EXPECT_TRUE(frame);
        held.reading.push_back(frame);
    }
    return held;
}

// Global because Qt takes a plain function pointer as message handler, which cannot carry a
// reference to a local list.
QStringList captured;

void captureMessage(QtMsgType, const QMessageLogContext&, const QString& message)
{
    captured.append(message);
}

// The debug lines written while `work` runs.
template <typename Work>
QStringList debugLinesOf(Work work)
{
    // Cleared on each call, so the result holds just the lines of this run and not those of an
    // earlier report.
    captured.clear();
    QtMessageHandler previous = qInstallMessageHandler(captureMessage);
    work();
    // Puts the former handler back, so test output outside the call is logged as usual. An ASSERT
    // that fails inside the work leaves only the lambda, so this line is still reached.
    qInstallMessageHandler(previous);
    return captured;
}

struct PoolState
{
    int capacity;
    int taken;
    int madeReady;
    int read;
    const char* reportLine;
    const char* statusLine;
};

// The report counts free, writing, ready and reading frames. With 5 frames, 4 taken, 3 made ready
// and 1 read, that is 5-4=1, 4-3=1, 3-1=2 and 1. The status line shows capacity, free and ready as
// 5/1/2, then the counters: 4 taken, 1 read and 3 as the last index taken, which is -1 before the
// first frame.
const PoolState poolStates[] = {
    {4, 0, 0, 0, "Cams 4 -> 0 -> 0 -> 0", "Cams pool: 4/4/0, complete: 0, counters: 0/0/-1"},
    {4, 2, 1, 1, "Cams 2 -> 1 -> 0 -> 1", "Cams pool: 4/2/0, complete: 0, counters: 2/1/1"},
    {4, 3, 0, 0, "Cams 1 -> 3 -> 0 -> 0", "Cams pool: 4/1/0, complete: 0, counters: 3/0/2"},
    {5, 4, 3, 1, "Cams 1 -> 1 -> 2 -> 1", "Cams pool: 5/1/2, complete: 0, counters: 4/1/3"},
    {3, 3, 3, 3, "Cams 0 -> 0 -> 0 -> 3", "Cams pool: 3/0/0, complete: 0, counters: 3/3/2"},
};

TEST(FramePoolReport, ReportAndStatusLineShowWhereThePoolsFramesAre)
{
    for (const PoolState& state : poolStates) {
        SCOPED_TRACE(state.reportLine);
        auto pool = hostPool("Cams", state.capacity);
        HeldFrames held = bringTo(*pool, state.taken, state.madeReady, state.read);

        FramePoolReporter reporter;
        reporter.addPool(pool.get());
        const QStringList lines = debugLinesOf([&] { reporter.report(); });
        EXPECT_EQ(lines, QStringList({"==== FramePool Report ===", state.reportLine}));
        EXPECT_EQ(statusOf(*pool), state.statusLine);
    }
}

TEST(FramePoolReport, ReportListsPoolsInOrderAndSkipsPersistentOnes)
{
    auto first = hostPool("First", 2);
    auto still = hostPool("Still", 1, true);
    auto second = hostPool("Second", 3);
    HeldFrames held = bringTo(*second, 1, 1, 0);

    FramePoolReporter reporter;
    // With a persistent pool as its single entry, the report still prints its heading but no pool
    // line.
    reporter.addPool(still.get());
    const QStringList alone = debugLinesOf([&] { reporter.report(); });
    EXPECT_EQ(alone, QStringList({"==== FramePool Report ==="}));

    reporter.addPool(first.get());
    reporter.addPool(second.get());
    // Invoked the way a timer or a debug menu would reach it.
    const QStringList all =
        debugLinesOf([&] { ASSERT_TRUE(QMetaObject::invokeMethod(&reporter, "report", Qt::DirectConnection)); });
    // The direct connection runs the report inside the call, so its lines are caught before the
    // handler is put back. The pools appear in the order they were added, and the persistent one
    // stays hidden among them.
    EXPECT_EQ(all, QStringList({"==== FramePool Report ===", "First 2 -> 0 -> 0 -> 0", "Second 2 -> 0 -> 1 -> 0"}));

    reporter.removePool(first.get());
    const QStringList rest = debugLinesOf([&] { reporter.report(); });
    EXPECT_EQ(rest, QStringList({"==== FramePool Report ===", "Second 2 -> 0 -> 1 -> 0"}));
}

TEST(FramePoolReport, StatusLineOfAPoolNotSetUpSaysSo)
{
    auto pool = FramePool::create("Preview");
    EXPECT_EQ(statusOf(*pool), "Preview not initialized");
    // A pool created without a name falls back to "FramePool" in its text.
    auto unnamed = FramePool::create(nullptr);
    EXPECT_EQ(statusOf(*unnamed), "FramePool not initialized");
}

// One frame goes all the way round. Taking it lowers the free count and raises the first counter,
// finishing it raises the ready count, and reading it moves it out of ready and raises the second
// counter. Releasing it restores the free count, but the counters keep their values. Aborting
// changes nothing except the complete flag.
TEST(FramePoolReport, StatusLineFollowsTheCountersThroughAFramesRound)
{
    auto pool = hostPool("Preview", 4);
    EXPECT_EQ(statusOf(*pool), "Preview pool: 4/4/0, complete: 0, counters: 0/0/-1");

    auto frame = pool->getFreeFrame(0);
    ASSERT_TRUE(frame);
    EXPECT_EQ(statusOf(*pool), "Preview pool: 4/3/0, complete: 0, counters: 1/0/0");
    ASSERT_TRUE(frame->writeDone(true));
    EXPECT_EQ(statusOf(*pool), "Preview pool: 4/3/1, complete: 0, counters: 1/0/0");
    auto ready = pool->getReadyFrame();
    ASSERT_TRUE(ready);
    EXPECT_EQ(statusOf(*pool), "Preview pool: 4/3/0, complete: 0, counters: 1/1/0");
    ready->readDone();
    EXPECT_EQ(statusOf(*pool), "Preview pool: 4/4/0, complete: 0, counters: 1/1/0");
    pool->abort();
    EXPECT_EQ(statusOf(*pool), "Preview pool: 4/4/0, complete: 1, counters: 1/1/0");
}

} // namespace
