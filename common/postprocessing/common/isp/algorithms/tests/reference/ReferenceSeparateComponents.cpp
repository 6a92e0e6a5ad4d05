/*
 * Unfolds each four-channel pixel into a 2 x 2 block of a one-channel image, with optional row and
 * column swaps.
 */
#include "ReferenceSeparateComponents.h"

namespace IxaIspReference {

Image separateComponents(const Image& cells, const SeparateComponentsSettings& settings)
{
    Image mosaic(cells.width * 2, cells.height * 2, 1);
    for (uint32_t y = 0; y < cells.height; ++y) {
        for (uint32_t x = 0; x < cells.width; ++x) {
            for (uint32_t row = 0; row < 2; ++row) {
                for (uint32_t column = 0; column < 2; ++column) {
                    const uint32_t fromRow = settings.offsetY != 0 ? 1 - row : row;
                    const uint32_t fromColumn = settings.offsetX != 0 ? 1 - column : column;
                    // With the default offsets (0, 1) the rows swap: the block's top row takes
                    // channels 2 and 3, its bottom row 0 and 1.
                    mosaic.at(2 * x + column, 2 * y + row, 0) = cells.at(x, y, fromRow * 2 + fromColumn);
                }
            }
        }
    }
    return mosaic;
}

} // namespace IxaIspReference
