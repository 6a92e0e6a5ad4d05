/*
 * Runs a Reader's loop against small host pools and checks how it ends, what it prints and how it
 * numbers tickets. CountingReader replaces the ticket hook with one that succeeds without taking a
 * frame, so the tests see only the loop's own behaviour. A test sets outputPool and any options
 * first, then starts the reader, waits for the loop within a bound and reads the counters. The
 * default results and the timecode arithmetic are checked by direct calls, with no loop running.
 */
#include "Reader.h"
#include "StageTestSupport.h"
#include "WritableFrame.h"

#include <array>
#include <atomic>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>

using namespace stagetest;

namespace {

// A reader that takes tickets without making frames and counts its finish hook.
class CountingReader : public Reader
{
public:
    ReadResult handleTicket(Ticket&) override
    {
        // The empty error with proceed set lets the loop go on to the next ticket.
        ++handled;
        return ReadResult{QString(), true};
    }
    void finish() override { ++finished; }
    // Atomic because the loop raises the counts while the test body reads them from its own
    // thread.
    std::atomic<int> handled{0};
    std::atomic<int> finished{0};
};

bool ended(Reader& reader)
{
    // The bound is in seconds and wait takes milliseconds, so the limit is 10 * 1000 = 10000. A
    // loop that hangs gives false instead of blocking the test.
    return reader.wait(static_cast<unsigned long>(bound.count() * 1000));
}

Ticket numbered(int frameNumber)
{
    Ticket ticket;
    ticket.frameNumber = frameNumber;
    ticket.clipName = "a.mov";
    return ticket;
}

} // namespace

TEST(Reader, WithoutWaitingAnEmptyQueueFinishesAndCompletesItsPoolAtOnce)
{
    auto pool = hostPool("ReaderOutput", 1);
    CountingReader reader;
    reader.outputPool = pool;
    ASSERT_TRUE(reader.start().isEmpty());
    // Waiting before stop shows that the loop ended by itself.
    ASSERT_TRUE(ended(reader));
    EXPECT_TRUE(reader.stop().isEmpty());
    EXPECT_EQ(reader.handled, 0);
    EXPECT_EQ(reader.finished, 1);
    EXPECT_TRUE(pool->isComplete()) << "its consumers learn that the stream has ended";
}

TEST(Reader, StopEndsALoopWaitingForTicketsWhichStillFinishes)
{
    auto pool = hostPool("WaitingOutput", 1);
    CountingReader reader;
    reader.outputPool = pool;
    // An empty queue no longer ends the loop, so it takes stop to end it.
    reader.waitForTickets = 1;
    ASSERT_TRUE(reader.start().isEmpty());
    reader.pushTickets({numbered(0)}, PipeHead::Bounded, false);
    // stop runs on another thread so that a hang can be bounded; await then clears the tickets as
    // its attempt to release it.
    auto stopped = std::async(std::launch::async, [&] { return reader.stop(); });
    EXPECT_TRUE(await(stopped, [&] { reader.clearTickets(); }).isEmpty());
    EXPECT_EQ(reader.finished, 1);
    EXPECT_TRUE(pool->isComplete());
}

TEST(Reader, TheDefaultsReportAnInternalErrorAndStopTheLoop)
{
    auto pool = hostPool("Defaults", 1);
    Reader reader;
    Ticket ticket = numbered(0);
    const ReadResult handled = reader.handleTicket(ticket);
    EXPECT_EQ(handled.error, QStringLiteral("internal error"));
    EXPECT_FALSE(handled.proceed);
    const ReadResult read = reader.read(ticket, pool->getFreeFrame(0));
    EXPECT_EQ(read.error, QStringLiteral("internal error"));
    EXPECT_FALSE(read.proceed);
    EXPECT_FALSE(Reader::toResult(QStringLiteral("x")).proceed);
}

TEST(Reader, EachTicketsDiagnosticLineEndsWithALineBreakWithOrWithoutAPool)
{
    for (const bool withPool : {false, true}) {
        SCOPED_TRACE(withPool);
        CountingReader reader;
        reader.verbosity = 3;
        if (withPool) {
            reader.outputPool = hostPool("Lines", 1);
        }
        // Both tickets are queued before the start, because without waiting the loop finishes as
        // soon as the queue is empty.
        reader.pushTickets({numbered(0), numbered(1)}, PipeHead::Bounded, false);
        testing::internal::CaptureStdout();
        ASSERT_TRUE(reader.start().isEmpty());
        const bool done = ended(reader);
        reader.stop();
        const std::string output = testing::internal::GetCapturedStdout();
        // Asserted only after the captured text is fetched, so a timeout does not leave stdout
        // redirected.
        ASSERT_TRUE(done);
        std::ostringstream expected;
        for (int i = 0; i < 2; ++i) {
            Ticket taken = numbered(i);
            // The loop is expected to number tickets from 0 in the order they were pushed, with or
            // without a pool.
            taken.sequenceNumber = i;
            taken.poolSequenceNumber = i;
            expected << "Reader: " << taken << (withPool ? ", using Lines" : "") << "\n";
        }
        expected << "Reader: no more tickets\n";
        // The ticket printer names the ticket object by its address, which the loop's own copy has.
        const std::regex address("0x[0-9a-f]+");
        EXPECT_EQ(std::regex_replace(output, address, "@"), std::regex_replace(expected.str(), address, "@"));
    }
}

TEST(Reader, SetTimecodeCountsWholeSecondsAndFramesInIntegerSteps)
{
    // Timecodes read hours, minutes, seconds, frames: 95 frames at 30 are 3 * 30 + 5, so 3 seconds
    // and 5 frames. At 30000/1001 the whole rate is 29, and 30 = 1 * 29 + 1. The 25 fps case is
    // 3661 seconds, or 1:01:01, plus 7 frames.
    struct Case
    {
        int frameIndex;
        Reader::FrameRate rate;
        std::array<std::uint8_t, 4> timecode;
    } cases[] = {
        {0, {30, 1}, {{0, 0, 0, 0}}},
        {95, {30, 1}, {{0, 0, 3, 5}}},
        {30, {30000, 1001}, {{0, 0, 1, 1}}},
        {(3600 + 61) * 25 + 7, {25, 1}, {{1, 1, 1, 7}}},
        // A clip without a rate leaves the timecode it had.
        {95, {0, 1}, {{9, 9, 9, 9}}},
        {95, {30, 0}, {{9, 9, 9, 9}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frameIndex);
        Ticket ticket;
        // Starting from nines tells a timecode left alone from one written as zeros.
        ticket.timecode = {{9, 9, 9, 9}};
        Reader::setTimecode(ticket, c.frameIndex, c.rate);
        EXPECT_EQ(ticket.timecode, c.timecode);
    }
}
