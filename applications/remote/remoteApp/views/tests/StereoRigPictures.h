#pragma once

// The pictures of a synthetic eight-camera fisheye rig: the image circle in grey with one marker
// of the camera's own colour on its optical axis, so that a view facing a camera shows that
// camera's marker at its centre and any other camera's picture shows grey there.
#include <QColor>
#include <QImage>
#include <QPainter>

namespace ViewsTest {

constexpr int RigCameras = 8;

inline QColor rigBackground()
{
    return QColor(96, 96, 96);
}

inline QColor markerOf(int camera)
{
    return QColor::fromHsv(camera * 45, 255, 230);
}

inline QImage fisheyeWithMarker(int camera, int size = 64)
{
    QImage image(size, size, QImage::Format_RGBA8888);
    image.fill(Qt::black);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(rigBackground());
    const QPointF centre(size / 2.0, size / 2.0);
    p.drawEllipse(centre, size / 2.0 - 1, size / 2.0 - 1);
    p.setBrush(markerOf(camera));
    p.drawEllipse(centre, size * 0.1, size * 0.1);
    return image;
}

} // namespace ViewsTest
