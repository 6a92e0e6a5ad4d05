#include "FreedMemory.h"

#include <chrono>
#include <condition_variable>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr auto TrimWaitLimit = std::chrono::seconds(5);

// Stands in for the heaps' trim: notes the thread of each trim and holds the first one until the
// test lets it go, so that the test can ask for more while a trim runs.
class HeldTrims
{
public:
    HeldTrims()
    {
        FreedMemory::setTrim([this] { trim(); });
    }
    ~HeldTrims()
    {
        letGo();
        // The worker is done with the stand-in before it goes.
        awaitEnded(started());
        FreedMemory::setTrim({});
    }

    void letGo()
    {
        std::lock_guard<std::mutex> lock(mutex);
        held = false;
        changed.notify_all();
    }
    bool awaitStarted(size_t count)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, TrimWaitLimit, [&] { return threads.size() >= count; });
    }
    bool awaitEnded(size_t count)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, TrimWaitLimit, [&] { return ended >= count; });
    }
    // True when a trim starts within the time.
    bool anotherStartsWithin(size_t after, std::chrono::milliseconds time)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, time, [&] { return threads.size() > after; });
    }
    size_t started()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return threads.size();
    }
    std::vector<std::thread::id> trimThreads()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return threads;
    }

private:
    void trim()
    {
        std::unique_lock<std::mutex> lock(mutex);
        threads.push_back(std::this_thread::get_id());
        changed.notify_all();
        changed.wait(lock, [&] { return !held; });
        ++ended;
        changed.notify_all();
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::thread::id> threads;
    size_t ended = 0;
    bool held = true;
};

// A request from the render thread (here a thread of the test's that plays it) returns while the
// trim it asked for is still running: the trim is the worker's, never the caller's.
TEST(FreedMemory, ATrimRunsOnItsWorkerAndTheCallerDoesNotWaitForIt)
{
    // Before the trims, so that a caller held by the trim is let go before the test waits for it.
    std::future<void> request;
    HeldTrims trims;
    std::thread::id renderThread;
    request = std::async(std::launch::async, [&renderThread] {
        renderThread = std::this_thread::get_id();
        FreedMemory::returnSoon();
    });
    ASSERT_EQ(request.wait_for(TrimWaitLimit), std::future_status::ready) << "the caller waits for the trim";
    ASSERT_TRUE(trims.awaitStarted(1)) << "no trim";
    const std::thread::id worker = trims.trimThreads().front();
    EXPECT_NE(worker, renderThread);
    EXPECT_NE(worker, std::this_thread::get_id());
    trims.letGo();
    ASSERT_TRUE(trims.awaitEnded(1));

    // A later request goes to the same worker.
    FreedMemory::returnSoon();
    ASSERT_TRUE(trims.awaitEnded(2));
    EXPECT_EQ(trims.trimThreads().back(), worker);
}

// While a trim runs, every request made waits for the one trim after it; none gets one of its own.
TEST(FreedMemory, RequestsWaitingForTheWorkerShareOneTrim)
{
    HeldTrims trims;
    FreedMemory::returnSoon();
    ASSERT_TRUE(trims.awaitStarted(1)) << "no trim";
    for (int i = 0; i < 3; ++i) {
        FreedMemory::returnSoon();
    }
    trims.letGo();
    ASSERT_TRUE(trims.awaitEnded(2)) << "the requests made while the first trim ran got none";
    EXPECT_FALSE(trims.anotherStartsWithin(2, std::chrono::milliseconds(300)))
        << trims.started() << " trims for four requests";
}

} // namespace
