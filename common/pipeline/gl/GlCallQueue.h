#pragma once

#include <QMutex>
#include <deque>
#include <functional>
#include <utility>

class FramePoolGL;

// The process-wide list of work to run on the GL thread, posted by GL frame pools when they are
// set up. mutex guards the entries and the wake-up; it is held while the wake-up and each entry
// run, so neither may post again. Entries hold plain pool pointers: a runner must not outlive
// their pools.
class GlCallQueue
{
public:
    using Call = std::function<void(FramePoolGL*)>;
    using Wakeup = void (*)(void*);

    static GlCallQueue& instance();

    // Stores the first wake-up given; later ones are ignored.
    void setWakeup(Wakeup wakeup, void* argument);
    // Forgets the wake-up when it was given with this argument (its runner is going away).
    void clearWakeup(void* argument);
    // A runner has asked to be woken: posted calls run soon.
    bool hasWakeup() const;
    // Queues the call; then wakes the runner when one has asked to be woken.
    void post(Call call, FramePoolGL* pool);
    // On the GL thread: runs and removes every entry, oldest first.
    void runAll();
    // Drops the entries of a pool that is going away, so that no runner reaches it.
    void forget(FramePoolGL* pool);

    size_t size() const;

    GlCallQueue() = default;
    GlCallQueue(const GlCallQueue&) = delete;
    GlCallQueue& operator=(const GlCallQueue&) = delete;

private:
    mutable QMutex mutex;
    std::deque<std::pair<Call, FramePoolGL*>> entries;
    Wakeup wakeup = nullptr;
    void* wakeupArgument = nullptr;
};
