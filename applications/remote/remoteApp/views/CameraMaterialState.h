#pragma once

#include "CameraGeometry.h"

#include <QMatrix4x4>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

// What a camera view hands its node's material: the part the three pixel layouts share. Written by
// the view during the scene graph's synchronisation and read by the shader on the render thread.
struct CameraMaterialState
{
    bool showTexture = false;
    CameraGeometry geometry;
    QSizeF itemSize{0, 0};
    float rectilinearize = 0;
    float zoom = 0;
    QRectF sourceRect{0, 0, 0, 0};
    // In sensor pixels; 0 or less scales by the field of view instead.
    float targetRadius = 0;
};

// The values the camera shaders' uniforms take for one state.
struct CameraUniformValues
{
    // False also when the geometry gives no usable scale (no reference width yet).
    bool showTexture = false;
    QMatrix4x4 cameraMatrix;
    QPointF centerPoint;
    QPointF normalizedCenterPoint;
    float radius = 0;
    float rectilinearize = 0;
    float zoom = 0;
    float correctionRadius = 0;
};

// Image radius in pixels of a ray angle degrees off the lens axis: the equidistant fisheye with the
// calibration's polynomial correction.
float lensRadius(float angle, float f, float k1, float k2, float k3, float k4);

CameraUniformValues cameraUniformValues(const CameraMaterialState& state);
