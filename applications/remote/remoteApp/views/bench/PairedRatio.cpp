/*
 * Times two frame functions in turn and prints the median of their time ratios.
 */
#include "PairedRatio.h"

#include "RatioReporter.h"

#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double secondsOf(void (*frame)())
{
    QElapsedTimer timer;
    timer.start();
    frame();
    return double(timer.nsecsElapsed()) * 1e-9;
}

} // namespace

void printPairedRatio(const char* what, void (*ours)(), void (*reference)(), int pairs)
{
    ours();
    reference();
    std::vector<double> ratios;
    for (int i = 0; i < pairs; ++i) {
        const double a = secondsOf(ours);
        const double b = secondsOf(reference);
        // A pair whose reference took no measurable time has no ratio and is left out.
        if (b > 0) {
            ratios.push_back(a / b);
        }
    }
    if (ratios.empty()) {
        std::fprintf(stderr, "no ratio for %s\n", what);
        return;
    }
    // Only the middle element has to be in place: index 20 of 41, the upper middle of an even
    // count.
    std::nth_element(ratios.begin(), ratios.begin() + ratios.size() / 2, ratios.end());
    RatioReporter::printRatio(what, ratios[ratios.size() / 2]);
}
