/*
 * Writes an item's part of its window as a PNG: it checks the arguments, grabs the whole window
 * and crops the grab to the item's rectangle. Each failure logs a warning and returns an empty
 * path.
 */
#include "Screenshots.h"

#include <QDir>
#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtMath>

Screenshots::Screenshots(const QString& folder, QObject* parent)
    : QObject(parent)
    , folder(folder)
{
}

QString Screenshots::save(QQuickItem* item, const QString& name)
{
    if (!item || !item->window()) {
        qWarning("Screenshots.save: %s has no window", qPrintable(name));
        return QString();
    }
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\'))) {
        qWarning("Screenshots.save: \"%s\" is not a plain file name", qPrintable(name));
        return QString();
    }
    // A frame rendered now, so that the picture shows the state the test has just set.
    const QImage frame = item->window()->grabWindow();
    const qreal ratio = frame.devicePixelRatio();
    const QRectF scene = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
    // The grab is in device pixels, the item in logical ones: at ratio 2, x 10.5 and width 20
    // become 21 and 40. The overhang is clipped because QImage::copy would pad it with blank
    // pixels.
    const QRect pixels(qFloor(scene.x() * ratio), qFloor(scene.y() * ratio), qCeil(scene.width() * ratio),
                       qCeil(scene.height() * ratio));
    const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
    if (!QDir().mkpath(folder) || !frame.copy(pixels.intersected(frame.rect())).save(path, "PNG")) {
        qWarning("Screenshots.save: cannot write %s", qPrintable(path));
        return QString();
    }
    return path;
}
