#pragma once

#include "LensModel.h"

#include <QMatrix4x4>
#include <QPointF>
#include <QVector3D>
#include <QVector4D>

// The pose of a camera from yaw, pitch, roll (degrees) and a position (millimetres): rotation
// Rz(roll) Rx(pitch) Ry(yaw) on column vectors, translation in metres in column 3.
QMatrix4x4 cameraPoseMatrix(QVector3D angles, const QVector3D& position);

// One fisheye camera of the rig, with the values derived from it once. A plain value.
class CameraParameters
{
public:
    CameraParameters() = default;
    CameraParameters(QVector3D angles, QPointF centre, QVector3D position, float halfFov, float flowFov,
                     float maxLensFov, QPointF focal, QVector4D distortion, float circleDiameter, float imageWidth);

    // The 64-byte record the kernels read.
    static LensDescriptor lensDescriptor(const CameraParameters& camera);

    QVector3D angles;
    QPointF centre;
    QVector3D position;
    float halfFov = 0.0f;
    float flowFov = 0.0f;
    float maxLensFov = 0.0f;
    QPointF focal;
    QVector4D distortion;
    float circleDiameter = 0.0f;
    float imageWidth = 0.0f;
    QVector3D cameraCentre;
    QMatrix4x4 inversePose;
    QMatrix4x4 pose;
    float meanFocal = 0.0f;
    float circleOffsetX = 0.0f;
    float circleOffsetY = 0.0f;
    float circleScaleX = 0.0f;
    float circleScaleY = 0.0f;
};
