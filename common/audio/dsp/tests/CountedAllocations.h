#pragma once

// The allocation counters of a test program that links CountedAllocations.cpp, whose operator new
// and delete replace the library's: allocation failures on demand, and counts of blocks made and
// still held, for the allocation tests of the DSP stages and the processors.

#include <atomic>
#include <functional>

namespace CountedAllocations {

// Blocks allocated and not yet freed, and all allocations made, through operator new.
extern std::atomic<long> liveBlocks;
extern std::atomic<long> allocations;
// When positive, the allocation that brings it to zero fails: the throwing forms throw
// std::bad_alloc, the std::nothrow forms give null.
extern std::atomic<long> failAfter;

// Fails the first, second, ... allocation of make() in turn (or every step-th one, for a make() of
// thousands) until a run needs no failure. After each failure make() must answer false (or throw
// std::bad_alloc, when throwing is allowed) and leave no block behind; the run that needs none must
// answer true. Returns the allocations that run made, to within step.
long sweepFailures(const std::function<bool()>& make, const char* what, bool mayThrow = false, long step = 1);

} // namespace CountedAllocations
