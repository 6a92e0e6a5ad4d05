/*
 * Holds calls in posting order until a runner drains them with runAll, with one mutex over both
 * the entries and the wake-up. Since that mutex stays locked while an entry runs, forget returns
 * only when no call for the pool is running or queued.
 */
#include "GlCallQueue.h"

#include <algorithm>

GlCallQueue& GlCallQueue::instance()
{
    static GlCallQueue queue;
    return queue;
}

void GlCallQueue::setWakeup(Wakeup callback, void* argument)
{
    QMutexLocker locker(&mutex);
    if (wakeup) {
        return;
    }
    wakeup = callback;
    wakeupArgument = argument;
}

void GlCallQueue::clearWakeup(void* argument)
{
    QMutexLocker locker(&mutex);
    // Matching the argument keeps a runner whose own setWakeup was ignored from removing another's
    // wake-up.
    if (wakeup && wakeupArgument == argument) {
        wakeup = nullptr;
        wakeupArgument = nullptr;
    }
}

bool GlCallQueue::hasWakeup() const
{
    QMutexLocker locker(&mutex);
    return wakeup != nullptr;
}

void GlCallQueue::post(Call call, FramePoolGL* pool)
{
    QMutexLocker locker(&mutex);
    entries.emplace_back(std::move(call), pool);
    if (wakeup) {
        wakeup(wakeupArgument);
    }
}

void GlCallQueue::runAll()
{
    QMutexLocker locker(&mutex);
    while (!entries.empty()) {
        // Removed only after the call returns, so the function object is not destroyed while it
        // runs.
        auto& entry = entries.front();
        entry.first(entry.second);
        entries.pop_front();
    }
}

void GlCallQueue::forget(FramePoolGL* pool)
{
    QMutexLocker locker(&mutex);
    entries.erase(std::remove_if(entries.begin(), entries.end(), [pool](const auto& e) { return e.second == pool; }),
                  entries.end());
}

size_t GlCallQueue::size() const
{
    QMutexLocker locker(&mutex);
    return entries.size();
}
