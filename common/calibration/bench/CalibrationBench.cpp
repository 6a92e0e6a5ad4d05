// The calibration library's comparisons: each row pair of the table becomes one ratio line.

#include "RatioReporter.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

struct Comparison
{
    const char* what;
    const char* ours;
    const char* reference;
};

// The second and third strings are the row names handed to the reporter, so renaming a benchmark
// means changing them here too.
const Comparison comparisons[] = {
    {"spline solve / plain LU", "SplineSolveByInverse", "SplineSolveByPlainLu"},
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const Comparison& comparison : comparisons) {
        // A false result costs only this ratio: the loop goes on to the next comparison and the
        // program still returns 0.
        if (!reporter.printRatio(comparison.what, comparison.ours, comparison.reference)) {
            std::fprintf(stderr, "no ratio %s: a benchmark did not run\n", comparison.what);
        }
    }
    benchmark::Shutdown();
    return 0;
}
