/*
 * Checks how frames of one picture are gathered into a set, how sets are put in order, and that
 * frames which cannot be delivered go back to their pool. A section collects frames until its
 * expected cameras are present and then delivers to a target; PendingFrameSets keeps track of the
 * sections still waiting. FrameSetSorter takes complete sets and passes them on by sequence
 * number, parking those behind a gap until it fills or times out. Numbers count frames, not
 * pictures, so a two-camera set starting at 4 is followed by 6.
 */
#include "FrameSetSorter.h"
#include "PendingFrameSets.h"
#include "TestFrames.h"
#include "TextureFrameDispatcherTicketSection.h"

#include <QMutex>
#include <QWaitCondition>
#include <algorithm>
#include <climits>
#include <gtest/gtest.h>
#include <vector>

namespace {

using Section = TextureFrameDispatcherTicketSection;
using FrameSet = Section::FrameSet;

// Keeps every set it gets; optionally gives the frames straight back.
class RecordingTarget : public Section::Target
{
public:
    // Copies the set before anything is given back, and works out its key while the tickets still
    // belong to this delivery. All of it happens under the mutex, so a waiter sees sets and keys
    // in step.
    void deliver(FrameSet& set) override
    {
        QMutexLocker lock(&mutex);
        sets.push_back(set);
        keys.push_back(FrameSetSorter::keyOf(set));
        if (giveBack) {
            for (const auto& frame : qAsConst(set)) {
                frame->readDone();
            }
        }
        arrived.wakeAll();
    }
    // Waits (bounded) until count sets have arrived.
    bool waitFor(size_t count)
    {
        QMutexLocker lock(&mutex);
        while (sets.size() < count) {
            if (!arrived.wait(&mutex, 5000)) {
                return false;
            }
        }
        return true;
    }
    // Returns a copy made under the mutex, so a test can compare it while a delivery from another
    // thread is possible.
    std::vector<int32_t> receivedKeys()
    {
        QMutexLocker lock(&mutex);
        return keys;
    }
    QMutex mutex;
    QWaitCondition arrived;
    std::vector<FrameSet> sets;
    std::vector<int32_t> keys;
    bool giveBack = true;
};

class FrameSetFixture : public ::testing::Test
{
protected:
    // Frames agree in frame number, pts, generation and device, so they count as one picture
    // unless a test changes a ticket. A sequence of -1 stands for an unnumbered frame, and a null
    // section leaves the frame without a receiver.
    std::shared_ptr<TextureFrameHost> frameFor(const std::shared_ptr<Section>& section, int camera, int32_t sequence)
    {
        auto frame = std::make_shared<TextureFrameHost>(pool, rgbaDimensions(4, 4),
                                                        "Out#" + std::to_string(frames.size()), false);
        Ticket& ticket = frame->ticket();
        ticket.sourceId = camera;
        ticket.sequenceNumber = sequence;
        ticket.frameNumber = 17;
        ticket.pts = 1000;
        ticket.ptsGeneration = 2;
        ticket.deviceId = "ixa-0001";
        if (section) {
            ticket.addSection(std::shared_ptr<TicketSectionBase>(section));
        }
        frames.push_back(frame);
        return frame;
    }
    // One picture of cameras 0..count-1 numbered from first.
    FrameSet pictureSet(int32_t first, int count, Section::Target* receiver)
    {
        // Builds the finished set by hand, without addFrame, for tests that feed the sorter. With
        // first 4 and count 2, cameras 0 and 1 get numbers 4 and 5 and the set's key is 4.
        auto section = std::make_shared<Section>(QList<int>(), receiver);
        FrameSet set;
        for (int camera = 0; camera < count; ++camera) {
            section->sources.append(camera);
            set.insert(camera, frameFor(section, camera, first + camera));
        }
        return set;
    }

    std::shared_ptr<RecordingPool> pool = std::make_shared<RecordingPool>();
    // Keeps the frames alive to the end of the test. The pool is asked about returned frames by
    // address, and an address freed early could be reused by a later frame.
    std::vector<std::shared_ptr<TextureFrameHost>> frames;
    RecordingTarget receiver;
};

TEST_F(FrameSetFixture, SetIsDeliveredByTheLastCameraWhateverTheArrivalOrder)
{
    // Must start sorted: next_permutation goes on to the next larger order and stops after the
    // largest, so the loop covers all six orders.
    std::vector<int> order = {0, 3, 5};
    do {
        auto section = std::make_shared<Section>(QList<int>{0, 3, 5}, &receiver);
        std::vector<std::shared_ptr<TextureFrameHost>> picture;
        for (int camera : order) {
            picture.push_back(frameFor(section, camera, camera));
        }
        // The receiver keeps its sets across the permutations, so the increase is checked and not
        // the total.
        const size_t before = receiver.sets.size();
        for (size_t i = 0; i < picture.size(); ++i) {
            const bool delivered = section->addFrame(picture[i], nullptr);
            // With three cameras, addFrame may return true for i = 2 and no earlier.
            EXPECT_EQ(delivered, i + 1 == picture.size());
        }
        ASSERT_EQ(receiver.sets.size(), before + 1);
        const FrameSet& set = receiver.sets.back();
        EXPECT_EQ(set.keys(), (QList<int>{0, 3, 5}));
        for (auto it = set.cbegin(); it != set.cend(); ++it) {
            EXPECT_EQ(it.value()->ticket().sourceId, it.key());
        }
    } while (std::next_permutation(order.begin(), order.end()));
}

TEST_F(FrameSetFixture, DispatcherTargetTakesPrecedenceOverTheDefault)
{
    RecordingTarget dispatcherTarget;
    auto section = std::make_shared<Section>(QList<int>{4}, &receiver);
    // A section expecting one camera is complete with its first frame, so this single call already
    // delivers.
    EXPECT_TRUE(section->addFrame(frameFor(section, 4, 0), &dispatcherTarget));
    EXPECT_EQ(dispatcherTarget.sets.size(), 1u);
    EXPECT_TRUE(receiver.sets.empty());
}

TEST_F(FrameSetFixture, TicketsOfDifferentPicturesNeverFormASet)
{
    struct Case
    {
        const char* what;
        // A lambda without captures converts to this plain function pointer. The change is applied
        // to the second ticket alone, so that one field is the whole difference between the two
        // frames.
        void (*change)(Ticket&);
        bool delivered;
    };
    const Case cases[] = {
        {"other device", [](Ticket& t) { t.deviceId = "ixa-0002"; }, false},
        {"device unknown", [](Ticket& t) { t.deviceId.clear(); }, true},
        {"other stream", [](Ticket& t) { t.streamSpec = "1"; }, false},
        {"other frame number", [](Ticket& t) { t.frameNumber = 18; }, false},
        {"other generation", [](Ticket& t) { t.ptsGeneration = 3; }, false},
        {"other pts", [](Ticket& t) { t.pts = 1001; }, false},
        {"other clip only", [](Ticket& t) { t.clipName = "b"; }, true},
    };
    // A device id has to match unless one side has none, and the clip name plays no part in the
    // match. Stream, frame number, generation and pts must agree.
    for (const Case& c : cases) {
        auto section = std::make_shared<Section>(QList<int>{0, 1}, &receiver);
        auto first = frameFor(section, 0, 0);
        auto second = frameFor(section, 1, 1);
        c.change(second->ticket());
        EXPECT_FALSE(section->addFrame(first, nullptr)) << c.what;
        EXPECT_EQ(section->addFrame(second, nullptr), c.delivered) << c.what;
        FrameSet set;
        // Collecting follows the same matching rule as addFrame, and still works for a set that
        // has been delivered.
        EXPECT_EQ(section->collectFrameSet(set), c.delivered) << c.what;
    }
}

// The earlier frame would otherwise stay lent out for good, as one camera has a single place in
// the set. Camera 1 then completes the set with the later frame, and nothing remains pending.
TEST_F(FrameSetFixture, LaterFrameOfACameraReplacesTheEarlierOneWhichGoesBack)
{
    PendingFrameSets pending;
    auto section = std::make_shared<Section>(QList<int>{0, 1}, &receiver);
    auto early = frameFor(section, 0, 0);
    auto late = frameFor(section, 0, 0);
    pending.add(section, early, nullptr);
    pending.add(section, late, nullptr);
    EXPECT_TRUE(pool->wasReturned(early.get()));
    pending.add(section, frameFor(section, 1, 1), nullptr);
    ASSERT_EQ(receiver.sets.size(), 1u);
    EXPECT_EQ(receiver.sets[0].value(0), late);
    EXPECT_EQ(pending.pendingCount(), 0u);
}

// Three frames that would wait in vain: one from a camera the section does not expect, one for a
// set already delivered, and one for a section that expects no camera at all.
TEST_F(FrameSetFixture, FramesThatCanJoinNoSetGoBackAtOnce)
{
    PendingFrameSets pending;
    auto section = std::make_shared<Section>(QList<int>{0}, &receiver);
    auto stranger = frameFor(section, 6, 0);
    pending.add(section, stranger, nullptr);
    EXPECT_TRUE(pool->wasReturned(stranger.get())) << "camera not expected";

    // Completes the one-camera set, so that the next frame meets a section that has already
    // delivered.
    pending.add(section, frameFor(section, 0, 0), nullptr);
    ASSERT_EQ(receiver.sets.size(), 1u);
    auto again = frameFor(section, 0, 0);
    pending.add(section, again, nullptr);
    EXPECT_TRUE(pool->wasReturned(again.get())) << "set already delivered";
    EXPECT_EQ(receiver.sets.size(), 1u);

    auto empty = std::make_shared<Section>(QList<int>{}, &receiver);
    auto lonely = frameFor(empty, 0, 1);
    pending.add(empty, lonely, nullptr);
    EXPECT_TRUE(pool->wasReturned(lonely.get())) << "section expects no camera";
}

TEST_F(FrameSetFixture, IncompletePictureIsGivenUpWhenALaterOneArrives)
{
    PendingFrameSets pending;
    auto lost = std::make_shared<Section>(QList<int>{0, 1}, &receiver);
    // Number 0 of a picture numbered 0 and 1; its other half never comes.
    auto orphan = frameFor(lost, 0, 0);
    pending.add(lost, orphan, nullptr);
    EXPECT_EQ(pending.heldFrameCount(), 1u);
    EXPECT_FALSE(pool->wasReturned(orphan.get()));

    auto next = std::make_shared<Section>(QList<int>{0, 1}, &receiver);
    // Number 3 is beyond everything the first picture could still receive, so its held frame is
    // given back, leaving one picture pending.
    pending.add(next, frameFor(next, 1, 3), nullptr);
    EXPECT_TRUE(pool->wasReturned(orphan.get())) << "frames come in pool order: camera 1 of picture 0 is lost";
    EXPECT_EQ(pending.pendingCount(), 1u);
    // Number 2 arrives after 3 and still joins its set: a smaller number is no obstacle within the
    // same picture.
    pending.add(next, frameFor(next, 0, 2), nullptr);
    EXPECT_EQ(receiver.sets.size(), 1u);
    EXPECT_EQ(pending.pendingCount(), 0u);
}

TEST_F(FrameSetFixture, UnnumberedFramesGiveUpNoOtherPicture)
{
    PendingFrameSets pending;
    auto waiting = std::make_shared<Section>(QList<int>{0, 1}, &receiver);
    auto held = frameFor(waiting, 0, 4);
    pending.add(waiting, held, nullptr);
    auto unnumbered = std::make_shared<Section>(QList<int>{0, 1}, &receiver);
    // The number -1 says nothing about order, so it proves neither picture lost. Both stay
    // pending, with one frame each.
    pending.add(unnumbered, frameFor(unnumbered, 0, -1), nullptr);
    EXPECT_FALSE(pool->wasReturned(held.get()));
    EXPECT_EQ(pending.pendingCount(), 2u);
}

TEST_F(FrameSetFixture, HeldFramesGoBackWithTheDispatcher)
{
    auto section = std::make_shared<Section>(QList<int>{0, 1}, &receiver);
    auto held = frameFor(section, 1, 1);
    {
        // The inner scope ends the life of pending while the test still holds the frame, so its
        // return must come from the destructor of pending.
        PendingFrameSets pending;
        pending.add(section, held, nullptr);
    }
    EXPECT_TRUE(pool->wasReturned(held.get()));
}

TEST_F(FrameSetFixture, SorterPassesSetsOnInSequenceOrder)
{
    // A timeout of a minute keeps the gap timer out of the test; sets are released here by deliver
    // alone.
    FrameSetSorter sorter(60000);
    FrameSet first = pictureSet(0, 2, &receiver);
    FrameSet third = pictureSet(4, 2, &receiver);
    FrameSet second = pictureSet(2, 2, &receiver);
    sorter.deliver(first);
    EXPECT_EQ(receiver.receivedKeys(), (std::vector<int32_t>{0}));
    sorter.deliver(third);
    EXPECT_EQ(receiver.receivedKeys(), (std::vector<int32_t>{0}));
    EXPECT_EQ(sorter.parkedCount(), 1);
    // After the first set the sorter expects 2, so the set with key 4 was parked. This one has key
    // 2, moves the expected number to 4 and thereby frees the parked set, ending at 6.
    sorter.deliver(second);
    EXPECT_EQ(receiver.receivedKeys(), (std::vector<int32_t>{0, 2, 4}));
    EXPECT_EQ(sorter.expectedSequence(), 6);
    EXPECT_EQ(sorter.parkedCount(), 0);
}

// A fresh sorter expects 0, so a set with key 0 need not wait. Its one frame moves the expected
// number to 1.
TEST_F(FrameSetFixture, OneFrameSetOnAFreshSorterIsForwardedAtOnce)
{
    FrameSetSorter sorter(60000);
    FrameSet set = pictureSet(0, 1, &receiver);
    sorter.deliver(set);
    EXPECT_EQ(receiver.receivedKeys(), (std::vector<int32_t>{0}));
    EXPECT_EQ(sorter.expectedSequence(), 1);
}

TEST_F(FrameSetFixture, SetWithFewerFramesThanItsBatchDoesNotHoldUpTheNext)
{
    // A batch numbered 0..2 whose middle camera formed no part of the set.
    FrameSetSorter sorter(60000);
    auto section = std::make_shared<Section>(QList<int>{0, 2}, &receiver);
    FrameSet partial;
    partial.insert(0, frameFor(section, 0, 0));
    partial.insert(2, frameFor(section, 2, 2));
    FrameSet next = pictureSet(3, 3, &receiver);
    // Key 3 is parked while 0 is expected. The partial set then ends with number 2, so 3 comes
    // next, and the parked set follows at once. Counting its two frames instead would give 2 and
    // leave the parked set waiting.
    sorter.deliver(next);
    sorter.deliver(partial);
    EXPECT_EQ(receiver.receivedKeys(), (std::vector<int32_t>{0, 3}));
    EXPECT_EQ(sorter.expectedSequence(), 6);
}

TEST_F(FrameSetFixture, GapThatNeverFillsIsSkippedAfterTheTimeout)
{
    FrameSetSorter sorter(20);
    FrameSet later = pictureSet(4, 2, &receiver);
    FrameSet last = pictureSet(6, 2, &receiver);
    // The sorter expects 0, so keys 4 and 6 are both parked. No further set is delivered: the 20
    // ms timeout alone has to release them, in order.
    sorter.deliver(later);
    sorter.deliver(last);
    ASSERT_TRUE(receiver.waitFor(2)) << "the sets behind the gap were never released";
    EXPECT_EQ(receiver.receivedKeys(), (std::vector<int32_t>{4, 6}));

    // The picture that was given up arrives late: out of order for good, so its frames go back.
    FrameSet stale = pictureSet(0, 2, &receiver);
    // The pool knows its frames as Frame, while the set holds them by another base, hence the
    // cast. The pointer is taken before deliver, which receives the set by reference and may
    // change it.
    const Frame* staleFrame = dynamic_cast<const Frame*>(stale.first().get());
    // The sorter has moved on to 8, so key 0 lies behind it and the set cannot be passed on in
    // order any more.
    sorter.deliver(stale);
    EXPECT_EQ(receiver.receivedKeys().size(), 2u);
    EXPECT_TRUE(pool->wasReturned(staleFrame));
}

TEST_F(FrameSetFixture, SetsNobodyReceivesStillReturnTheirFrames)
{
    FrameSetSorter sorter(60000);
    FrameSet unaddressed;
    auto frame = frameFor(nullptr, 0, 0);
    unaddressed.insert(0, frame);
    // Without a section there is no receiver, yet the set still uses up number 0, so the sorter
    // goes on to 1 and later sets are not held up.
    sorter.deliver(unaddressed);
    EXPECT_TRUE(pool->wasReturned(frame.get()));
    EXPECT_EQ(sorter.expectedSequence(), 1);

    FrameSet early = pictureSet(5, 1, &receiver);
    FrameSet duplicate = pictureSet(5, 1, &receiver);
    const Frame* duplicateFrame = dynamic_cast<const Frame*>(duplicate.first().get());
    // Key 5 is parked because 1 is expected. The duplicate with the same key goes back and leaves
    // the parked set in place, which is why reset below returns exactly one frame.
    sorter.deliver(early);
    sorter.deliver(duplicate);
    EXPECT_TRUE(pool->wasReturned(duplicateFrame));

    const size_t returned = pool->doneCount();
    sorter.reset();
    EXPECT_EQ(pool->doneCount(), returned + 1) << "reset gives the parked set back";
    EXPECT_EQ(sorter.expectedSequence(), 0);
    EXPECT_TRUE(receiver.sets.empty());
}

TEST_F(FrameSetFixture, SetWithoutSequenceNumbersPassesStraightThroughAndKeepsTheOrder)
{
    FrameSetSorter sorter(60000);
    FrameSet early = pictureSet(2, 1, &receiver);
    FrameSet unnumbered = pictureSet(-1, 1, &receiver);
    sorter.deliver(early);
    // A set without numbers has the key INT32_MAX and goes straight to the receiver. The set with
    // key 2 remains parked, and the sorter still expects 0.
    sorter.deliver(unnumbered);
    EXPECT_EQ(receiver.receivedKeys(), (std::vector<int32_t>{INT32_MAX}));
    EXPECT_EQ(sorter.expectedSequence(), 0);
    EXPECT_EQ(sorter.parkedCount(), 1);
}

TEST_F(FrameSetFixture, HistoryFramesDoNotSetTheKey)
{
    auto section = std::make_shared<Section>(QList<int>{0, 1}, &receiver);
    FrameSet set;
    set.insert(0, frameFor(section, 0, -1));
    // The set is ordered by camera, so first() is the frame of camera 0. With that one marked as
    // history, the key has to come from camera 1, which is 7.
    set.first()->ticket().isHistoryFrame = true;
    set.insert(1, frameFor(section, 1, 7));
    EXPECT_EQ(FrameSetSorter::keyOf(set), 7);
}

} // namespace
