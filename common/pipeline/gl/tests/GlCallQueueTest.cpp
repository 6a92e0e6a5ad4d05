/*
 * Checks that posted calls wait, each with its pool, until runAll hands them that pool in posting
 * order, and that forget removes the calls of one pool.
 */
#include "GlCallQueue.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

// Made-up addresses that only tell two pools apart; they are compared and never dereferenced.
FramePoolGL* const kPoolA = reinterpret_cast<FramePoolGL*>(0x10);
FramePoolGL* const kPoolB = reinterpret_cast<FramePoolGL*>(0x20);

struct Wakeups
{
    int count = 0;
};

void countWakeup(void* argument)
{
    ++static_cast<Wakeups*>(argument)->count;
}

TEST(GlCallQueue, RunsPostedCallsInOrderWithTheirPools)
{
    GlCallQueue queue;
    queue.runAll(); // empty: returns at once
    std::vector<FramePoolGL*> ran;
    queue.post([&](FramePoolGL* pool) { ran.push_back(pool); }, kPoolA);
    queue.post([&](FramePoolGL* pool) { ran.push_back(pool); }, kPoolB);
    EXPECT_EQ(queue.size(), 2u) << "posting without a wake-up only queues";
    EXPECT_TRUE(ran.empty());
    queue.runAll();
    EXPECT_EQ(ran, (std::vector<FramePoolGL*>{kPoolA, kPoolB}));
    EXPECT_EQ(queue.size(), 0u);
}

TEST(GlCallQueue, KeepsTheFirstWakeupAndCallsItOnEachPost)
{
    GlCallQueue queue;
    Wakeups first, second;
    queue.setWakeup(countWakeup, &first);
    // Ignored because a wake-up is already set, so both posts count on the first one.
    queue.setWakeup(countWakeup, &second);
    queue.post([](FramePoolGL*) {}, kPoolA);
    queue.post([](FramePoolGL*) {}, kPoolA);
    EXPECT_EQ(first.count, 2);
    EXPECT_EQ(second.count, 0);
}

TEST(GlCallQueue, ForgottenPoolIsNeverReached)
{
    GlCallQueue queue;
    std::vector<FramePoolGL*> ran;
    queue.post([&](FramePoolGL* pool) { ran.push_back(pool); }, kPoolA);
    queue.post([&](FramePoolGL* pool) { ran.push_back(pool); }, kPoolB);
    // Withdraws the call before it runs, as a destroyed pool's pointer must not reach a callback.
    queue.forget(kPoolA);
    queue.runAll();
    EXPECT_EQ(ran, (std::vector<FramePoolGL*>{kPoolB}));
}

} // namespace
