#pragma once

#include <QElapsedTimer>
#include <cstdint>

// Times a repeated piece of work bracketed by begin and end: runs, total and longest time and the
// items processed, with an optional summary line every so many runs. Used by one thread.
class ThroughputCalculator
{
public:
    // name is not copied and must outlive the calculator. An interval of 0 or less never reports.
    ThroughputCalculator(const char* name, int reportEvery, bool resetAfterReport);
    virtual ~ThroughputCalculator() = default;

    void begin(int items);
    // The run's nanoseconds, or -1 (nothing recorded) when no run is being measured.
    int64_t end(int items);

    // One summary line on standard output.
    virtual void report();
    virtual void reset();

    int32_t runCount() const { return runs; }
    int64_t totalNanoseconds() const { return totalNs; }
    int64_t maxNanoseconds() const { return maxNs; }
    int64_t itemCount() const { return items; }

protected:
    // Adds one run of ns nanoseconds; reports (and resets) when the interval is reached.
    void record(int64_t ns, int itemCount);

private:
    QElapsedTimer timer;
    const char* name;
    int64_t totalNs = 0;
    int64_t items = 0;
    int32_t runs = 0;
    int64_t maxNs = -1;
    int32_t reportEvery = -1;
    bool resetAfterReport = false;
};
