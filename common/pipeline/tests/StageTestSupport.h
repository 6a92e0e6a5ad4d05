#pragma once

#include "FramePool.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <gtest/gtest.h>
#include <mutex>

// What the threaded tests of the pipeline share: bounded waits that fail the test instead of hanging.
namespace stagetest {

constexpr std::chrono::seconds bound{10};

// Waits for future within the bound (or limit); on a hang it reports the failure and runs unblock
// (an abort) so that the blocked thread can be joined.
template <class T>
T await(std::future<T>& future, const std::function<void()>& unblock = {}, std::chrono::seconds limit = bound)
{
    if (future.wait_for(limit) != std::future_status::ready) {
        ADD_FAILURE() << "a blocking call did not return in time";
        if (unblock) {
            unblock();
        }
    }
    return future.get();
}

// True when future is still blocked after a short look; used only to assert that a call waits.
template <class T>
bool stillWaiting(std::future<T>& future)
{
    return future.wait_for(std::chrono::milliseconds(30)) == std::future_status::timeout;
}

inline Dimensions bytes(int width, int height = 1)
{
    Dimensions d;
    d.width = width;
    d.height = height;
    d.channels = 1;
    d.layout = Dimensions::Planar;
    d.containerBits = 8;
    d.bitDepth = 8;
    return d;
}

inline std::shared_ptr<FramePool> hostPool(const char* name, int frames, bool ordered = false, int width = 16)
{
    auto pool = FramePool::create(name);
    pool->ordered = ordered;
    pool->setDimensions(bytes(width));
    pool->setup(frames, -2, false, false);
    return pool;
}

// A count that test threads raise and the test waits for, with a bound.
class Counter
{
public:
    void add(int n = 1)
    {
        std::lock_guard<std::mutex> lock(mutex);
        value += n;
        changed.notify_all();
    }
    bool waitFor(int target, std::chrono::milliseconds limit = bound)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, limit, [&] { return value >= target; });
    }
    int get()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return value;
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    int value = 0;
};

} // namespace stagetest
