/*
 * Checks that frames counted in an interval become whole frames per second, that a report emits
 * and clears the count, and that a counter left unstarted stays silent. The first test makes the
 * report itself by invoking it by name; the other two leave it to the real timer.
 */
#include "FpsCounter.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

void count(FpsCounter& counter, int frames)
{
    for (int i = 0; i < frames; ++i) {
        counter.countFrame();
    }
}

// The report as the timer makes it, without waiting out a two-second interval.
void report(FpsCounter& counter)
{
    ASSERT_TRUE(QMetaObject::invokeMethod(&counter, "reportFps", Qt::DirectConnection));
}

} // namespace

TEST(FpsCounter, FramesOfATwoSecondIntervalGiveWholeFramesPerSecond)
{
    struct Case
    {
        int frames;
        int fps;
    };
    // 59 frames in 2000 ms are 29.5 a second and must give 29, and 121 must give 60, so the
    // fraction is cut, not rounded. The cases share one counter, so frames left over from one
    // would spoil the next.
    const Case cases[] = {{59, 29}, {60, 30}, {0, 0}, {1, 0}, {121, 60}};
    FpsCounter counter(2000, nullptr);
    QSignalSpy changed(&counter, &FpsCounter::fpsChanged);
    int reports = 0;
    for (const Case& c : cases) {
        count(counter, c.frames);
        report(counter);
        EXPECT_EQ(counter.fps(), c.fps) << c.frames << " frames";
        EXPECT_EQ(changed.count(), ++reports) << "every report emits, also an unchanged or zero figure";
    }
}

TEST(FpsCounter, TheRunningTimerReportsEveryIntervalAndCountsAnew)
{
    FpsCounter counter(50, nullptr);
    QSignalSpy changed(&counter, &FpsCounter::fpsChanged);
    count(counter, 7);
    counter.start();
    ASSERT_TRUE(changed.wait(5000));
    EXPECT_EQ(counter.fps(), 140); // 7 frames in 0.05 s
    ASSERT_TRUE(changed.wait(5000));
    EXPECT_EQ(counter.fps(), 0) << "the next interval starts from zero";
}

TEST(FpsCounter, ACounterNeverStartedNeverReports)
{
    FpsCounter counter(20, nullptr);
    QSignalSpy changed(&counter, &FpsCounter::fpsChanged);
    count(counter, 10);
    EXPECT_FALSE(changed.wait(200));
    EXPECT_EQ(counter.fps(), 0);
}
