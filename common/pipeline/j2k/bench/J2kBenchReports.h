#pragma once

#include "RatioReporter.h"

#include <functional>

// The lines j2k_bench prints after its table: each benchmark file of the program adds its own
// comparisons (at static initialisation) and the one main prints them all.
using J2kBenchReport = std::function<void(const RatioReporter&)>;
bool addJ2kBenchReport(J2kBenchReport report);
