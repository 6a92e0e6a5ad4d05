#pragma once

#include "CameraGeometry.h"
#include "TicketSectionBase.h"

#include <array>
#include <cstdint>

// How the eyes of a stitched stereo panorama share its frames. Filled once by the stitcher stage
// and shared, read-only afterwards, by the tickets of all eyes of one picture.
class SphericalPanoramaTicketSection : public TicketSectionBase
{
public:
    enum StereoLayout : int32_t
    {
        SideBySide = 0,
        TopBottom = 1,
        FramePerEye = 2,
    };

    std::shared_ptr<TicketSectionBase> clone() const override;
    std::string name() const override { return staticName(); }
    static std::string staticName() { return "SphericalPanoramaTicketSection"; }

    // The geometry by which the views draw one eye (eye 0 is the first, any other value the
    // second); the lens values are moved bit for bit.
    CameraGeometry renderParameters(uint8_t tag, int32_t eye) const;

    // The ten 32-bit values: 0 stereoLayout, 1 the stitcher's mode, 4 to 9 lensValues.
    std::array<int32_t, 10> values{};
    int32_t& stereoLayout() { return values[0]; }
};
