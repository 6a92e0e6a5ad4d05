#pragma once

#include <cstdint>

// How the views draw one source: one camera of the rig or one eye of a panorama. A plain value.
struct CameraGeometry
{
    uint8_t reserved = 0;
    uint8_t sourceId = 0;
    // 0 calibrated camera lens, 1 equisolid, 2 spherical (equirectangular) over a full turn.
    uint8_t lensModel = 0;
    uint8_t lensVariant = 0;
    float yaw = 0;
    float pitch = 0;
    float roll = 0;
    float positionX = 0;
    float positionY = 0;
    float positionZ = 0;
    // Part of the texture holding the picture, as fractions (texels when rectWidth > 1).
    float rectX = 0;
    float rectY = 0;
    float rectWidth = 0;
    float rectHeight = 0;
    float cx = 0;
    float cy = 0;
    float fx = 0;
    float fy = 0;
    float k1 = 0;
    float k2 = 0;
    float k3 = 0;
    float k4 = 0;
    int32_t imageWidth = 0;
    int32_t imageHeight = 0;
    float fieldOfView = 0;
    uint8_t tag = 0;
};
