#pragma once

#include "ColorMatrixAdapter.h"

#include <vector>

// Bakes the frame's colour transform, between a 2.2 decoding and encoding, into a lookup cube for
// the colour-cube algorithm; a new cube every frame. Used only under the ISP wrapper's mutex.
class ColorCubeAdapter : public ColorMatrixAdapter
{
public:
    explicit ColorCubeAdapter(const IspAdapterContext& context);
    void apply(const std::string& instanceName, IxaIsp::SettingsPool& settings) override;

    // Cells along each axis.
    static constexpr int cubeSize = 33;

    // The cube's cells of four floats, red index fastest, then green, then blue.
    static std::vector<float> cubeCells(const ColourTransform& transform, int size);
};
