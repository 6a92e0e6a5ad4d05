/*
 * Runs the benchmarks, then prints one ratio for each comparison that other sources added through
 * registerComparison. Those calls come from static initialisers, so the list is filled before main
 * reads it.
 */
#include "BenchComparisons.h"
#include "RatioReporter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

struct Comparison
{
    std::string what;
    std::string ours;
    std::string reference;
};

std::vector<Comparison>& comparisons()
{
    // Built on the first call, so a static initialiser in another source can register whatever the
    // initialisation order.
    static std::vector<Comparison> registered;
    return registered;
}

} // namespace

bool registerComparison(const char* what, const char* ours, const char* reference)
{
    comparisons().push_back({what, ours, reference});
    // The constant result lets a call initialise a namespace-scope variable.
    return true;
}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    for (const Comparison& comparison : comparisons()) {
        if (!reporter.printRatio(comparison.what.c_str(), comparison.ours, comparison.reference)) {
            std::fprintf(stderr, "no ratio %s: a benchmark did not run\n", comparison.what.c_str());
        }
    }
    benchmark::Shutdown();
    return 0;
}
