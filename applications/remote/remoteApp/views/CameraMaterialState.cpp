/*
 * Turns a camera's lens calibration and view settings into the numbers its shader reads.
 * lensRadius gives pixel radii at two angles, and cameraUniformValues divides them by the image
 * width and spreads them over the source rectangle. A ratio of radii becomes the scale folded into
 * the roll matrix, and a scale that is not finite hides the picture.
 */
#include "CameraMaterialState.h"

#include <cmath>

float lensRadius(float angle, float f, float k1, float k2, float k3, float k4)
{
    const float theta = angle * 0.017453292f;
    const double t = theta;
    const double r = t * (1.0 + k1 * std::pow(t, 2) + k2 * std::pow(t, 4) + k3 * std::pow(t, 6) + k4 * std::pow(t, 8));
    return static_cast<float>(r) * f;
}

CameraUniformValues cameraUniformValues(const CameraMaterialState& state)
{
    const CameraGeometry& g = state.geometry;
    const QRectF& s = state.sourceRect;
    CameraUniformValues values;

    const double width = g.imageWidth;
    const double r97 = lensRadius(97.5f, g.fx, g.k1, g.k2, g.k3, g.k4) / width * s.width();
    const double rFov = lensRadius(g.fieldOfView * 0.5f, g.fx, g.k1, g.k2, g.k3, g.k4) / width * s.width();

    const float a = g.roll * 0.017453292f;
    const auto c = static_cast<float>(std::cos(static_cast<double>(a)));
    const auto sn = static_cast<float>(std::sin(static_cast<double>(a)));
    // With a target radius the source width cancels, leaving the lens radius at 97.5 degrees over
    // the target. Otherwise a field of view of 195 gives 1, half of it being 97.5.
    const double scale = state.targetRadius > 0 ? r97 / (s.width() * state.targetRadius / width) : rFov / r97;
    const auto sc = static_cast<float>(scale);
    values.cameraMatrix = QMatrix4x4(c * sc, -sn * sc, 0, 0, sn * sc, c * sc, 0, 0, 0, 0, sc, 0, 0, 0, 0, sc);

    // A record without a reference width (none delivered yet) or without a lens gives no scale;
    // such a source is not drawn rather than drawn through a division by zero.
    values.showTexture = state.showTexture && g.imageWidth > 0 && std::isfinite(scale);

    values.centerPoint = QPointF(state.itemSize.width() * 0.5, state.itemSize.height() * 0.5);
    // An empty item falls back to 0.5, the middle of the source rectangle.
    const double fx = state.itemSize.width() > 0 ? values.centerPoint.x() / state.itemSize.width() : 0.5;
    const double fy = state.itemSize.height() > 0 ? values.centerPoint.y() / state.itemSize.height() : 0.5;
    values.normalizedCenterPoint = QPointF(s.x() + s.width() * fx, s.y() + s.height() * fy);
    values.radius = static_cast<float>(r97);
    values.rectilinearize = state.rectilinearize;
    values.zoom = state.zoom;
    values.correctionRadius = static_cast<float>(s.width() * 0.309);
    return values;
}
