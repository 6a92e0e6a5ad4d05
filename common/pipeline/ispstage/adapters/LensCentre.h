#pragma once

class IspAdapterContext;

// The sensor's lens centre in pixels of the 2048 reference size: the calibration's cx and cy,
// defaulting to what the camera reports, and to the reference centre without a camera block.
struct LensCentre
{
    float x = 1023.5f;
    float y = 1023.5f;

    static LensCentre of(const IspAdapterContext& context);
};
