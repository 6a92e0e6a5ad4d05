#pragma once

#include <benchmark/benchmark.h>
#include <map>
#include <string>
#include <vector>

// The console table of a benchmark run that also keeps each benchmark's time per iteration, so that
// the comparisons can be printed after the table as "ratio <what>: <number>" lines.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    // Tabular without colour codes, so that the ratio lines start clean.
    RatioReporter();
    void ReportRuns(const std::vector<Run>& runs) override;

    // Prints ours / reference where both ran and the reference took time; false where nothing was printed.
    bool printRatio(const char* what, const std::string& ours, const std::string& reference) const;
    // Real seconds per iteration of a row; 0 when it did not run.
    double secondsPerIteration(const std::string& name) const;
    // The one form every comparison line has, for benchmarks that time their runs themselves.
    static void printRatio(const char* what, double ratio);
    // The whole main of a benchmark with one comparison: runs the benchmarks the command line asks
    // for, prints ours / reference, and says on stderr when one of the two did not run.
    static int runAndPrintRatio(int* argc, char** argv, const char* what, const std::string& ours,
                                const std::string& reference);

private:
    // Real seconds per iteration by row name, without its minimum time.
    std::map<std::string, double> times;
};
