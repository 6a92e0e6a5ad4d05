#pragma once

#include "ApplicationVersion.h"

#include <QString>
#include <QVector>

class CaptureDevice;
class CompatibleFirmware;
class QJsonObject;

// One application version of a software variant in the firmware manifest, with the firmware builds it may
// install, ascending by key. Owns its builds. GUI thread only.
class SoftwareVersion
{
public:
    SoftwareVersion(const QString& versionKey, const QJsonObject& object);
    ~SoftwareVersion();
    SoftwareVersion(const SoftwareVersion&) = delete;
    SoftwareVersion& operator=(const SoftwareVersion&) = delete;

    ApplicationVersion version;
    QString changeInformation;
    QVector<CompatibleFirmware*> compatibleFirmwares;

    // The newest build whose key sorts after the camera's firmware and that has an image for it.
    CompatibleFirmware* newestFirmwareFor(const CaptureDevice* camera) const;
    // The build with the greatest key; null for a version without builds.
    CompatibleFirmware* lastFirmware() const;
};
