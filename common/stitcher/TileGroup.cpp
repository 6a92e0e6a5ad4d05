#include "TileGroup.h"

namespace {

// Narrower groups than this vectorise poorly; the driver's own choice is no worse.
constexpr size_t kNarrowest = 8;

// The largest divisor of value that is at most limit.
size_t largestDivisor(size_t value, size_t limit)
{
    for (size_t d = limit; d > 1; --d) {
        if (value % d == 0) {
            return d;
        }
    }
    return 1;
}

} // namespace

TileGroup TileGroup::choose(const size_t* size, size_t maxItems, bool mayRound, size_t width, size_t height)
{
    TileGroup group;
    group.global[0] = size[0];
    group.global[1] = size[1];
    if (size[0] == 0 || size[1] == 0 || width == 0 || height == 0) {
        return group;
    }
    const size_t w = mayRound ? width : largestDivisor(size[0], width);
    size_t h = mayRound ? height : largestDivisor(size[1], height);
    while (w * h > maxItems && h > 1) {
        h = mayRound ? h / 2 : largestDivisor(size[1], h - 1);
    }
    if (w < kNarrowest || w * h > maxItems) {
        return group;
    }
    group.local[0] = w;
    group.local[1] = h;
    group.global[0] = (size[0] + w - 1) / w * w;
    group.global[1] = (size[1] + h - 1) / h * h;
    group.explicitLocal = true;
    return group;
}
