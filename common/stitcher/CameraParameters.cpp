/*
 * Turns one camera's calibration into the values the kernels need. The constructor computes the
 * pose, its inverse and the image circle in units of the image width; lensDescriptor then packs
 * the lens part into a flat record. The derived fields are not refreshed if an input field is
 * changed later, so a change means building a new object.
 */
#include "CameraParameters.h"

#include <cmath>

QMatrix4x4 cameraPoseMatrix(QVector3D angles, const QVector3D& position)
{
    const float perDegree = 0.017453292f;
    const float a0 = angles.x() * perDegree;
    const float a1 = angles.y() * perDegree;
    const float a2 = angles.z() * perDegree;
    const float c0 = std::cos(a0), s0 = std::sin(a0);
    const float c1 = std::cos(a1), s1 = std::sin(a1);
    const float c2 = std::cos(a2), s2 = std::sin(a2);
    // Row-major: QMatrix4x4 takes its sixteen values row by row.
    const QMatrix4x4 rz(c2, s2, 0, 0, -s2, c2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1);
    const QMatrix4x4 rx(1, 0, 0, 0, 0, c1, s1, 0, 0, -s1, c1, 0, 0, 0, 0, 1);
    const QMatrix4x4 ry(c0, 0, -s0, 0, 0, 1, 0, 0, s0, 0, c0, 0, 0, 0, 0, 1);
    QMatrix4x4 m = (rz * rx) * ry;
    // The rotation product has no translation, so replacing column 3 loses nothing; 1500 mm
    // becomes 1.5.
    m.setColumn(3, QVector4D(0.001f * position.x(), 0.001f * position.y(), 0.001f * position.z(), 1.0f));
    return m;
}

CameraParameters::CameraParameters(QVector3D angles, QPointF centre, QVector3D position, float halfFov, float flowFov,
                                   float maxLensFov, QPointF focal, QVector4D distortion, float circleDiameter,
                                   float imageWidth)
    : angles(angles)
    , centre(centre)
    , position(position)
    , halfFov(halfFov)
    , flowFov(flowFov)
    , maxLensFov(maxLensFov)
    , focal(focal)
    , distortion(distortion)
    , circleDiameter(circleDiameter)
    , imageWidth(imageWidth)
{
    meanFocal = static_cast<float>((focal.y() + focal.x()) * 0.5);
    pose = cameraPoseMatrix(angles, position);
    inversePose = pose.inverted();
    // The inverse pose applied to the origin gives the camera's centre; y and z are then negated.
    const QVector4D p = inversePose * QVector4D(0, 0, 0, 1);
    cameraCentre = QVector3D(p.x(), -p.y(), -p.z());
    const float halfDiameter = circleDiameter * 0.5f;
    // The circle's top left corner as a fraction of the width: centre 1500, diameter 2800 and
    // width 3000 give an offset of 100 / 3000 = 0.033 and a scale of 0.933. Both axes divide by
    // the width, which presumes a square image.
    circleOffsetX = static_cast<float>(centre.x() - static_cast<double>(halfDiameter)) / imageWidth;
    circleOffsetY = static_cast<float>(centre.y() - static_cast<double>(halfDiameter)) / imageWidth;
    circleScaleX = circleDiameter / imageWidth;
    circleScaleY = circleDiameter / imageWidth;
}

LensDescriptor CameraParameters::lensDescriptor(const CameraParameters& camera)
{
    // Zeroed first, so a member not assigned below reaches the kernels as 0.
    LensDescriptor lens{};
    lens.circleOffsetX = camera.circleOffsetX;
    lens.circleOffsetY = camera.circleOffsetY;
    lens.circleScaleX = camera.circleScaleX;
    lens.circleScaleY = camera.circleScaleY;
    lens.k0 = camera.distortion.x();
    lens.k1 = camera.distortion.y();
    lens.k2 = camera.distortion.z();
    lens.k3 = camera.distortion.w();
    lens.halfFov = camera.halfFov;
    lens.meanFocal = camera.meanFocal;
    lens.imageWidth = camera.imageWidth;
    lens.flowFov = camera.flowFov;
    lens.maxLensFov = camera.maxLensFov;
    return lens;
}
