#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace IxaIsp {

// Free slots of one transfer direction. `mutex` guards `count`, `total` and `waiters` and is the
// mutex of `changed`, which wakes both the threads waiting for a slot and those waiting for the
// direction to go idle (every slot free).
class CountingSemaphore
{
public:
    explicit CountingSemaphore(uint32_t count);

    // Waits while no slot is free, then takes one.
    void acquire();
    // acquire for at most that long; false when no slot came free.
    bool tryAcquireFor(std::chrono::milliseconds timeout);
    // Gives one slot back and wakes every waiter.
    void release();
    // The number of slots, free from now on; only meant for an idle semaphore (see setCountIfIdle).
    void setCount(uint32_t count);
    // setCount when every slot is free, under the same lock as the test; false and no change otherwise.
    bool setCountIfIdle(uint32_t count);
    uint32_t available();
    // Threads blocked in acquire or waitIdle.
    uint32_t waiting();
    // Returns once every slot is free.
    void waitIdle();
    // waitIdle for at most that long; false when slots are still taken.
    bool waitIdleFor(std::chrono::milliseconds timeout);

    std::mutex mutex;
    std::condition_variable changed;

private:
    uint32_t count;
    uint32_t total;
    uint32_t waiters = 0;
};

} // namespace IxaIsp
