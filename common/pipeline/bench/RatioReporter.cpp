/*
 * Records the time of each successful row while the console table is printed, then answers ratio
 * queries from those records. Times are stored in seconds under a name stripped of its minimum
 * time, and lookups strip their names the same way, so both spellings find the row. The queries
 * give results only after the benchmarks have run.
 */
#include "RatioReporter.h"

#include <cstdio>

namespace {

// A row's name without its "/min_time:..." part, so that a smoke run, whose rows set no minimum
// time, finds the rows by the names the comparisons give.
std::string withoutMinTime(const std::string& name)
{
    // For example, "Copy/min_time:2.000/manual_time" becomes "Copy/manual_time", and a name that
    // ends with the part just loses it.
    const std::string part = "/min_time:";
    const size_t start = name.find(part);
    if (start == std::string::npos) {
        return name;
    }
    const size_t end = name.find('/', start + part.size());
    return name.substr(0, start) + (end == std::string::npos ? std::string() : name.substr(end));
}

} // namespace

RatioReporter::RatioReporter()
    : ConsoleReporter(OO_Tabular)
{
}

void RatioReporter::ReportRuns(const std::vector<Run>& runs)
{
    for (const Run& run : runs) {
        // Failed rows are left out, so they count as not run. A repeated name overwrites the
        // earlier time. A row of 12 ms is stored as 12 / 1000 = 0.012.
        if (!run.error_occurred && run.iterations > 0) {
            // In seconds: rows may print their times in different units.
            times[withoutMinTime(run.benchmark_name())] =
                run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
        }
    }
    ConsoleReporter::ReportRuns(runs);
}

bool RatioReporter::printRatio(const char* what, const std::string& ours, const std::string& reference) const
{
    const auto oursTime = times.find(withoutMinTime(ours));
    const auto referenceTime = times.find(withoutMinTime(reference));
    // A reference time of zero is refused as well, so the division below is always defined.
    if (oursTime == times.end() || referenceTime == times.end() || referenceTime->second <= 0) {
        return false;
    }
    printRatio(what, oursTime->second / referenceTime->second);
    return true;
}

double RatioReporter::secondsPerIteration(const std::string& name) const
{
    const auto time = times.find(withoutMinTime(name));
    return time == times.end() ? 0.0 : time->second;
}

void RatioReporter::printRatio(const char* what, double ratio)
{
    std::printf("ratio %s: %.3f\n", what, ratio);
}

int RatioReporter::runAndPrintRatio(int* argc, char** argv, const char* what, const std::string& ours,
                                    const std::string& reference)
{
    benchmark::Initialize(argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // A missing ratio does not change the exit code, which stays 0.
    if (!reporter.printRatio(what, ours, reference)) {
        std::fprintf(stderr, "no ratio %s: a benchmark did not run\n", what);
    }
    benchmark::Shutdown();
    return 0;
}
