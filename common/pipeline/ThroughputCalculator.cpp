/*
 * Measures repeated runs and prints their average, maximum and rates. begin and end time one run,
 * and end passes it to record, which also accepts times measured elsewhere and reports after every
 * reportEvery runs.
 */
#include "ThroughputCalculator.h"

#include <algorithm>
#include <cstdio>

ThroughputCalculator::ThroughputCalculator(const char* name, int reportEvery, bool resetAfterReport)
    : name(name)
{
    if (reportEvery > 0) {
        this->reportEvery = reportEvery;
        this->resetAfterReport = resetAfterReport;
    }
}

void ThroughputCalculator::begin(int itemCount)
{
    // Items given here and to end add up, so count each item in one of them only.
    items += itemCount;
    timer.start();
}

int64_t ThroughputCalculator::end(int itemCount)
{
    if (!timer.isValid()) {
        return -1;
    }
    const int64_t ns = timer.nsecsElapsed();
    record(ns, itemCount);
    // A second end without a new begin then returns -1 and records nothing.
    timer.invalidate();
    return ns;
}

void ThroughputCalculator::record(int64_t ns, int itemCount)
{
    totalNs += ns;
    if (ns > maxNs) {
        maxNs = ns;
    }
    runs += 1;
    items += itemCount;
    if (reportEvery > 0 && runs % reportEvery == 0) {
        report();
        if (resetAfterReport) {
            reset();
        }
    }
}

void ThroughputCalculator::report()
{
    const double total = static_cast<double>(totalNs) * 1e-6;
    // Ten runs totalling 50 ms average 5 ms, printed as 200 FPS.
    const double average = total / std::max(runs, 1);
    std::printf("%s: Runs: %d Total time: %.1f ms Time/run: %.02f ms (avg) %.02f ms (max)  FPS: %.02f Pix/s %.02f\n",
                name, runs, total, average, static_cast<double>(maxNs) * 1e-6, 1000.0 / average,
                static_cast<double>(items) * 1000.0 / std::max(total, 1.0));
    std::fflush(stdout);
}

void ThroughputCalculator::reset()
{
    totalNs = 0;
    maxNs = -1;
    runs = 0;
    items = 0;
}
