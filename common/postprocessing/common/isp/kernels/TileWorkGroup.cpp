#include "TileWorkGroup.h"

#include "KernelImpl.h"

#include <array>
#include <utility>

namespace IxaIsp {

void setTileWorkGroup(KernelImpl& kernel, uint32_t width, uint32_t height, uint32_t maxWidth, uint32_t maxHeight)
{
    // Taller groups share more of their tile's margin; wider ones keep whole vectors along rows.
    static const std::array<std::pair<uint32_t, uint32_t>, 9> shapes{
        {{64, 4}, {32, 4}, {16, 4}, {64, 2}, {32, 2}, {16, 2}, {64, 1}, {32, 1}, {16, 1}}};
    for (const auto& shape : shapes) {
        if (shape.first <= maxWidth && shape.second <= maxHeight && width % shape.first == 0 &&
            height % shape.second == 0) {
            kernel.setLocalSize(shape.first, shape.second, 1);
            return;
        }
    }
    kernel.setLocalSize(0, 0, 0);
}

} // namespace IxaIsp
