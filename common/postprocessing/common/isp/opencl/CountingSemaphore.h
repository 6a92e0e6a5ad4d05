#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace IxaIsp {

// Free slots of one transfer direction. `mutex` guards `count` and is the mutex of `changed`, which
// wakes both the threads waiting for a slot and those waiting for the direction to go idle.
class CountingSemaphore
{
public:
    explicit CountingSemaphore(uint32_t count);

    // Waits while no slot is free, then takes one.
    void acquire();
    // Gives one slot back and wakes every waiter.
    void release();
    void setCount(uint32_t count);
    uint32_t available();

    std::mutex mutex;
    std::condition_variable changed;

private:
    uint32_t count;
};

} // namespace IxaIsp
