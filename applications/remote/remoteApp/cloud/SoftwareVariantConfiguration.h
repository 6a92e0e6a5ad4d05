#pragma once

#include <QList>
#include <QString>

class CaptureDevice;
class CompatibleFirmware;
class QJsonObject;
class SoftwareVersion;

// One software variant of the firmware manifest: its application versions in ascending key order. Owns
// them. GUI thread only.
class SoftwareVariantConfiguration
{
public:
    SoftwareVariantConfiguration(const QString& variantName, const QJsonObject& object);
    ~SoftwareVariantConfiguration();
    SoftwareVariantConfiguration(const SoftwareVariantConfiguration&) = delete;
    SoftwareVariantConfiguration& operator=(const SoftwareVariantConfiguration&) = delete;

    QString name;
    QList<SoftwareVersion*> versions;

    // The newest build for the camera among the versions whose numbers are the running application's.
    CompatibleFirmware* firmwareFor(const CaptureDevice* camera) const;
    QString firmwareKeyFor(const CaptureDevice* camera) const;
    // Folder + "/" + image file name of that build; empty when none.
    QString imagePathFor(const CaptureDevice* camera) const;
};
