#pragma once

#include <array>
#include <optional>

class IspAdapterContext;

// The sensor's lens as the mask and the dewarp need it, in pixels of the 2048 reference size and in
// degrees: each value the calibration's, defaulting to what the camera reports in its block.
struct LensValues
{
    float cx = 0.0f;
    float cy = 0.0f;
    float fx = 0.0f;
    std::array<float, 4> k{};
    float fieldOfView = 0.0f;
    float roll = 0.0f;

    // Empty when the ticket carries no camera block: then there is nothing to default to.
    static std::optional<LensValues> of(const IspAdapterContext& context);
};
