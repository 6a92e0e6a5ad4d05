/*
 * Drives a frame pool from both ends: producers take frames with getFreeFrame(request) and finish
 * them with writeDone(true), and consumers take them with getReadyFrame() and give them back with
 * readDone(). A call expected to block runs in std::async; stillWaiting shows that it has not
 * returned, the test then performs the step that should release it, and await collects the result.
 * Where await gets a callback, that callback aborts the pool, which makes blocked calls return
 * null. This matters because the destructor of a std::async future waits for its task, so a call
 * that stays blocked would hang the test.
 */
#include "FramePool.h"
#include "StageTestSupport.h"
#include "ThreadBase.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

using namespace stagetest;

namespace {

// The cast gives access to Frame members such as sequence. It shares ownership with its argument,
// and a null argument gives null.
std::shared_ptr<Frame> asFrame(const std::shared_ptr<WritableFrame>& frame)
{
    return std::dynamic_pointer_cast<Frame>(frame);
}

// Each failure adds one entry to both lists, so codes[i] and messages[i] belong to the same call.
struct FailureRecorder : Ticket::ErrorHandler
{
    bool ticketFailed(Ticket&, int code, std::string message) override
    {
        codes.push_back(code);
        messages.push_back(message);
        return true;
    }
    std::vector<int> codes;
    std::vector<std::string> messages;
};

} // namespace

TEST(FramePool, OrderedPoolServesRequestsInIndexOrderNotArrivalOrder)
{
    auto pool = hostPool("Ordered", 2, true);
    auto second = std::async(std::launch::async, [&] { return pool->getFreeFrame(1); });
    // Two frames are free, yet request 1 must wait for request 0.
    EXPECT_TRUE(stillWaiting(second));
    auto first = pool->getFreeFrame(0);
    ASSERT_TRUE(first);
    // Serving request 0 is what lets request 1 through. The sequences must then match the request
    // numbers, although request 1 was made first.
    auto secondFrame = await(second, [&] { pool->abort(); });
    ASSERT_TRUE(secondFrame);
    EXPECT_EQ(asFrame(first)->sequence, 0);
    EXPECT_EQ(asFrame(secondFrame)->sequence, 1);
}

// Frames finish in the order 2, 0, 1. Frame 2 has to be held back, 0 goes out at once, and 1 then
// frees both itself and 2, so the consumer sees 0, 1, 2.
TEST(FramePool, FramesMadeReadyOutOfOrderAreDeliveredInSequenceOrder)
{
    auto pool = hostPool("Sequence", 3);
    std::vector<std::shared_ptr<WritableFrame>> frames;
    for (int i = 0; i < 3; ++i) {
        frames.push_back(pool->getFreeFrame(i));
        frames.back()->ticket().frameNumber = i;
    }
    auto consumer = std::async(std::launch::async, [&] {
        std::vector<int> seen;
        for (int i = 0; i < 3; ++i) {
            auto frame = pool->getReadyFrame();
            // After an abort getReadyFrame returns null, so the loop ends here instead of
            // dereferencing it.
            if (!frame) {
                break;
            }
            // The number is read before readDone, because from then on the frame may be handed to
            // another producer.
            seen.push_back(frame->ticket().frameNumber);
            frame->readDone();
        }
        return seen;
    });
    for (int i : {2, 0, 1}) {
        frames[i]->writeDone(true);
    }
    EXPECT_EQ(await(consumer, [&] { pool->abort(); }), (std::vector<int>{0, 1, 2}));
}

TEST(FramePool, ThreeConsumersEachTakeTheirOwnNumberWhateverTheReadyOrder)
{
    // In order, a frame ready behind the first wakes nobody: the consumer waiting for it must be
    // woken when the one before it is taken. Each order runs a few times, as the consumers' timing
    // varies from run to run.
    const std::vector<std::vector<int>> readyOrders = {{2, 0, 1}, {0, 1, 2}, {1, 2, 0}};
    // With three orders, 60 rounds run each of them 20 times.
    for (int round = 0; round < 60; ++round) {
        const auto& order = readyOrders[round % readyOrders.size()];
        SCOPED_TRACE(::testing::PrintToString(order));
        auto pool = hostPool("Consumers", 3);
        std::vector<std::shared_ptr<WritableFrame>> frames;
        for (int i = 0; i < 3; ++i) {
            frames.push_back(pool->getFreeFrame(i));
            frames.back()->ticket().frameNumber = i;
        }
        std::vector<std::future<int>> consumers;
        for (int i = 0; i < 3; ++i) {
            consumers.push_back(std::async(std::launch::async, [&] {
                auto frame = pool->getReadyFrame();
                // A null frame becomes -1, which can't match any expected number and so fails the
                // comparison below.
                return frame ? frame->ticket().frameNumber : -1;
            }));
        }
        for (int i : order) {
            frames[i]->writeDone(true);
        }
        // Which consumer gets which number is left open, so the results are compared sorted. A
        // frame delivered twice would show up as a repeated number.
        std::multiset<int> delivered;
        for (auto& consumer : consumers) {
            delivered.insert(await(consumer, [&] { pool->abort(); }));
        }
        EXPECT_EQ(delivered, (std::multiset<int>{0, 1, 2}));
        // Stops at the first failing round, so the same failure is not reported over and over.
        if (HasFailure()) {
            break;
        }
    }
}

TEST(FramePool, EachReturnedFrameReleasesOneOfTheWaitingProducers)
{
    auto pool = hostPool("Producers", 2);
    // Both frames of the pool are held here, so requests 2 and 3 below find nothing free.
    std::vector<std::shared_ptr<WritableFrame>> held = {pool->getFreeFrame(0), pool->getFreeFrame(1)};
    Counter served;
    std::vector<std::future<std::shared_ptr<WritableFrame>>> producers;
    for (int i = 0; i < 2; ++i) {
        // The loop index is captured by value, since it changes while the task may still be
        // starting.
        producers.push_back(std::async(std::launch::async, [&, i] {
            auto frame = pool->getFreeFrame(2 + i);
            // Counted only after getFreeFrame has returned, so the counter tells how many
            // producers have been released, not how many have asked.
            served.add();
            return frame;
        }));
    }
    EXPECT_TRUE(stillWaiting(producers[0]));
    EXPECT_EQ(served.get(), 0);
    for (int returned = 1; returned <= 2; ++returned) {
        // One frame goes through the whole cycle per pass: written, taken by a consumer, given
        // back. After pass 1 one producer must have been served, after pass 2 both.
        held[returned - 1]->writeDone(true);
        held[returned - 1].reset();
        auto ready = pool->getReadyFrame();
        ASSERT_TRUE(ready);
        ready->readDone();
        EXPECT_TRUE(served.waitFor(returned)) << "a returned frame left the producers waiting";
    }
    std::set<std::shared_ptr<Frame>> frames;
    for (auto& producer : producers) {
        frames.insert(asFrame(await(producer, [&] { pool->abort(); })));
    }
    // Two different pointers give a set of size 2. A null would count as an element too, hence the
    // separate check for it.
    EXPECT_EQ(frames.size(), 2u) << "each producer got a frame of its own";
    EXPECT_EQ(frames.count(nullptr), 0u);
}

TEST(FramePool, CompletesAfterTheLastWriterAndStillDeliversFramesBeingWritten)
{
    auto pool = hostPool("Completion", 4);
    ThreadBase first("first");
    ThreadBase second("second");
    pool->addWriter(&first);
    pool->addWriter(&second);
    auto a = pool->getFreeFrame(0);
    auto b = pool->getFreeFrame(1);
    a->ticket().frameNumber = 0;
    b->ticket().frameNumber = 1;

    pool->writesCompleted(&first);
    EXPECT_FALSE(pool->isComplete());
    EXPECT_TRUE(pool->getFreeFrame(2)) << "one writer is still registered";
    pool->writesCompleted(&second);
    EXPECT_TRUE(pool->isComplete());
    // Only three of the four frames have been taken, so the null comes from completion and not
    // from a lack of frames.
    EXPECT_FALSE(pool->getFreeFrame(3));

    auto consumer = std::async(std::launch::async, [&] {
        std::vector<int> seen;
        while (auto frame = pool->getReadyFrame()) {
            seen.push_back(frame->ticket().frameNumber);
            frame->readDone();
            // The frame taken for request 2 is never finished, so the consumer stops after two
            // frames instead of asking for a third.
            if (seen.size() == 2) {
                break;
            }
        }
        return seen;
    });
    a->writeDone(true);
    b->writeDone(true);
    EXPECT_EQ(await(consumer, [&] { pool->abort(); }), (std::vector<int>{0, 1}));
}

TEST(FramePool, AbortReleasesAWaitingConsumerAndReturnsLateFramesToTheFreeList)
{
    auto pool = hostPool("Abort", 1);
    auto frame = pool->getFreeFrame(0);
    auto consumer = std::async(std::launch::async, [&] { return pool->getReadyFrame(); });
    EXPECT_TRUE(stillWaiting(consumer));
    pool->abort();
    EXPECT_FALSE(await(consumer));
    // The abort does not take the frame away from its producer. The only frame is still held by
    // this test, so the free list stays empty until writeDone.
    EXPECT_TRUE(pool->isFreeListEmpty());
    frame->writeDone(true);
    EXPECT_FALSE(pool->isFreeListEmpty()) << "a frame finished after the abort goes straight back";
    EXPECT_FALSE(pool->getReadyFrame());
}

TEST(FramePool, AbortReleasesAWaitingProducer)
{
    // Holding the only frame makes request 1 wait. The abort must end that wait with a null frame.
    auto pool = hostPool("AbortProducer", 1);
    auto held = pool->getFreeFrame(0);
    auto producer = std::async(std::launch::async, [&] { return pool->getFreeFrame(1); });
    EXPECT_TRUE(stillWaiting(producer));
    pool->abort();
    EXPECT_FALSE(await(producer));
}

TEST(FramePool, AllocatesLazilyAndNeverBeyondItsCapacity)
{
    auto pool = hostPool("Lazy", 4);
    EXPECT_EQ(pool->allocatedCount(), 0u);
    std::vector<std::shared_ptr<WritableFrame>> frames;
    frames.push_back(pool->getFreeFrame(0));
    EXPECT_EQ(pool->allocatedCount(), 1u);
    for (int i = 1; i < 4; ++i) {
        frames.push_back(pool->getFreeFrame(i));
    }
    EXPECT_EQ(pool->allocatedCount(), 4u);
    auto fifth = std::async(std::launch::async, [&] { return pool->getFreeFrame(4); });
    EXPECT_TRUE(stillWaiting(fifth));
    // Frame 0 completes a full cycle, and the blocked fifth request must then receive that same
    // object while the allocated count stays at 4.
    frames[0]->writeDone(true);
    pool->getReadyFrame()->readDone();
    auto recycled = await(fifth, [&] { pool->abort(); });
    EXPECT_EQ(recycled, frames[0]) << "the returned frame is reused, not a new one made";
    EXPECT_EQ(pool->allocatedCount(), 4u);
}

TEST(FramePool, APersistentPoolHandsItsOneFrameToEveryConsumer)
{
    auto pool = FramePool::create("Persistent");
    pool->persistentFrame = true;
    pool->setDimensions(bytes(4));
    // Five frames are asked for, but persistentFrame, set beforehand, cuts the capacity to one.
    pool->setup(5, -2, true, false);
    EXPECT_EQ(pool->capacity(), 1u);
    auto frame = pool->getFreeFrame(0);
    frame->writeDone(true);
    auto first = pool->getReadyFrame();
    // For a persistent frame readDone does not end its ready state, so the next getReadyFrame
    // returns the same object and the free list stays empty.
    first->readDone();
    auto second = pool->getReadyFrame();
    EXPECT_EQ(first, second);
    EXPECT_TRUE(pool->isFreeListEmpty());
}

TEST(FramePool, DiscardingFailsQueuedTicketsWhichStillReachTheConsumer)
{
    auto pool = hostPool("Discard", 2);
    FailureRecorder recorder;
    for (int i = 0; i < 2; ++i) {
        auto frame = pool->getFreeFrame(i);
        frame->ticket().errorHandler = &recorder;
        frame->writeDone(true);
    }
    // Discarding reports each queued ticket to its handler but leaves the frames in the ready
    // queue, so a consumer still receives them, with errorText set.
    pool->discardPendingTickets();
    EXPECT_EQ(recorder.codes, (std::vector<int>{-2, -2}));
    auto frame = pool->getReadyFrame();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->ticket().errorText, "discarded in FramePool");
}

TEST(FramePool, ResetNumbersAnewAndReturnsReadyFrames)
{
    auto pool = hostPool("Reset", 2);
    ThreadBase writer("writer");
    pool->addWriter(&writer);
    pool->getFreeFrame(0)->writeDone(true);
    // One frame is still ready when the pool is aborted. The reset must clear the abort, take that
    // frame back and restart the numbering, so request 0 is served again with sequence 0.
    pool->abort();
    pool->reset();
    EXPECT_FALSE(pool->isComplete());
    std::ostringstream status;
    status << *pool;
    EXPECT_EQ(status.str(), "Reset pool: 1/1/0, complete: 0, counters: 0/0/-1");
    auto frame = pool->getFreeFrame(0);
    ASSERT_TRUE(frame);
    EXPECT_EQ(asFrame(frame)->sequence, 0);
}

TEST(FramePool, ReportsItsStateInOneLine)
{
    auto unset = FramePool::create(nullptr);
    std::ostringstream line;
    line << *unset;
    EXPECT_EQ(line.str(), "FramePool not initialized");

    auto pool = FramePool::create("Four");
    pool->setDimensions(bytes(4));
    pool->setup(4, -2, true, false);
    std::ostringstream ready;
    ready << *pool;
    EXPECT_EQ(ready.str(), "Four pool: 4/4/0, complete: 0, counters: 0/0/-1");
}

namespace {

// A Qt message handler is a plain function and can't capture, so it reaches the test's list
// through this pointer. It must be set before the handler is installed and stay valid until the
// handler is removed.
QStringList* capturedMessages = nullptr;

// Appends without a lock, so only one thread may log while this handler is installed.
void captureMessage(QtMsgType, const QMessageLogContext&, const QString& message)
{
    capturedMessages->append(message);
}

} // namespace

TEST(FramePool, ResetNamesEachReadyFrameItTakesBackFromVerbosityTwo)
{
    auto pool = hostPool("ResetLines", 2);
    pool->verbosity = 2;
    pool->getFreeFrame(0)->writeDone(true);
    pool->getFreeFrame(1)->writeDone(true);
    QStringList messages;
    capturedMessages = &messages;
    const QtMessageHandler previous = qInstallMessageHandler(captureMessage);
    pool->reset();
    // The former handler returns before the pointer is cleared, since a message arriving in
    // between would dereference null.
    qInstallMessageHandler(previous);
    capturedMessages = nullptr;
    // The text holds the address of the pool, not of the frame, so two ready frames produce two
    // identical lines.
    const QString expected =
        QStringLiteral("0x%1: ready frame in FramePool during reset.").arg(quintptr(pool.get()), 0, 16);
    EXPECT_EQ(messages, (QStringList{expected, expected}));
}

TEST(FramePool, AnOrderedPoolServesRequestZeroAgainAfterReset)
{
    auto pool = hostPool("OrderedReset", 2, true);
    // Requests 0 and 1 run through the whole cycle, which leaves the ordered pool expecting
    // request 2. Unless reset sets that back, a new request 0 would be out of turn.
    for (int i = 0; i < 2; ++i) {
        auto frame = pool->getFreeFrame(i);
        frame->ticket().poolSequenceNumber = i;
        frame->writeDone(true);
        pool->getReadyFrame()->readDone();
    }
    pool->reset();
    // The head numbers its tickets from 0 again after its own reset.
    auto first = std::async(std::launch::async, [&] { return pool->getFreeFrame(0); });
    EXPECT_TRUE(await(first, [&] { pool->abort(); }));
}
