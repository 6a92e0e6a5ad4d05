#pragma once

#include <array>
#include <cstdint>

namespace IxaIsp {

// The work-group size for a launch whose kernel leaves it open, on a CPU device of computeUnits
// threads: PoCL's driver picks the largest group that divides the launch (a 128 x 1024 launch runs
// as 32 groups of 128 x 32) and deals each thread at most 32 x computeUnits groups at a time, so
// below 32 x computeUnits^2 groups every thread's first piece is its whole share, and the launch
// ends with the thread that lost its core to other work. A row of 64, 32, 16 or 8 items (rows keep
// PoCL's vectorising along x) that leaves at least twice that many groups lets the threads that
// keep their cores take over the rest. All 0, the driver's choice: a launch too small for any row
// of 8 to reach that count, a width no row divides, three dimensions, or a single thread.
std::array<uint32_t, 3> balancedWorkGroup(uint32_t dimensions, const std::array<uint32_t, 3>& global,
                                          uint32_t computeUnits);

} // namespace IxaIsp
