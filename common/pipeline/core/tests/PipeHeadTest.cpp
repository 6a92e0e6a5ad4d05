/*
 * Pins down the order, numbering, discarding and blocking of PipeHead. A pushed batch waits whole
 * in the queue until nextTicket releases it, which numbers its tickets and hands them out one by
 * one; a ticket can therefore be discarded while queued or after its release, and the two cases
 * end differently. Tickets made by the fixture point to its FailureLog, where failures arrive, and
 * drain takes what is left without waiting. The tests with a waiting taker bound that wait and
 * unblock the taker before they fail, because a future from std::async joins its thread when
 * destroyed.
 */
#include "PipeHead.h"

#include <QMutex>
#include <QMutexLocker>
#include <atomic>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <set>
#include <thread>
#include <vector>

namespace {

// An upper bound and not a delay: wait_for returns as soon as the future is ready, so a passing
// test does not spend this time.
constexpr auto kPatience = std::chrono::seconds(10);

// Records every failure; called on whichever thread fails a ticket.
struct FailureLog : Ticket::ErrorHandler
{
    struct Failure
    {
        int frameNumber;
        int code;
        std::string message;
    };
    bool ticketFailed(Ticket& ticket, int code, std::string message) override
    {
        QMutexLocker locker(&mutex);
        // Stores values and no reference to the ticket, so the log can still be read when the
        // ticket is gone.
        failures.push_back({ticket.frameNumber, code, message});
        return true;
    }
    // Returns a copy made under the lock, so that a test can walk through it while other threads
    // go on failing tickets.
    std::vector<Failure> snapshot()
    {
        QMutexLocker locker(&mutex);
        return failures;
    }
    // A set hides repeats: a ticket failed twice shows up once here, so a test that cares must
    // also look at the size of snapshot. The lock is taken inside snapshot; taking it here as well
    // would deadlock, as QMutex is not recursive.
    std::set<int> frames()
    {
        std::set<int> result;
        for (const Failure& failure : snapshot()) {
            result.insert(failure.frameNumber);
        }
        return result;
    }
    QMutex mutex;
    std::vector<Failure> failures;
};

class PipeHeadTest : public testing::Test
{
protected:
    // A batch of count tickets numbered firstFrame, firstFrame + 1, ...
    std::vector<Ticket> batch(int firstFrame, int count, std::int64_t generation = 0, InputKind kind = InputKind::Mov)
    {
        std::vector<Ticket> tickets(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            Ticket& ticket = tickets[static_cast<std::size_t>(i)];
            ticket.frameNumber = firstFrame + i;
            ticket.ptsGeneration = generation;
            ticket.inputKind = kind;
            ticket.errorHandler = &log;
        }
        return tickets;
    }

    // Taking also releases, so this numbers the batches still queued and leaves the head empty for
    // the checks that follow.
    std::vector<Ticket> drain()
    {
        std::vector<Ticket> taken;
        Ticket ticket;
        while (head.nextTicket(ticket, false)) {
            taken.push_back(ticket);
        }
        return taken;
    }

    static std::vector<int> frames(const std::vector<Ticket>& tickets)
    {
        std::vector<int> result;
        for (const Ticket& ticket : tickets) {
            result.push_back(ticket.frameNumber);
        }
        return result;
    }

    // Declared before the head and so destroyed after it, since tickets inside the head hold a raw
    // pointer to the log.
    FailureLog log;
    PipeHead head;
};

// Numbers Dpx tickets apart from every other kind.
class KeyedHead : public PipeHead
{
protected:
    // Dpx gets this object's address and other kinds null, which makes two series of pool numbers.
    const void* sequenceKey(InputKind kind) const override { return kind == InputKind::Dpx ? this : nullptr; }
};

} // namespace

TEST_F(PipeHeadTest, OlderGenerationBatchIsFailedWholeAndQueuedBatchesAreKept)
{
    head.pushTickets(batch(0, 2, 5), PipeHead::Bounded, false);
    // The batch before has set the newest generation to 5, so this one at 4 is refused on entry:
    // its three tickets fail and none is queued.
    head.pushTickets(batch(10, 3, 4), PipeHead::Bounded, false);
    const auto failures = log.snapshot();
    ASSERT_EQ(failures.size(), 3u);
    for (const auto& failure : failures) {
        EXPECT_EQ(failure.code, -2);
        EXPECT_EQ(failure.message, "discarded in PipeHead because of old pts generation");
    }
    EXPECT_EQ(frames(drain()), (std::vector<int>{0, 1}));
}

TEST_F(PipeHeadTest, NewerGenerationFailsQueuedBatchesButKeepsReleasedTickets)
{
    head.pushTickets(batch(0, 2, 1), PipeHead::Bounded, false);
    head.pushTickets(batch(10, 2, 1), PipeHead::Bounded, false);
    Ticket first;
    ASSERT_TRUE(head.nextTicket(first, false)); // releases the first batch
    head.pushTickets(batch(20, 1, 2), PipeHead::Bounded, false);

    // Frame 1 has the old generation too, but it was released together with frame 0, so only 10
    // and 11, still in the queue, are failed.
    EXPECT_EQ(log.frames(), (std::set<int>{10, 11}));
    for (const auto& failure : log.snapshot()) {
        EXPECT_EQ(failure.message, "discarded in PipeHead");
    }
    const auto rest = drain();
    EXPECT_EQ(frames(rest), (std::vector<int>{1, 20}));
    EXPECT_TRUE(rest[0].errorText.empty());
}

TEST_F(PipeHeadTest, BoundedPolicyDropsOldestBatchesAboveTheLimitBeforeAdding)
{
    head.setQueueLimit(24);
    for (int i = 0; i < 5; ++i) {
        // The limit is tested before the new batch goes in. The fourth push finds 24 tickets,
        // which is not above 24, and makes it 32; the fifth finds 32, drops frames 0 to 7 and
        // brings it back to 32. The queue can thus exceed the limit by a batch.
        head.pushTickets(batch(i * 8, 8), PipeHead::Bounded, false);
    }
    EXPECT_EQ(log.frames().size(), 8u);
    EXPECT_EQ(*log.frames().begin(), 0);
    EXPECT_EQ(*log.frames().rbegin(), 7);
    const auto taken = drain();
    ASSERT_EQ(taken.size(), 32u);
    EXPECT_EQ(taken.front().frameNumber, 8);
    // Numbers are given on release, so dropped work leaves no gap.
    for (std::size_t i = 0; i < taken.size(); ++i) {
        EXPECT_EQ(taken[i].sequenceNumber, static_cast<int>(i));
    }
}

TEST_F(PipeHeadTest, LimitCountsOnlyNormalTicketsButDropsOldestBatchesWhateverTheyHold)
{
    head.setQueueLimit(1);
    auto history = batch(0, 4);
    for (Ticket& ticket : history) {
        ticket.isHistoryFrame = true;
    }
    auto future = batch(10, 4);
    for (Ticket& ticket : future) {
        ticket.isFutureFrame = true;
    }
    head.pushTickets(history, PipeHead::Bounded, false);
    head.pushTickets(future, PipeHead::Bounded, false);
    head.pushTickets(batch(20, 1), PipeHead::Bounded, false);
    // History and future tickets do not count, so this push finds a count of 1, not above the
    // limit, although nine tickets are queued.
    head.pushTickets(batch(30, 1), PipeHead::Bounded, false);
    EXPECT_TRUE(log.snapshot().empty());
    // Two normal tickets queued: batches go from the oldest until one normal ticket is left.
    head.pushTickets(batch(40, 1), PipeHead::Bounded, false);
    EXPECT_EQ(log.frames(), (std::set<int>{0, 1, 2, 3, 10, 11, 12, 13, 20}));
    EXPECT_EQ(frames(drain()), (std::vector<int>{30, 40}));
}

TEST_F(PipeHeadTest, ReplacePoliciesFailQueuedWorkAndReplaceAllAlsoReleasedWork)
{
    struct Case
    {
        int policy;
        std::set<int> failed;
        std::vector<int> taken;
    };
    // At the last push frame 1 is released but not yet taken and frame 10 is queued. ReplaceQueued
    // fails only 10; ReplaceAll fails 1 as well, yet 1 is still handed out.
    const Case cases[] = {
        {PipeHead::ReplaceQueued, {10}, {1, 20}},
        {PipeHead::ReplaceAll, {1, 10}, {1, 20}},
        {7, {}, {1, 10, 20}}, // an unknown policy discards nothing
    };
    for (const Case& c : cases) {
        // A fresh log and head for each policy, so that neither failures nor generations carry
        // over. The log comes first because it must outlive the head.
        FailureLog caseLog;
        PipeHead caseHead;
        auto make = [&](int frame) {
            std::vector<Ticket> tickets(1);
            tickets[0].frameNumber = frame;
            tickets[0].errorHandler = &caseLog;
            return tickets;
        };
        std::vector<Ticket> first = make(0);
        first.push_back(make(1)[0]);
        caseHead.pushTickets(first, PipeHead::Bounded, false);
        Ticket ticket;
        ASSERT_TRUE(caseHead.nextTicket(ticket, false));
        caseHead.pushTickets(make(10), PipeHead::Bounded, false);
        caseHead.pushTickets(make(20), c.policy, false);
        EXPECT_EQ(caseLog.frames(), c.failed) << c.policy;
        std::vector<int> taken;
        while (caseHead.nextTicket(ticket, false)) {
            taken.push_back(ticket.frameNumber);
            // Failed released tickets stay queued and travel on marked.
            EXPECT_EQ(ticket.errorText.empty(), c.failed.count(ticket.frameNumber) == 0) << c.policy;
        }
        EXPECT_EQ(taken, c.taken) << c.policy;
    }
}

TEST_F(PipeHeadTest, HistoryTicketsKeepTheirNumbersAndFutureTicketsAreNumbered)
{
    auto tickets = batch(0, 3);
    tickets[0].isHistoryFrame = true;
    tickets[0].sequenceNumber = 77;
    tickets[0].poolSequenceNumber = 78;
    tickets[2].isFutureFrame = true;
    head.pushTickets(tickets, PipeHead::Bounded, false);
    const auto taken = drain();
    ASSERT_EQ(frames(taken), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(taken[0].sequenceNumber, 77);
    EXPECT_EQ(taken[0].poolSequenceNumber, 78);
    // The history ticket used up no number, so counting starts at 0 with the ticket after it, and
    // the future ticket gets 1.
    EXPECT_EQ(taken[1].sequenceNumber, 0);
    EXPECT_EQ(taken[2].sequenceNumber, 1);
    EXPECT_EQ(taken[2].poolSequenceNumber, 1);
}

TEST(PipeHead, SequenceKeysSplitPoolNumbersButNotPipeNumbers)
{
    KeyedHead head;
    std::vector<Ticket> mov(2), dpx(2);
    for (Ticket& ticket : dpx) {
        ticket.inputKind = InputKind::Dpx;
    }
    // The key comes from the batch's first ticket only.
    mov[1].inputKind = InputKind::Dpx;
    head.pushTickets(mov, PipeHead::Bounded, false);
    head.pushTickets(dpx, PipeHead::Bounded, false);
    head.pushTickets(mov, PipeHead::Bounded, false);
    std::vector<int> sequence, pool;
    Ticket ticket;
    while (head.nextTicket(ticket, false)) {
        sequence.push_back(ticket.sequenceNumber);
        pool.push_back(ticket.poolSequenceNumber);
    }
    EXPECT_EQ(sequence, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    // The two mov batches share one series, 0 and 1 then 2 and 3, and the Dpx batch between them
    // starts its own at 0. The second mov ticket is marked Dpx but still gets 1 from its batch's
    // series.
    EXPECT_EQ(pool, (std::vector<int>{0, 1, 0, 1, 2, 3}));
}

TEST_F(PipeHeadTest, ResetRestartsNumberingButRemembersTheGeneration)
{
    head.pushTickets(batch(0, 2, 3), PipeHead::Bounded, false);
    drain();
    head.stop();
    head.reset();
    // Generation 3 was seen before the reset, so 2 still counts as old: frame 10 fails without
    // using a number, which leaves 0 for frame 20.
    head.pushTickets(batch(10, 1, 2), PipeHead::Bounded, false);
    EXPECT_EQ(log.frames(), (std::set<int>{10}));
    head.pushTickets(batch(20, 1, 3), PipeHead::Bounded, false);
    Ticket ticket;
    ASSERT_TRUE(head.nextTicket(ticket, true)); // reset cleared the stop
    EXPECT_EQ(ticket.frameNumber, 20);
    EXPECT_EQ(ticket.sequenceNumber, 0);
    EXPECT_EQ(ticket.poolSequenceNumber, 0);
}

TEST_F(PipeHeadTest, DirectPushReleasesAtOnceBeyondTheLimitAndStillChecksTheGeneration)
{
    head.setQueueLimit(0);
    head.pushTickets(batch(0, 2, 1), PipeHead::Bounded, false);
    // The policy holds for a direct push too: the queued frames 0 and 1 fail before 10 to 12 are
    // released.
    head.pushTickets(batch(10, 3, 1), PipeHead::ReplaceQueued, true);
    // Frames 10 to 12 are still waiting to be taken, and with a limit of 0 neither they nor these
    // three are dropped, as the limit bears only on queued batches.
    head.pushTickets(batch(20, 3, 1), PipeHead::Bounded, true);
    head.pushTickets(batch(30, 1, 0), PipeHead::Bounded, true);
    EXPECT_EQ(log.frames(), (std::set<int>{0, 1, 30}));
    const auto taken = drain();
    EXPECT_EQ(frames(taken), (std::vector<int>{10, 11, 12, 20, 21, 22}));
    EXPECT_EQ(taken.back().sequenceNumber, 5);
}

TEST_F(PipeHeadTest, DiscardQueuedTicketsFailsReleasedTicketsThatStayQueued)
{
    head.pushTickets(batch(0, 3), PipeHead::Bounded, false);
    head.pushTickets(batch(10, 1), PipeHead::Bounded, false);
    Ticket ticket;
    ASSERT_TRUE(head.nextTicket(ticket, false));
    // Whatever the name suggests, this fails the released frames 1 and 2 and leaves frame 10,
    // still queued in its batch, untouched.
    head.discardQueuedTickets();
    EXPECT_EQ(log.frames(), (std::set<int>{1, 2}));
    const auto taken = drain();
    ASSERT_EQ(frames(taken), (std::vector<int>{1, 2, 10}));
    EXPECT_EQ(taken[0].errorText, "discarded in PipeHead");
    EXPECT_TRUE(taken[2].errorText.empty());
}

TEST_F(PipeHeadTest, DiscardAllDropsQueuedBatchesAndFailsReleasedTicketsOnce)
{
    head.pushTickets(batch(0, 3), PipeHead::Bounded, false);
    head.pushTickets(batch(10, 2), PipeHead::Bounded, false);
    Ticket ticket;
    ASSERT_TRUE(head.nextTicket(ticket, false));
    EXPECT_EQ(ticket.frameNumber, 0);
    head.discardQueuedTickets();
    head.discardAll();
    // Frames 1 and 2 were released with frame 0: they stay, failed, and are told so only once.
    const auto failures = log.snapshot();
    // Counted on the list, because the set of frames would hide a second report for 1 or 2.
    EXPECT_EQ(failures.size(), 4u);
    EXPECT_EQ(log.frames(), (std::set<int>{1, 2, 10, 11}));
    for (const auto& failure : failures) {
        EXPECT_EQ(failure.code, Ticket::Discarded);
    }
    const auto taken = drain();
    ASSERT_EQ(frames(taken), (std::vector<int>{1, 2}));
    EXPECT_EQ(taken[1].sequenceNumber, 2) << "released tickets keep their numbers";
    EXPECT_FALSE(taken[0].errorText.empty());
    // The queue counts went with the batches: a limit of one admits the next batch untouched.
    head.setQueueLimit(1);
    head.pushTickets(batch(20, 1), PipeHead::Bounded, false);
    head.pushTickets(batch(30, 1), PipeHead::Bounded, false);
    EXPECT_EQ(log.snapshot().size(), 4u);
    EXPECT_EQ(frames(drain()), (std::vector<int>{20, 30}));
}

TEST_F(PipeHeadTest, ClearDropsEverythingSilentlyAndStops)
{
    head.pushTickets(batch(0, 3), PipeHead::Bounded, false);
    Ticket ticket;
    ASSERT_TRUE(head.nextTicket(ticket, false));
    head.pushTickets(batch(10, 1), PipeHead::Bounded, false);
    head.clear();
    EXPECT_TRUE(log.snapshot().empty());
    // The call without wait fails because nothing is left. The one with wait returns only because
    // clear also stops the head; otherwise it would block here for good.
    EXPECT_FALSE(head.nextTicket(ticket, false));
    EXPECT_FALSE(head.nextTicket(ticket, true));
    // The counts went with the tickets: a limit of one admits the next batch untouched.
    head.setQueueLimit(1);
    head.pushTickets(batch(20, 1), PipeHead::Bounded, false);
    head.pushTickets(batch(30, 1), PipeHead::Bounded, false);
    EXPECT_TRUE(log.snapshot().empty());
}

TEST_F(PipeHeadTest, StoppedHeadRefusesWaitingTakersButDrainsWithoutWait)
{
    head.pushTickets(batch(0, 2), PipeHead::Bounded, false);
    head.stop();
    Ticket ticket;
    // After a stop a waiting taker gets false at once, even with two tickets in the queue. Only a
    // call without wait still reaches them.
    EXPECT_FALSE(head.nextTicket(ticket, true));
    EXPECT_EQ(frames(drain()), (std::vector<int>{0, 1}));
}

TEST_F(PipeHeadTest, EmptyBatchIsIgnored)
{
    // A batch's sequence key is read from its first ticket, which an empty batch lacks, so both
    // the queued and the direct way have to turn back before that.
    head.pushTickets({}, PipeHead::ReplaceAll, false);
    head.pushTickets({}, PipeHead::Bounded, true);
    Ticket ticket;
    EXPECT_FALSE(head.nextTicket(ticket, false));
}

TEST_F(PipeHeadTest, WaitingTakerWakesForABatchFromAnotherThread)
{
    auto taker = std::async(std::launch::async, [this] {
        Ticket ticket;
        const bool got = head.nextTicket(ticket, true);
        // No ticket here has the number -100, so it marks a false return from nextTicket.
        return got ? ticket.frameNumber : -100;
    });
    // The batch may arrive before or after the taker starts to wait; the result has to be the
    // same.
    std::thread producer([this] { head.pushTickets(batch(5, 1), PipeHead::Bounded, false); });
    producer.join();
    if (taker.wait_for(kPatience) != std::future_status::ready) {
        // FAIL leaves the test and the future's destructor then waits for the taker, so the head
        // must be stopped first.
        head.stop();
        FAIL() << "nextTicket did not return after a batch arrived";
    }
    EXPECT_EQ(taker.get(), 5);
}

TEST_F(PipeHeadTest, StopReleasesATakerBlockedOnAnEmptyHead)
{
    std::promise<void> entered;
    auto taker = std::async(std::launch::async, [&] {
        entered.set_value();
        Ticket ticket;
        return head.nextTicket(ticket, true);
    });
    // Shows only that the task is running, not that it already blocks. If stop comes first,
    // nextTicket meets a stopped head and returns false just the same.
    entered.get_future().wait();
    head.stop();
    if (taker.wait_for(kPatience) != std::future_status::ready) {
        // Unblock it so that the test ends instead of hanging in the future's destructor.
        head.pushTickets(batch(0, 1), PipeHead::Bounded, false);
        FAIL() << "stop did not wake the taker";
    }
    EXPECT_FALSE(taker.get());
}

TEST_F(PipeHeadTest, ConcurrentProducersLoseNoTicketAndNumberInTakingOrder)
{
    constexpr int kProducers = 4;
    constexpr int kBatches = 200;
    constexpr int kPerBatch = 8;
    constexpr int kTotal = kProducers * kBatches * kPerBatch;
    head.setQueueLimit(24);

    std::atomic<bool> producing{true};
    auto consumer = std::async(std::launch::async, [&] {
        std::vector<Ticket> taken;
        Ticket ticket;
        // Ends at the first false, which a stop gives even while tickets are queued; the drain
        // further down collects those.
        while (head.nextTicket(ticket, true)) {
            taken.push_back(ticket);
        }
        return taken;
    });
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
        producers.emplace_back([&, p] {
            for (int b = 0; b < kBatches; ++b) {
                // Producer p owns the batches p * 200 to p * 200 + 199, so frames never repeat:
                // producer 1 starts at 200 * 8 = 1600, and all four together cover 0 to 6399.
                head.pushTickets(batch((p * kBatches + b) * kPerBatch, kPerBatch), PipeHead::Bounded, false);
            }
        });
    }
    for (std::thread& producer : producers) {
        producer.join();
    }
    producing = false;
    // Whatever is still queued stays takeable after the stop; the waiting consumer ends.
    head.stop();
    if (consumer.wait_for(kPatience) != std::future_status::ready) {
        // Clear empties the head and stops it again, a second chance for the consumer to end
        // before its future is destroyed.
        head.clear();
        FAIL() << "consumer did not end after stop";
    }
    std::vector<Ticket> taken = consumer.get();
    // Drained only after the consumer has ended, so these tickets continue its numbers and can be
    // appended in order.
    const auto rest = drain();
    taken.insert(taken.end(), rest.begin(), rest.end());

    // Starts with the failed frames and then takes in each taken one. An insert that finds its
    // frame present means both happened, and a final size below 6400 means a ticket got lost.
    std::set<int> seen = log.frames();
    EXPECT_EQ(seen.size(), log.snapshot().size()) << "a ticket failed twice";
    for (std::size_t i = 0; i < taken.size(); ++i) {
        EXPECT_EQ(taken[i].sequenceNumber, static_cast<int>(i));
        EXPECT_TRUE(seen.insert(taken[i].frameNumber).second) << "ticket both taken and failed";
    }
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(kTotal));
    EXPECT_FALSE(producing);
}
