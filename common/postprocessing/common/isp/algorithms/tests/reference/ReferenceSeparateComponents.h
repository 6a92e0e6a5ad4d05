#pragma once

#include "ReferenceImage.h"

namespace IxaIspReference {

struct SeparateComponentsSettings
{
    // The phase: offsetY swaps the cell's two rows, offsetX its two columns. The algorithm always
    // uses (0, 1).
    int offsetX = 0;
    int offsetY = 1;
};

// A four-channel image of 2 x 2 cells (c0 c1 over c2 c3 before the phase) unfolded into a
// one-channel mosaic of twice the width and height.
Image separateComponents(const Image& cells, const SeparateComponentsSettings& settings = {});

} // namespace IxaIspReference
