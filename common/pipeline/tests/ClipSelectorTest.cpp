/*
 * Checks how the selector chooses, caches and drops media readers, and how it passes tickets on
 * when a clip cannot be read. A fake reader replaces the real ones through the factory given to
 * the selector, and a shared counter of living fakes makes caching and eviction visible. Some
 * tests ask the selector for readers directly; others push tickets, start it together with a
 * collecting writer on the same pool and compare what arrives. Tickets report failures to a
 * recorder, so a test can tell an error raised by the selector from one the ticket already
 * carried.
 */
#include "ClipSelector.h"
#include "StageDoubles.h"

#include <gtest/gtest.h>

using namespace stagetest;

namespace {

// A media reader stand-in: fills the frame with the ticket's pattern, or fails clips named "bad".
class FakeMediaReader : public Reader
{
public:
    // Constructor and destructor keep the shared count, so it equals the number of fakes that
    // exist at any moment. The counter is not owned and must outlive the reader.
    explicit FakeMediaReader(int kind, int* alive)
        : kind(kind)
        , alive(alive)
    {
        ++*alive;
    }
    ~FakeMediaReader() override { --*alive; }
    ReadResult read(Ticket& ticket, std::shared_ptr<WritableFrame> frame) override
    {
        // A failing read returns before it touches or delivers the frame; what happens to the
        // frame then is up to the selector.
        if (ticket.clipName.find("bad") != std::string::npos) {
            return toResult("cannot open clip");
        }
        // The pattern depends on the frame number, which lets the writer's side check that the
        // right frame arrived whole.
        fillPattern(frame->hostData(), frame->byteSize(), ticket.frameNumber);
        deliverFrame(ticket, frame);
        return ReadResult{QString(), true};
    }
    const int kind;

private:
    int* alive;
};

struct Recorder : Ticket::ErrorHandler
{
    bool ticketFailed(Ticket&, int code, std::string message) override
    {
        // The selector works while the test thread waits, so failures can be added from another
        // thread than the one that reads the list.
        std::lock_guard<std::mutex> lock(mutex);
        failures.emplace_back(code, message);
        return true;
    }
    std::mutex mutex;
    std::vector<std::pair<int, std::string>> failures;
};

struct ClipSelectorFixture : ::testing::Test
{
    // Declared before the selector and therefore destroyed after it: readers still cached at the
    // end count down into a variable that exists.
    int alive = 0;
    ClipSelector selector{[this](int kind) { return std::make_unique<FakeMediaReader>(kind, &alive); }};
    std::shared_ptr<FramePool> pool = hostPool("Mov", 4, true, 32);
    Recorder recorder;

    void SetUp() override { selector.setOutputPool(pool, InputKind::Mov, pool.get()); }

    Ticket ticket(const std::string& clip, int frameNumber, InputKind kind = InputKind::Mov)
    {
        Ticket t;
        t.clipName = clip;
        t.frameNumber = frameNumber;
        t.inputKind = kind;
        // The ticket holds a plain pointer to the fixture's recorder, so no ticket may report a
        // failure after the fixture is gone.
        t.errorHandler = &recorder;
        return t;
    }
    // Runs the tickets through the selector (which ends when they are used up) into a writer.
    std::vector<Arrival> runThrough(const std::vector<Ticket>& batch)
    {
        // Every ticket is queued before the selector starts, one push for each, so the selector
        // can end by itself when the queue is used up.
        for (const Ticket& t : batch) {
            selector.pushTickets({t}, PipeHead::Bounded, false);
        }
        CollectingWriter writer;
        writer.inputPool = pool;
        EXPECT_TRUE(selector.start().isEmpty());
        EXPECT_TRUE(writer.start().isEmpty());
        // The writer has to see the whole batch, failed tickets included, before the pool is
        // aborted; aborting earlier could cut off frames still on their way.
        EXPECT_TRUE(writer.log.count.waitFor(int(batch.size())));
        EXPECT_TRUE(selector.wait(static_cast<unsigned long>(bound.count() * 1000)));
        pool->abort();
        selector.stop();
        writer.stop();
        return writer.log.snapshot();
    }
    int kindOf(const Ticket& t)
    {
        // The downcast holds because the fixture's factory creates nothing but fakes. A null
        // reader is reported as NoReader, so both outcomes compare as kinds.
        Reader* reader = selector.readerFor(t, true);
        return reader ? static_cast<FakeMediaReader*>(reader)->kind : ClipSelector::NoReader;
    }
};

} // namespace

// The input kind can outweigh the name: "/clips/take/3" gives the dummy reader for a solid colour
// and the raw reader otherwise. Extensions are matched with their case, so "a.MOV" finds no
// reader.
TEST_F(ClipSelectorFixture, PicksTheReaderKindByInputKindNameAndSections)
{
    struct Case
    {
        const char* clip;
        InputKind kind;
        int expected;
    } cases[] = {
        {"/clips/take/3", InputKind::SolidColor, ClipSelector::DummyKind},
        {"/clips/take/3", InputKind::Mov, ClipSelector::RawKind},
        {"a.exr", InputKind::Exr, ClipSelector::ExrKind},
        {"a.dpx", InputKind::Dpx, ClipSelector::StillKind},
        {"a.tiff", InputKind::Dpx, ClipSelector::StillKind},
        {"a.ixaexb", InputKind::Mov, ClipSelector::SdiFrameKind},
        {"a.jpc", InputKind::Mov, ClipSelector::Jpeg2000Kind},
        {"a.mov", InputKind::Mov, ClipSelector::MovKind},
        {"a.MOV", InputKind::Mov, ClipSelector::NoReader},
        {"a.txt", InputKind::Mov, ClipSelector::NoReader},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clip);
        EXPECT_EQ(ClipSelector::readerKind(ticket(c.clip, 0, c.kind)), c.expected);
    }
    Ticket live = ticket("", 0);
    // The section's presence is enough: its value is null and the clip name is empty, yet a kind
    // is found.
    live.sections["SDITicketSection"] = nullptr;
    EXPECT_EQ(ClipSelector::readerKind(live), ClipSelector::Jpeg2000Kind);
    // Goes through readerFor instead of readerKind, which shows that the chosen kind also reaches
    // the factory.
    EXPECT_EQ(kindOf(ticket("x/7", 0, InputKind::SolidColor)), ClipSelector::DummyKind);
}

TEST_F(ClipSelectorFixture, KeepsTwoMovReadersAndEightStillReadersPerInputKind)
{
    selector.readerFor(ticket("1.mov", 0), false);
    selector.readerFor(ticket("2.mov", 0), false);
    EXPECT_EQ(alive, 2);
    selector.readerFor(ticket("3.mov", 0), false);
    EXPECT_EQ(alive, 2) << "the third clip evicts the first";
    auto* movs = static_cast<ClipSelector::MruReaderContainer*>(selector.container(InputKind::Mov));
    EXPECT_FALSE(movs->find("1.mov"));
    EXPECT_TRUE(movs->find("3.mov"));

    // Nine different clips are one more than the container for this input kind holds, so eight
    // remain.
    for (int i = 0; i < 9; ++i) {
        selector.readerFor(ticket(std::to_string(i) + ".png", 0, InputKind::Dpx), false);
    }
    EXPECT_EQ(static_cast<ClipSelector::MruReaderContainer*>(selector.container(InputKind::Dpx))->size(), 8u);

    // Unlike the clips above, two different EXR clips get the same reader object.
    Reader* first = selector.readerFor(ticket("a.exr", 0, InputKind::Exr), false);
    EXPECT_EQ(selector.readerFor(ticket("b.exr", 0, InputKind::Exr), false), first) << "one EXR reader per kind";
}

TEST_F(ClipSelectorFixture, FailsUnknownAndUnreadableClipsInTheirTurnAndGoesOn)
{
    std::vector<Ticket> batch = {ticket("a.mov", 0), ticket("a.txt", 1), ticket("bad.mov", 2), ticket("b.mov", 3),
                                 ticket("c.mov", 4)};
    // Marks the ticket as failed before the selector sees it. It must arrive as failed, but it
    // adds nothing to the recorder, which is why two failures are expected there and three among
    // the arrivals.
    batch[4].errorText = "failed at the source";
    for (const Ticket& t : batch) {
        selector.pushTickets({t}, PipeHead::Bounded, false);
    }
    selector.readerFor(ticket("other.mov", 0), false);
    const int before = alive;
    CollectingWriter writer;
    writer.inputPool = pool;
    ASSERT_TRUE(selector.start().isEmpty());
    ASSERT_TRUE(writer.start().isEmpty());
    ASSERT_TRUE(writer.log.count.waitFor(5));
    EXPECT_TRUE(selector.wait(static_cast<unsigned long>(bound.count() * 1000)));
    pool->abort();
    selector.stop();
    writer.stop();

    const auto arrivals = writer.log.snapshot();
    ASSERT_EQ(arrivals.size(), 5u);
    // Frame 3 succeeds after two failures in a row, so neither a missing reader nor a failed read
    // stops the selector, and the arrivals stay in ticket order.
    const bool failed[] = {false, true, true, false, true};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(arrivals[i].frameNumber, i);
        EXPECT_EQ(arrivals[i].failed, failed[i]);
    }
    EXPECT_TRUE(arrivals[0].intact);
    EXPECT_TRUE(arrivals[3].intact);
    ASSERT_EQ(recorder.failures.size(), 2u);
    EXPECT_EQ(recorder.failures[0], std::make_pair(-1, std::string("No reader found")));
    EXPECT_EQ(recorder.failures[1], std::make_pair(-1, std::string("cannot open clip")));
    EXPECT_LT(alive, before + 3) << "the failed read dropped the cached readers of its kind";
    EXPECT_FALSE(selector.container(InputKind::Mov)->find("other.mov"));
}

TEST_F(ClipSelectorFixture, AFailedReadDropsEveryCachedReaderOfItsInputKindOnly)
{
    selector.readerFor(ticket("x.png", 0, InputKind::Dpx), false);
    // Two clips fit the container, so only the error can have dropped the first one.
    const auto arrivals = runThrough({ticket("a.mov", 0), ticket("bad.mov", 1)});
    ASSERT_EQ(arrivals.size(), 2u);
    EXPECT_FALSE(arrivals[0].failed);
    EXPECT_TRUE(arrivals[1].failed);
    EXPECT_FALSE(selector.container(InputKind::Mov)->find("a.mov"));
    EXPECT_FALSE(selector.container(InputKind::Mov)->find("bad.mov"));
    EXPECT_TRUE(selector.container(InputKind::Dpx)->find("x.png")) << "other input kinds keep their readers";
    // The one reader left is the still reader cached at the start; both movie fakes have been
    // destroyed, not merely taken out of the container.
    EXPECT_EQ(alive, 1);
}

TEST_F(ClipSelectorFixture, AnEarlierFailurePassesThroughUnreadWhateverItsClip)
{
    // One clip no reader exists for and one that could be read. Both must arrive with their
    // original text, so the first does not turn into "No reader found" and the second is not
    // filled.
    std::vector<Ticket> batch = {ticket("a.txt", 0), ticket("a.mov", 1)};
    for (Ticket& t : batch) {
        t.errorText = "discarded in PipeHead";
    }
    const auto arrivals = runThrough(batch);
    ASSERT_EQ(arrivals.size(), 2u);
    for (const Arrival& arrival : arrivals) {
        SCOPED_TRACE(arrival.frameNumber);
        EXPECT_EQ(arrival.error, "discarded in PipeHead");
        EXPECT_FALSE(arrival.intact) << "a failed ticket is not read";
    }
    EXPECT_TRUE(recorder.failures.empty()) << "its handler heard of the failure when it happened";
}
