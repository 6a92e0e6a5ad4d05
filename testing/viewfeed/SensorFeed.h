#pragma once

#include "PatternProvider.h"

#include <QColor>
#include <QObject>
#include <QVariantList>

// The eight sensors' pictures for the QML tests, as the QML type SensorFeed of the module
// IxaTesting: a frame provider (the views' PatternProvider) with generated pictures that tell the
// sensors and their orientation apart. The host hands provider to the real view manager; the
// manager uploads the pictures on the render thread before it draws. GUI thread.
class SensorFeed : public QObject
{
    Q_OBJECT
    Q_PROPERTY(SorvantaProvider* provider READ provider CONSTANT)

public:
    explicit SensorFeed(QObject* parent = nullptr);

    SorvantaProvider* provider() { return &patterns; }

    // Every sensor's picture, size pixels square: grey (128, in the middle-zebra band) with a
    // white square in the top-left quarter, a black one in the bottom-left quarter and a square of
    // the sensor's own colour in the top-right quarter, so that a turned picture shows as turned.
    Q_INVOKABLE void publish(int size);
    // Every sensor's picture, size pixels square, telling where it was sampled: red and green are
    // the texture coordinate across and down (255 x (pixel centre / size)), blue is the sensor's
    // code (coordinateBlue), alpha 255. Its lens makes a picture item with the stitching target
    // radius (990) draw the picture unscaled, so that what the item shows is the picture itself.
    Q_INVOKABLE void publishCoordinates(int size);
    // The blue of sensor's coordinate picture: 40, 100, 160, 220 for the ring, 10, 70, 130, 190
    // for the others.
    Q_INVOKABLE static int coordinateBlue(int sensor);
    // No picture for any sensor.
    Q_INVOKABLE void publishNone();
    // The pictures of publish for the listed sensors only; the others have none.
    Q_INVOKABLE void publishSensors(int size, const QVariantList& sensors);
    // The four ring sensors (0 to 3) each a plain picture of its own colour behind an equisolid
    // lens, turned the way the camera holds them: Side L at yaw 90, Front L 30, Front R -30, Side R
    // -90 (degrees, positive to the left as the 360 view turns). Only these the 360 view draws.
    Q_INVOKABLE void publishRing(int size);
    // A sensor's own colour.
    Q_INVOKABLE static QColor sensorColour(int sensor);

    // Where the squares lie, as fractions of the picture: from 0.25 to 0.4 of each quarter's edge.
    static constexpr double kSquareStart = 0.25;
    static constexpr double kSquareEnd = 0.4;

private:
    ViewFeed::PatternProvider patterns;
};
