/*
 * Checks the run counting, the periodic reports and the printed summary of ThroughputCalculator.
 * Two subclasses make record() callable, so runs of a chosen length can be fed in without
 * depending on the clock. One of them replaces the report with a recorder for the interval tests,
 * while the other keeps the base report, whose stdout output is captured and compared as a whole.
 */
#include "ThroughputCalculator.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>

namespace {

// Records the runs fed to it and counts its own reports instead of printing.
class CountingCalculator : public ThroughputCalculator
{
public:
    using ThroughputCalculator::record;
    using ThroughputCalculator::ThroughputCalculator;
    void report() override
    {
        ++reports;
        // Reading the count inside the report shows its value before a reset puts it back to 0.
        reportedRuns.push_back(runCount());
    }
    int reports = 0;
    std::vector<int> reportedRuns;
};

TEST(ThroughputCalculator, EndWithoutARunningMeasurementRecordsNothing)
{
    ThroughputCalculator calculator("t", 0, false);
    EXPECT_EQ(calculator.end(5), -1);
    EXPECT_EQ(calculator.runCount(), 0);
    EXPECT_EQ(calculator.itemCount(), 0);

    calculator.begin(3);
    EXPECT_GE(calculator.end(4), 0);
    EXPECT_EQ(calculator.end(4), -1) << "a second end belongs to no run";
    EXPECT_EQ(calculator.runCount(), 1);
    // 3 from begin plus 4 from the first end; the 5 and the second 4 belong to no run and are
    // dropped.
    EXPECT_EQ(calculator.itemCount(), 7) << "items of begin and end both count";
    EXPECT_GE(calculator.maxNanoseconds(), 0);
}

TEST(ThroughputCalculator, ReportsEveryNthRunAndStartsAgainWhenAsked)
{
    CountingCalculator resetting("t", 3, true);
    for (int i = 0; i < 6; ++i) {
        resetting.record(10, 1);
    }
    EXPECT_EQ(resetting.reportedRuns, (std::vector<int>{3, 3}));
    EXPECT_EQ(resetting.runCount(), 0);
    // The maximum goes back to -1, which stands for no run yet.
    EXPECT_EQ(resetting.maxNanoseconds(), -1);

    CountingCalculator keeping("t", 2, false);
    for (int i = 0; i < 4; ++i) {
        keeping.record(10, 1);
    }
    EXPECT_EQ(keeping.reportedRuns, (std::vector<int>{2, 4}));

    for (int interval : {0, -1}) {
        CountingCalculator silent("t", interval, true);
        for (int i = 0; i < 5; ++i) {
            silent.record(10, 1);
        }
        EXPECT_EQ(silent.reports, 0) << interval;
        EXPECT_EQ(silent.runCount(), 5) << "the reset flag needs an interval";
    }
}

// Takes runs of a chosen length and prints as the base does.
class Feedable : public ThroughputCalculator
{
public:
    using ThroughputCalculator::record;
    using ThroughputCalculator::ThroughputCalculator;
};

std::string capturedReport(ThroughputCalculator& calculator)
{
    // Text still buffered in stdout would otherwise be flushed into the capture and spoil the
    // comparison.
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    calculator.report();
    return testing::internal::GetCapturedStdout();
}

TEST(ThroughputCalculator, SummaryLineHasTheFixedForm)
{
    Feedable calculator("Cmpto subframe decode", 0, false);
    calculator.record(5000000000LL, 1000); // longer than 2^32 ns
    calculator.record(1000000000LL, 1000);
    EXPECT_EQ(calculator.totalNanoseconds(), 6000000000LL);
    EXPECT_EQ(calculator.maxNanoseconds(), 5000000000LL);
    // 6000 ms over 2 runs is 3000 ms each, 2 runs in 6 s are 0.33 per second, and 2000 items in 6
    // s are 333.33.
    EXPECT_EQ(capturedReport(calculator), "Cmpto subframe decode: Runs: 2 Total time: 6000.0 ms Time/run: 3000.00 ms "
                                          "(avg) 5000.00 ms (max)  FPS: 0.33 Pix/s 333.33\n");
}

TEST(ThroughputCalculator, SummaryWithoutRunsPrintsInfiniteRate)
{
    ThroughputCalculator calculator("idle", 0, false);
    // The maximum is still -1 ns, which rounds to -0.00 ms.
    EXPECT_EQ(capturedReport(calculator),
              "idle: Runs: 0 Total time: 0.0 ms Time/run: 0.00 ms (avg) -0.00 ms (max)  FPS: inf Pix/s 0.00\n");
}

} // namespace
