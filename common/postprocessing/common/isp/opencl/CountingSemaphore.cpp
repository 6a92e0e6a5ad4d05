/*
 * Counts free slots under one mutex. Threads waiting for a slot and threads waiting for idle share
 * one condition variable, so each change wakes them all and each tests its own condition again.
 */
#include "CountingSemaphore.h"

namespace IxaIsp {

CountingSemaphore::CountingSemaphore(uint32_t count)
    : count(count)
    , total(count)
{
}

void CountingSemaphore::acquire()
{
    std::unique_lock<std::mutex> lock(mutex);
    // Visible to waiting() during the wait, because the wait gives up the mutex.
    ++waiters;
    // The test is repeated after each wake-up, since another thread may have taken the slot first.
    changed.wait(lock, [this] { return count > 0; });
    --waiters;
    --count;
}

bool CountingSemaphore::tryAcquireFor(std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(mutex);
    ++waiters;
    // Gives the result of a last test at the timeout, so a slot freed just then is still taken.
    const bool free = changed.wait_for(lock, timeout, [this] { return count > 0; });
    --waiters;
    if (free) {
        --count;
    }
    return free;
}

void CountingSemaphore::release()
{
    std::lock_guard<std::mutex> lock(mutex);
    ++count;
    // Woken under the lock: a waiter may destroy the semaphore as soon as it sees the direction idle.
    changed.notify_all();
}

void CountingSemaphore::setCount(uint32_t newCount)
{
    std::lock_guard<std::mutex> lock(mutex);
    count = newCount;
    total = newCount;
    changed.notify_all();
}

bool CountingSemaphore::setCountIfIdle(uint32_t newCount)
{
    std::lock_guard<std::mutex> lock(mutex);
    if (count != total) {
        return false;
    }
    count = newCount;
    total = newCount;
    changed.notify_all();
    return true;
}

uint32_t CountingSemaphore::available()
{
    // A snapshot: the number may have changed by the time the caller uses it.
    std::lock_guard<std::mutex> lock(mutex);
    return count;
}

uint32_t CountingSemaphore::waiting()
{
    std::lock_guard<std::mutex> lock(mutex);
    return waiters;
}

void CountingSemaphore::waitIdle()
{
    std::unique_lock<std::mutex> lock(mutex);
    ++waiters;
    // Uses >= because setCount on a busy semaphore can lift count past total: with 1 of 2 slots
    // taken, setCount(4) and the late release give 5.
    changed.wait(lock, [this] { return count >= total; });
    --waiters;
}

bool CountingSemaphore::waitIdleFor(std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(mutex);
    ++waiters;
    const bool idle = changed.wait_for(lock, timeout, [this] { return count >= total; });
    --waiters;
    return idle;
}

} // namespace IxaIsp
