#pragma once

#include <QJsonObject>
#include <QObject>
#include <QString>

// Builds a camera's features document from its type and control-protocol version, and turns
// a frame's sensor timing into a supported exposure time. Stateless; callable from any thread.
class CameraFeaturesLoader : public QObject
{
    Q_OBJECT
public:
    explicit CameraFeaturesLoader(QObject* parent = nullptr);

    static QJsonObject loadFeatures(int cameraType, int protocolVersion);
    static int nearestSupportedExposure(int cameraType, int value);
    static int exposureFromSensorTiming(uint a, uint b, int cameraType);
    static QString formatSerial(int cameraType, uint serialNumber);
};
