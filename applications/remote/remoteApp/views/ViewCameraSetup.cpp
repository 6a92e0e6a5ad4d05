/*
 * Turns a camera-geometry record into renderer settings, eye projections and a texture rectangle.
 * configure() hands the record to lensConfiguration(), which picks a lens model and aperture and,
 * for a texture lens, a radius table, sampled by polynomialTable() when the record has a focal
 * length. The projections and the source rectangle are independent of that path, and nothing is
 * kept between calls.
 */
#include "ViewCameraSetup.h"

#include "CameraRenderer.h"
#include "LensMappingTable.h"
#include "ViewsLogging.h"

#include <QDebug>
#include <cmath>

namespace ViewCameraSetup {

QVector<float> polynomialTable(const CameraGeometry& g, double limitDegrees)
{
    QVector<float> table;
    // A running sum, as the lens tables have always been sampled: 0 to 95 degrees gives 951 rows.
    for (double degrees = 0; degrees < limitDegrees; degrees += 0.1) {
        const double theta = degrees * 0.017453292519944444;
        const double t2 = theta * theta;
        // Odd polynomial in the angle, over half the image width: with fx 600, width 2048, no k
        // terms and theta 1, r is 600 / 1024 = 0.586.
        const double r = g.fx * theta *
                         (1 + g.k1 * t2 + g.k2 * t2 * t2 + g.k3 * t2 * t2 * t2 + g.k4 * t2 * t2 * t2 * t2) /
                         (g.imageWidth * 0.5);
        table.append(float(r));
    }
    return table;
}

LensConfiguration lensConfiguration(const CameraGeometry& g)
{
    LensConfiguration c;
    if (g.lensModel == 2) {
        c.aperture = FullTurn;
        c.lensModel = QStringLiteral("spherical");
    } else if (g.lensModel != 0) {
        c.lensModel = QStringLiteral("equisolid");
    } else if (g.lensVariant == 0) {
        // With fx 0 the polynomial would give a table of zeros, so the normalised table stands in.
        c.mappingTable = g.fx == 0 ? LensMappingTable::normalised() : polynomialTable(g, 95);
        c.lensModel = QStringLiteral("texture");
        c.aperture = FisheyeAperture;
    } else if (g.k1 != 0) {
        // Without a positive field of view the table would be empty and the aperture 0 or not a
        // number, and the shader would divide by it: such a record keeps the plain fisheye.
        if (!(g.fieldOfView > 0) || !std::isfinite(g.fieldOfView)) {
            qCWarning(lcViews) << "Camera" << g.sourceId << "has no usable field of view (" << g.fieldOfView
                               << "); drawing it as equisolid";
        } else {
            // The table runs from the axis to the rim, hence half the field; an infinite field
            // would keep its loop from ending.
            c.mappingTable = polynomialTable(g, g.fieldOfView / 2.0);
            c.lensModel = QStringLiteral("texture");
            c.aperture = g.fieldOfView / 180.0 * HalfTurn;
        }
    }
    return c;
}

void configure(CameraRenderer& renderer, const CameraGeometry& geometry, int textureLayout)
{
    const LensConfiguration c = lensConfiguration(geometry);
    if (!c.mappingTable.isEmpty()) {
        renderer.setMappingTable(c.mappingTable);
    } else {
        renderer.setLensModel(c.lensModel);
    }
    renderer.setAperture(c.aperture);
    renderer.setOpacity(1.0);
    renderer.setEnabled(true);
    renderer.setPixelLayout(textureLayout);
}

namespace {

QMatrix4x4 frustum(float left, float right, float h)
{
    QMatrix4x4 m;
    m.frustum(left, right, -h, h, 0.1f, 200.0f);
    return m;
}

float halfHeight()
{
    // 0.1 repeats frustum()'s near distance, so change both together; h is about 0.130.
    return float(std::tan(0.915) * 0.1);
}

} // namespace

QMatrix4x4 leftProjection(double eyeOffset)
{
    const float h = halfHeight();
    const auto o = float(eyeOffset);
    // The eyes mirror each other: offset 0.01 gives about -0.14 to 0.12 here and -0.12 to 0.14 on
    // the right.
    return frustum(-h - o, h - o, h);
}

QMatrix4x4 rightProjection(double eyeOffset)
{
    const float h = halfHeight();
    const auto o = float(eyeOffset);
    return frustum(o - h, o + h, h);
}

QRectF sourceRect(const CameraGeometry& g, const SourceTexture& texture)
{
    const double tw = texture.size.width();
    const double th = texture.size.height();
    // A width above 1 means pixels; 1 or less is a fraction of the source size, shifted by the
    // centre point's distance from the image middle.
    if (g.rectWidth > 1) {
        return QRectF(g.rectX / tw, g.rectY / th, g.rectWidth / tw, g.rectHeight / th);
    }
    const double iw = texture.sourceSize.width();
    const double ih = texture.sourceSize.height();
    const double w = iw * g.rectWidth / tw;
    const double h = ih * g.rectHeight / th;
    const double x = (double(g.cx) / g.imageWidth - 0.5) * w + iw * g.rectX / tw;
    const double y = (double(g.cy) / g.imageHeight - 0.5) * h + ih * g.rectY / th;
    return QRectF(x, y, w, h);
}

} // namespace ViewCameraSetup
