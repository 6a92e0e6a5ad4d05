/*
 * Builds pictures and lenses for the test sensors and hands them to one shared PatternProvider,
 * patterns. Each publishing method that goes ahead replaces the whole earlier set, so the last one
 * before a frame decides what is shown. The set is stored first and requestUpdate emitted after,
 * because the textures are made later, when upload runs with a GL context current. A size of zero
 * or less returns early and leaves the earlier pictures in place.
 */
#include "SensorFeed.h"

#include <QColor>
#include <QPainter>

namespace {

// The sensors' own colours, one per sensor number.
const QColor kSensorColours[8] = {QColor(0xc0, 0x30, 0x30), QColor(0x30, 0xc0, 0x30), QColor(0x30, 0x30, 0xc0),
                                  QColor(0xc0, 0xc0, 0x30), QColor(0xc0, 0x30, 0xc0), QColor(0x30, 0xc0, 0xc0),
                                  QColor(0xe0, 0x80, 0x20), QColor(0x80, 0x20, 0xe0)};

// The caller must pass a sensor from 0 to 7, as the colour table is read unchecked. At size 100 a
// square is 15 pixels wide and starts at 25 or, mirrored, at 60; the bottom-right quarter stays
// grey.
QImage sensorPicture(int sensor, int size)
{
    QImage image(size, size, QImage::Format_RGBA8888);
    image.fill(QColor(128, 128, 128));
    QPainter painter(&image);
    const double side = (SensorFeed::kSquareEnd - SensorFeed::kSquareStart) * size;
    const auto square = [&](double left, double top, const QColor& colour) {
        painter.fillRect(QRectF(left * size, top * size, side, side), colour);
    };
    square(SensorFeed::kSquareStart, SensorFeed::kSquareStart, Qt::white);
    square(SensorFeed::kSquareStart, 1 - SensorFeed::kSquareEnd, Qt::black);
    square(1 - SensorFeed::kSquareEnd, SensorFeed::kSquareStart, kSensorColours[sensor]);
    return image;
}

QImage coordinatePicture(int sensor, int size)
{
    QImage image(size, size, QImage::Format_RGBA8888);
    const int blue = SensorFeed::coordinateBlue(sensor);
    for (int y = 0; y < size; ++y) {
        uchar* row = image.scanLine(y);
        for (int x = 0; x < size; ++x) {
            // The half adds the pixel's centre: at size 256, x = 128 gives 255 x 128.5 / 256,
            // rounded to 128.
            row[4 * x] = uchar(qRound(255.0 * (x + 0.5) / size));
            row[4 * x + 1] = uchar(qRound(255.0 * (y + 0.5) / size));
            row[4 * x + 2] = uchar(blue);
            row[4 * x + 3] = 255;
        }
    }
    return image;
}

// The picture item shows a lens's 97.5-degree ray at its target radius; this focal length puts that
// ray where the picture already has it, for a target radius of 990.
CameraGeometry unscaledAtStitchingRadius(int size)
{
    CameraGeometry g = ViewFeed::unscaledLens(size);
    // About 581.8, whatever the picture's size, in place of the 0.4 x width that unscaledLens
    // sets.
    g.fx = float(990.0 / (97.5 * 0.017453292));
    return g;
}

} // namespace

SensorFeed::SensorFeed(QObject* parent)
    : QObject(parent)
{
}

void SensorFeed::publish(int size)
{
    publishSensors(size, {0, 1, 2, 3, 4, 5, 6, 7});
}

void SensorFeed::publishSensors(int size, const QVariantList& sensors)
{
    if (size <= 0)
        return;
    QMap<quint8, ViewFeed::PatternProvider::Source> sources;
    for (const QVariant& entry : sensors) {
        const int sensor = entry.toInt();
        // Numbers out of range are skipped, and a repeated one lands on the same key: 1, 1, 9
        // publishes sensor 1 alone.
        if (sensor >= 0 && sensor < 8)
            sources[quint8(sensor)] = {{sensorPicture(sensor, size)}, ViewFeed::unscaledLens(size)};
    }
    patterns.publish(sources);
    // The manager repaints its views on this; their next frame uploads the pictures.
    emit patterns.requestUpdate();
}

QColor SensorFeed::sensorColour(int sensor)
{
    return sensor >= 0 && sensor < 8 ? kSensorColours[sensor] : QColor();
}

void SensorFeed::publishRing(int size)
{
    if (size <= 0)
        return;
    static const float kYaw[4] = {90, 30, -30, -90};
    QMap<quint8, ViewFeed::PatternProvider::Source> sources;
    for (int sensor = 0; sensor < 4; ++sensor) {
        QImage plain(size, size, QImage::Format_RGBA8888);
        plain.fill(kSensorColours[sensor]);
        CameraGeometry g;
        g.sourceId = quint8(sensor);
        g.lensModel = 1;
        g.yaw = kYaw[sensor];
        g.imageWidth = g.imageHeight = size;
        g.cx = g.cy = size / 2.0f;
        g.rectWidth = g.rectHeight = 1;
        sources[quint8(sensor)] = {{plain}, g};
    }
    // The true makes these the active sources; the other methods leave that set empty.
    patterns.publish(sources, 0, true);
    emit patterns.requestUpdate();
}

int SensorFeed::coordinateBlue(int sensor)
{
    // Neighbouring codes lie 30 apart, so a slightly altered blue still tells its sensor; 0
    // belongs to none.
    static const int kBlue[8] = {40, 100, 160, 220, 10, 70, 130, 190};
    return sensor >= 0 && sensor < 8 ? kBlue[sensor] : 0;
}

void SensorFeed::publishCoordinates(int size)
{
    if (size <= 0)
        return;
    QMap<quint8, ViewFeed::PatternProvider::Source> sources;
    for (int sensor = 0; sensor < 8; ++sensor)
        sources[quint8(sensor)] = {{coordinatePicture(sensor, size)}, unscaledAtStitchingRadius(size)};
    patterns.publish(sources);
    emit patterns.requestUpdate();
}

void SensorFeed::publishNone()
{
    // An empty map still counts as pending, so the next upload clears the textures.
    patterns.publish({});
    emit patterns.requestUpdate();
}
