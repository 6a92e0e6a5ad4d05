#pragma once

#include "Dimensions.h"
#include "Frame.h"
#include "FrameRecycler.h"

#include <QMutex>
#include <QWaitCondition>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>

class ThreadBase;

// The bounded set of frames between two neighbouring stages: producers take free frames, write
// them and make them ready; consumers take ready frames strictly in sequence order and give them
// back. Producers and consumers call from their own stage threads; frames report back through
// frameReady and frameDone, possibly from OpenCL callback threads. mutex guards every field below
// it; freeCondition wakes producers, readyCondition consumers. The pool never holds mutex while it
// calls into a frame (frames lock their events and call back into the pool), and the hand-off
// wakes its waiters only after letting go of it, so that they do not wake into a taken lock.
class FramePool : public FrameRecycler, public std::enable_shared_from_this<FramePool>
{
public:
    // A null name gives "FramePool".
    static std::shared_ptr<FramePool> create(const char* name);

    virtual ~FramePool();
    FramePool(const FramePool&) = delete;
    FramePool& operator=(const FramePool&) = delete;

    // Blocks until a frame is free and, for an ordered pool, requestIndex is in turn. Null tells
    // the caller to stop (the pool is complete or aborted, or no frame can be made).
    virtual std::shared_ptr<WritableFrame> getFreeFrame(int requestIndex);
    // Blocks until the frame of the next sequence number is ready. Null tells the caller to stop.
    virtual std::shared_ptr<ReadableFrame> getReadyFrame();
    // Hook at the end of setup.
    virtual void prepare();
    // One frame of the pool's dimensions, owned by the pool's users, reporting back to this pool.
    virtual std::shared_ptr<Frame> createFrame(const std::string& name);

    void setDimensions(const Dimensions& dimensions);
    // Device -2 makes the pool host-only; any other value means the shared OpenCL context's device.
    void setup(int frameCount, int device, bool allocateNow, bool mappable);

    void addWriter(ThreadBase* writer);
    // When the last registered writer has completed, the pool is complete.
    void writesCompleted(ThreadBase* writer);

    void frameReady(std::shared_ptr<Frame> frame) override;
    void frameDone(std::shared_ptr<Frame> frame) override;

    // Releases every waiter for good.
    virtual void abort();
    // Fails the tickets of every queued ready frame with -2; the frames stay queued.
    void discardPendingTickets();
    bool isFreeListEmpty() const;
    // Back to the set-up state: numbering anew, ready frames back to the free list, no writers.
    void reset();
    // One line: name, allocated/free/ready counts, completion and the sequence counters.
    void statusLine(std::ostream& stream) const;

    // Where the pool's frames are, read at one instant under the pool's lock.
    struct Occupancy
    {
        size_t freeCount = 0;
        int32_t writingCount = 0;
        size_t readyCount = 0;
        int32_t readingCount = 0;
    };
    Occupancy occupancy() const;

    const std::string& name() const { return poolName; }
    const Dimensions& frameDimensions() const { return dimensions; }
    // The waiters outside the pool are woken once for each frame returned to the free list.
    std::shared_ptr<QWaitCondition> returnCondition() const;
    QMutex& lock() const { return mutex; }
    size_t capacity() const { return frameCapacity; }
    size_t allocatedCount() const;
    bool isComplete() const;
    bool isAborted() const;

    // Set by the pool's creator before setup.
    int32_t verbosity = 1;
    bool persistentFrame = false;
    bool ordered = false;
    bool alwaysAllocate = false;
    // Cleared for a pool whose frames are wanted only now and then: each frame is made when wanted
    // and let go when it comes back, so that its memory does not stay for good.
    bool keepFrames = true;

protected:
    explicit FramePool(const std::string& name);
    // Makes frame number index with its device memory, or null when that fails; call without
    // mutex held.
    std::shared_ptr<Frame> allocateFrame(size_t index, bool allocateHostMemory);
    // A frame that came back to a pool that does not keep its frames, no longer counted; called
    // without mutex held, from the thread that gave the frame back.
    virtual void frameDropped(std::shared_ptr<Frame> frame);

    bool hostOnly = false;
    bool mappable = false;

private:
    void debugLine(const char* operation, const Frame* frame) const;

    Dimensions dimensions;
    std::deque<std::shared_ptr<Frame>> freeFrames;
    using ReadyFrames = std::map<int32_t, std::shared_ptr<Frame>>;
    ReadyFrames readyFrames;
    int32_t nextWriteSequence = 0;
    int32_t nextReadSequence = 0;
    int32_t lastWriteSequence = -1;
    mutable QMutex mutex;
    std::shared_ptr<QWaitCondition> frameReturned;
    QWaitCondition freeCondition;
    QWaitCondition readyCondition;
    bool complete = false;
    bool initialised = false;
    size_t allocated = 0;
    size_t frameCapacity = 0;
    std::string poolName;
    int32_t writingCount = 0;
    int32_t readingCount = 0;
    std::set<ThreadBase*> writers;
    bool aborted = false;
    int32_t lastRequestIndex = -1;
};

std::ostream& operator<<(std::ostream& stream, const FramePool& pool);
