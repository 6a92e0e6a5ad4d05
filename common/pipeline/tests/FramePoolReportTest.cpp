#include "FramePool.h"

#include <gtest/gtest.h>
#include <sstream>

namespace {

Dimensions smallPicture()
{
    Dimensions d;
    d.width = 4;
    d.height = 2;
    d.channels = 1;
    d.containerBits = 8;
    d.bitDepth = 8;
    return d;
}

std::string statusOf(const FramePool& pool)
{
    std::ostringstream line;
    line << pool;
    return line.str();
}

TEST(FramePoolReport, StatusLineGivesCountsAndSequenceCounters)
{
    auto pool = FramePool::create("Preview");
    EXPECT_EQ(statusOf(*pool), "Preview not initialized");
    pool->setDimensions(smallPicture());
    // Host-only frames: no device is needed to allocate them.
    pool->setup(4, -2, true, false);
    EXPECT_EQ(statusOf(*pool), "Preview pool: 4/4/0, complete: 0, counters: 0/0/-1");

    auto frame = pool->getFreeFrame(0);
    ASSERT_TRUE(frame);
    EXPECT_EQ(statusOf(*pool), "Preview pool: 4/3/0, complete: 0, counters: 1/0/0");
    ASSERT_TRUE(frame->writeDone(true));
    EXPECT_EQ(statusOf(*pool), "Preview pool: 4/3/1, complete: 0, counters: 1/0/0");
    auto ready = pool->getReadyFrame();
    ASSERT_TRUE(ready);
    EXPECT_EQ(statusOf(*pool), "Preview pool: 4/3/0, complete: 0, counters: 1/1/0");
    ready->readDone();
    EXPECT_EQ(statusOf(*pool), "Preview pool: 4/4/0, complete: 0, counters: 1/1/0");
}

} // namespace
