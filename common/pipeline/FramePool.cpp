#include "FramePool.h"

#include "OpenCLContext.h"
#include "PipelineLogging.h"
#include "ThreadBase.h"

#include <QDebug>
#include <exception>

#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || defined(_M_IX86)
#include <immintrin.h>
#endif

namespace {

// Tries before a hand-off lock blocks: each is a compare-and-swap and a pause, together a
// microsecond or two, longer than a section and far shorter than a sleep and a wake-up.
constexpr int kLockTries = 40;

void pauseBriefly()
{
#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || defined(_M_IX86)
    _mm_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

// The pool's mutex for one of the four hand-off sections, which producers and consumers enter for
// every frame. Each is a few list and counter updates that never wait, so a thread that finds the
// mutex taken nearly always sees it released a moment later: it tries again for a while before it
// blocks, instead of going to sleep and being woken for every collision.
class HandOffLock
{
public:
    explicit HandOffLock(QMutex& mutex)
        : mutex(mutex)
    {
        relock();
    }
    ~HandOffLock()
    {
        if (held) {
            mutex.unlock();
        }
    }
    HandOffLock(const HandOffLock&) = delete;
    HandOffLock& operator=(const HandOffLock&) = delete;

    void unlock()
    {
        held = false;
        mutex.unlock();
    }
    void relock()
    {
        for (int attempt = 0; attempt < kLockTries; ++attempt) {
            if (mutex.tryLock()) {
                held = true;
                return;
            }
            pauseBriefly();
        }
        mutex.lock();
        held = true;
    }

private:
    QMutex& mutex;
    bool held = false;
};

} // namespace

std::shared_ptr<FramePool> FramePool::create(const char* name)
{
    return std::shared_ptr<FramePool>(new FramePool(name ? std::string(name) : std::string()));
}

FramePool::FramePool(const std::string& name)
    : frameReturned(std::make_shared<QWaitCondition>())
    , poolName(name.empty() ? std::string("FramePool") : name)
{
}

FramePool::~FramePool() = default;

void FramePool::setDimensions(const Dimensions& value)
{
    QMutexLocker locker(&mutex);
    dimensions = value;
}

void FramePool::setup(int frameCount, int device, bool allocateNow, bool mappableFrames)
{
    size_t count = 0;
    {
        QMutexLocker locker(&mutex);
        frameCapacity = persistentFrame ? 1 : static_cast<size_t>(frameCount > 0 ? frameCount : 0);
        allocated = 0;
        mappable = mappableFrames;
        hostOnly = device == -2;
        freeFrames.clear();
        frameReturned = std::make_shared<QWaitCondition>();
        if (alwaysAllocate || allocateNow) {
            count = frameCapacity;
            allocated = count;
        }
    }
    std::deque<std::shared_ptr<Frame>> made;
    size_t failed = 0;
    for (size_t i = 0; i < count; ++i) {
        if (auto frame = allocateFrame(i, allocateNow)) {
            made.push_back(frame);
        } else {
            ++failed;
        }
    }
    {
        QMutexLocker locker(&mutex);
        // Frames that could not be made may be tried again when a producer asks for one.
        allocated -= failed;
        for (auto& frame : made) {
            freeFrames.push_back(frame);
        }
    }
    prepare();
    QMutexLocker locker(&mutex);
    initialised = true;
}

void FramePool::prepare() {}

std::shared_ptr<Frame> FramePool::createFrame(const std::string& name)
{
    return std::make_shared<Frame>(shared_from_this(), frameDimensions(), name, persistentFrame);
}

std::shared_ptr<Frame> FramePool::allocateFrame(size_t index, bool allocateHostMemory)
{
    std::shared_ptr<Frame> frame = createFrame(poolName + "#" + std::to_string(index));
    std::unique_ptr<FrameEvents> events;
    if (!hostOnly) {
        ClContextRecord* record = nullptr;
        try {
            record = OpenCLContext::instance()->context();
        } catch (const std::exception& error) {
            qCWarning(lcPipeline) << "FramePool" << poolName.c_str() << ": no OpenCL context:" << error.what();
        }
        events = std::make_unique<FrameEvents>(record);
    }
    const cl_int status = frame->allocateDevice(std::move(events), hostOnly, mappable);
    if (status != CL_SUCCESS) {
        // A frame without its device memory would refuse every producer; keep it out of the pool.
        qCWarning(lcPipeline) << "FramePool" << poolName.c_str() << ": cannot allocate frame" << frame->name()
                              << "status" << status;
        return nullptr;
    }
    if (allocateHostMemory) {
        frame->hostData();
    }
    debugLine("FramePool::allocateFrame", frame.get());
    return frame;
}

std::shared_ptr<WritableFrame> FramePool::getFreeFrame(int requestIndex)
{
    HandOffLock locker(mutex);
    if (complete) {
        return nullptr;
    }
    for (;;) {
        const bool inTurn = !ordered || requestIndex == lastRequestIndex + 1;
        if (inTurn) {
            if (freeFrames.empty() && allocated < frameCapacity) {
                // Device allocation is slow and calls into OpenCL: reserve the slot and make the
                // frame outside the lock, then look again.
                const size_t index = allocated++;
                locker.unlock();
                std::shared_ptr<Frame> frame = allocateFrame(index, false);
                locker.relock();
                if (!frame) {
                    --allocated;
                    return nullptr;
                }
                freeFrames.push_back(frame);
                continue;
            }
            if (!freeFrames.empty()) {
                std::shared_ptr<Frame> frame = std::move(freeFrames.front());
                freeFrames.pop_front();
                frame->sequence = nextWriteSequence;
                lastWriteSequence = nextWriteSequence;
                ++nextWriteSequence;
                lastRequestIndex = requestIndex;
                ++writingCount;
                // The next request may be in turn now; with frames left, or room to make one, it
                // must look again (a lazily filled ordered pool would otherwise leave it asleep).
                const bool wakeProducers = !freeFrames.empty() || (ordered && allocated < frameCapacity);
                locker.unlock();
                if (wakeProducers) {
                    freeCondition.wakeAll();
                }
                // Only frames with their memory enter the free list, so the frame accepts.
                frame->beginWrite();
                debugLine("FramePool::getFreeFrameInternal", frame.get());
                return frame;
            }
        }
        if (complete) {
            return nullptr;
        }
        if (!inTurn) {
            // The request in turn may be asleep; let it look again.
            freeCondition.wakeAll();
        }
        freeCondition.wait(&mutex);
    }
}

void FramePool::frameReady(std::shared_ptr<Frame> frame)
{
    const int32_t key = ordered ? frame->ticket().poolSequenceNumber : frame->sequence;
    // The caller's reference keeps the frame alive for the whole call.
    Frame* const written = frame.get();
    // The map node is made before the lock, so that the lock is only held to link it in.
    ReadyFrames made;
    ReadyFrames::node_type entry = made.extract(made.emplace(key, std::move(frame)).first);
    HandOffLock locker(mutex);
    --writingCount;
    if (aborted) {
        ++readingCount;
        locker.unlock();
        // Re-enters the pool through frameDone.
        written->readDone();
        return;
    }
    ReadyFrames::insert_return_type stored = readyFrames.insert(std::move(entry));
    if (!stored.inserted) {
        // Replaces the frame under that key; the old one is released after the lock.
        std::swap(stored.position->second, stored.node.mapped());
    }
    // Only a new first frame can be the one a consumer waits for.
    const bool wakeConsumers = readyFrames.begin()->first == key;
    locker.unlock();
    if (wakeConsumers) {
        readyCondition.wakeAll();
    }
    debugLine("FramePool::frameReady", written);
}

std::shared_ptr<ReadableFrame> FramePool::getReadyFrame()
{
    HandOffLock locker(mutex);
    const int32_t id = nextReadSequence;
    if (!persistentFrame) {
        ++nextReadSequence;
    }
    for (;;) {
        if ((complete && id > lastWriteSequence) || aborted) {
            return nullptr;
        }
        if (!readyFrames.empty() && readyFrames.begin()->first == id) {
            std::shared_ptr<Frame> frame;
            // Freed after the lock.
            ReadyFrames::node_type taken;
            bool wakeConsumers = false;
            if (persistentFrame) {
                frame = readyFrames.begin()->second;
            } else {
                taken = readyFrames.extract(readyFrames.begin());
                frame = std::move(taken.mapped());
                // The next frame may be another consumer's.
                wakeConsumers = !readyFrames.empty();
            }
            ++readingCount;
            locker.unlock();
            if (wakeConsumers) {
                readyCondition.wakeAll();
            }
            debugLine("FramePool::getReadyFrame", frame.get());
            return frame;
        }
        readyCondition.wait(&mutex);
    }
}

void FramePool::frameDone(std::shared_ptr<Frame> frame)
{
    // The frame is in no list yet, so nobody else touches its events.
    if (!hostOnly && frame->events()) {
        frame->events()->releaseEvents();
    }
    debugLine("FramePool::frameDone", frame.get());
    HandOffLock locker(mutex);
    const bool keep = keepFrames || persistentFrame;
    if (keep) {
        freeFrames.push_back(std::move(frame));
    } else {
        // Its place is free again: a producer makes a new frame in it when it wants one.
        --allocated;
    }
    --readingCount;
    const std::shared_ptr<QWaitCondition> returned = frameReturned;
    locker.unlock();
    if (!keep) {
        frameDropped(std::move(frame));
    }
    returned->wakeOne();
    freeCondition.wakeOne();
}

void FramePool::frameDropped(std::shared_ptr<Frame>) {}

void FramePool::addWriter(ThreadBase* writer)
{
    QMutexLocker locker(&mutex);
    writers.insert(writer);
}

void FramePool::writesCompleted(ThreadBase* writer)
{
    QMutexLocker locker(&mutex);
    writers.erase(writer);
    if (writers.empty()) {
        complete = true;
        freeCondition.wakeAll();
        readyCondition.wakeAll();
    }
}

void FramePool::abort()
{
    QMutexLocker locker(&mutex);
    aborted = true;
    complete = true;
    freeCondition.wakeAll();
    readyCondition.wakeAll();
}

void FramePool::discardPendingTickets()
{
    // Under the lock, because a consumer takes the frame (and with it the ticket) under it too;
    // the tickets' error handlers must not call back into the pool.
    QMutexLocker locker(&mutex);
    for (auto& entry : readyFrames) {
        entry.second->ticket().fail(Ticket::Discarded, "discarded in FramePool");
    }
}

bool FramePool::isFreeListEmpty() const
{
    QMutexLocker locker(&mutex);
    return freeFrames.empty();
}

void FramePool::reset()
{
    std::map<int32_t, std::shared_ptr<Frame>> pending;
    {
        QMutexLocker locker(&mutex);
        nextWriteSequence = 0;
        nextReadSequence = 0;
        lastWriteSequence = -1;
        lastRequestIndex = -1;
        complete = false;
        aborted = false;
        pending.swap(readyFrames);
        writingCount = 0;
        readingCount = 0;
        writers.clear();
    }
    for (auto& entry : pending) {
        if (verbosity >= 2) {
            qCDebug(lcPipeline).nospace()
                << static_cast<const void*>(this) << ": ready frame in FramePool during reset.";
        }
        if (!hostOnly && entry.second->events()) {
            entry.second->events()->releaseEvents();
        }
        entry.second->state = Free;
    }
    QMutexLocker locker(&mutex);
    for (auto& entry : pending) {
        freeFrames.push_back(entry.second);
    }
    freeCondition.wakeAll();
}

std::shared_ptr<QWaitCondition> FramePool::returnCondition() const
{
    QMutexLocker locker(&mutex);
    return frameReturned;
}

size_t FramePool::allocatedCount() const
{
    QMutexLocker locker(&mutex);
    return allocated;
}

bool FramePool::isComplete() const
{
    QMutexLocker locker(&mutex);
    return complete;
}

bool FramePool::isAborted() const
{
    QMutexLocker locker(&mutex);
    return aborted;
}

FramePool::Occupancy FramePool::occupancy() const
{
    QMutexLocker locker(&mutex);
    Occupancy now;
    now.freeCount = freeFrames.size();
    now.writingCount = writingCount;
    now.readyCount = readyFrames.size();
    now.readingCount = readingCount;
    return now;
}

void FramePool::statusLine(std::ostream& stream) const
{
    stream << poolName;
    QMutexLocker locker(&mutex);
    if (!initialised) {
        stream << " not initialized";
        return;
    }
    stream << " pool: " << allocated << "/" << freeFrames.size() << "/" << readyFrames.size()
           << ", complete: " << (complete ? 1 : 0) << ", counters: " << nextWriteSequence << "/" << nextReadSequence
           << "/" << lastWriteSequence;
}

void FramePool::debugLine(const char* operation, const Frame* frame) const
{
    if (verbosity >= 3) {
        qCDebug(lcPipeline) << operation << poolName.c_str() << (frame ? frame->name() : "");
    }
}

std::ostream& operator<<(std::ostream& stream, const FramePool& pool)
{
    pool.statusLine(stream);
    return stream;
}
