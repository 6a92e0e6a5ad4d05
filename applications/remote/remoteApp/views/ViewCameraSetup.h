#pragma once

#include "CameraGeometry.h"
#include "SourceTexture.h"

#include <QMatrix4x4>
#include <QRectF>
#include <QString>
#include <QVector>

class CameraRenderer;

// How the 360-degree view configures one camera renderer from a camera-geometry record, its eye
// projections and a camera's source rectangle. Plain functions of their arguments.
namespace ViewCameraSetup {

constexpr double HalfTurn = 3.14159265359;
constexpr double FullTurn = 6.28318530718;
// 190 degrees: the rig's fisheye.
constexpr double FisheyeAperture = 3.316125578789445;

struct LensConfiguration
{
    double aperture = HalfTurn;
    QString lensModel = QStringLiteral("equisolid");
    // Non-empty: the renderer uses the model "texture" with this table.
    QVector<float> mappingTable;
};

LensConfiguration lensConfiguration(const CameraGeometry& geometry);
// Image radius per 0.1-degree step, as a fraction of half the sensor width, from 0 while the running
// angle is below the limit.
QVector<float> polynomialTable(const CameraGeometry& geometry, double limitDegrees);
// Configures a new renderer for the record and the provider's texture layout.
void configure(CameraRenderer& renderer, const CameraGeometry& geometry, int textureLayout);

// The two eyes' projections for a horizontal frustum offset.
QMatrix4x4 leftProjection(double eyeOffset);
QMatrix4x4 rightProjection(double eyeOffset);

// The part of the texture that holds the camera's picture, in texture coordinates.
QRectF sourceRect(const CameraGeometry& geometry, const SourceTexture& texture);

} // namespace ViewCameraSetup
