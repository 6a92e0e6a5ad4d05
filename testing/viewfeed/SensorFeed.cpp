#include "SensorFeed.h"

#include <QColor>
#include <QPainter>

namespace {

// The sensors' own colours, one per sensor number.
const QColor kSensorColours[8] = {QColor(0xc0, 0x30, 0x30), QColor(0x30, 0xc0, 0x30), QColor(0x30, 0x30, 0xc0),
                                  QColor(0xc0, 0xc0, 0x30), QColor(0xc0, 0x30, 0xc0), QColor(0x30, 0xc0, 0xc0),
                                  QColor(0xe0, 0x80, 0x20), QColor(0x80, 0x20, 0xe0)};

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

} // namespace

SensorFeed::SensorFeed(QObject* parent)
    : QObject(parent)
{
}

void SensorFeed::publish(int size)
{
    if (size <= 0)
        return;
    QMap<quint8, ViewFeed::PatternProvider::Source> sources;
    for (int sensor = 0; sensor < 8; ++sensor)
        sources[quint8(sensor)] = {{sensorPicture(sensor, size)}, ViewFeed::unscaledLens(size)};
    patterns.publish(sources);
    // The manager repaints its views on this; their next frame uploads the pictures.
    emit patterns.requestUpdate();
}

void SensorFeed::publishNone()
{
    patterns.publish({});
    emit patterns.requestUpdate();
}
