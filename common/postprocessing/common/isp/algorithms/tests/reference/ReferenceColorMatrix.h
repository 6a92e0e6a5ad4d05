/*
 * Settings and entry points, per pixel and per image, of the colour correction with highlight
 * recovery.
 */
#pragma once

#include "ReferencePixel.h"

namespace IxaIspReference {

struct ColorMatrixSettings
{
    // Row = output channel, column = input channel.
    double matrix[3][3] = {{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}};
    // Applied first, before the white-balance gains and matrix; its result is clipped to 0..1.
    double s2sMatrix[3][3] = {{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}};
    double wbGainR = 1.0;
    double wbGainG = 1.0;
    double wbGainB = 1.0;
    // 0 applies no overall darkening.
    double recoveryStrength = 0.0;
};

Pixel colorMatrix(const Pixel& input, const ColorMatrixSettings& settings);
Image colorMatrix(const Image& input, const ColorMatrixSettings& settings);

} // namespace IxaIspReference
