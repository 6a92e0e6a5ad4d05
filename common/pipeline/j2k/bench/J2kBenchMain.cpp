/*
 * Runs the registered benchmarks, then hands the collected results to the added reports in turn.
 */
#include "J2kBenchReports.h"

#include <benchmark/benchmark.h>
#include <vector>

namespace {

std::vector<J2kBenchReport>& reports()
{
    // Built on first use, because other files add to it during static initialisation.
    static std::vector<J2kBenchReport> list;
    return list;
}

} // namespace

bool addJ2kBenchReport(J2kBenchReport report)
{
    reports().push_back(std::move(report));
    return true;
}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const J2kBenchReport& report : reports()) {
        report(reporter);
    }
    benchmark::Shutdown();
    return 0;
}
