/*
 * Builds the drawing geometry of one eye of a stitched panorama from the stored values. The stereo
 * layout selects the part of the frame that the eye uses, and the lens values are copied over
 * unchanged.
 */
#include "SphericalPanoramaTicketSection.h"

#include <cstring>

std::shared_ptr<TicketSectionBase> SphericalPanoramaTicketSection::clone() const
{
    return std::make_shared<SphericalPanoramaTicketSection>(*this);
}

CameraGeometry SphericalPanoramaTicketSection::renderParameters(uint8_t tag, int32_t eye) const
{
    CameraGeometry geometry;
    const bool second = eye != 0;
    geometry.reserved = 0;
    // Only the low byte is kept: eye 2 is drawn as the second eye but has sourceId 2.
    geometry.sourceId = static_cast<uint8_t>(eye & 0xff);
    geometry.lensModel = 2;
    geometry.lensVariant = second ? 1 : 0;
    geometry.tag = tag;

    geometry.rectX = 0;
    geometry.rectY = 0;
    geometry.rectWidth = 1.0f;
    geometry.rectHeight = 1.0f;
    switch (values[0]) {
    case SideBySide:
        geometry.rectX = second ? 0.5f : 0.0f;
        geometry.rectWidth = 0.5f;
        break;
    case TopBottom:
        geometry.rectY = second ? 0.5f : 0.0f;
        geometry.rectHeight = 0.5f;
        break;
    // With a frame per eye, or an unknown layout, the rectangle stays the whole frame.
    default:
        break;
    }

    geometry.positionX = second ? 1.0f : -1.0f;
    geometry.cx = 0.5f;
    geometry.cy = 0.5f;
    geometry.imageWidth = 1;
    geometry.imageHeight = 1;
    geometry.fieldOfView = 360.0f;

    float* lens[6] = {&geometry.fx, &geometry.fy, &geometry.k1, &geometry.k2, &geometry.k3, &geometry.k4};
    for (int i = 0; i < 6; ++i) {
        // These integers hold float bits, which a cast would convert as numbers: 1065353216 must
        // become 1.0f.
        std::memcpy(lens[i], &values[4 + i], sizeof(float));
    }
    return geometry;
}
