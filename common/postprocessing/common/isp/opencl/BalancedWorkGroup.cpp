/*
 * Tries row widths from widest to narrowest and returns the first that divides the launch evenly
 * and leaves enough groups, or all zeros.
 */
#include "BalancedWorkGroup.h"

namespace IxaIsp {

std::array<uint32_t, 3> balancedWorkGroup(uint32_t dimensions, const std::array<uint32_t, 3>& global,
                                          uint32_t computeUnits)
{
    static constexpr uint32_t widths[] = {64, 32, 16, 8};
    if (computeUnits < 2 || dimensions < 1 || dimensions > 2) {
        return {0, 0, 0};
    }
    const uint64_t items = uint64_t(global[0]) * (dimensions == 2 ? global[1] : 1);
    // With 4 units, 64 * 4 * 4 = 1024 groups are wanted; a 128 x 1024 launch gives 131072 / 64 =
    // 2048, so {64, 1, 1} is returned.
    const uint64_t wanted = 64 * uint64_t(computeUnits) * computeUnits;
    for (const uint32_t width : widths) {
        if (global[0] % width == 0 && items / width >= wanted) {
            return {width, 1, 1};
        }
    }
    return {0, 0, 0};
}

} // namespace IxaIsp
