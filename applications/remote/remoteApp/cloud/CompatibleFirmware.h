#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

class CaptureDevice;
class QJsonObject;

// One firmware build of the firmware manifest that an application version may install: where its image
// files and release-notes page lie in the firmware distribution and which image suits which camera.
// Owned by its SoftwareVersion; read and written on the GUI thread only.
class CompatibleFirmware
{
public:
    CompatibleFirmware(const QString& key, const QJsonObject& object);

    QString key;
    QString requiredBootloaderVersion;
    QString firmwareFilePath;
    QString releaseInfo;
    QString releaseNotes;
    QMap<QString, QString> imageFiles;
    QString localImagePath;
    // Image kind -> expected SHA-256 of that image (32 bytes), for the kinds the manifest gives one.
    QMap<QString, QByteArray> imageSha256;

    // The kind of image the camera needs from a build: a full image for legacy cameras and for cameras
    // whose bootloader is older than the build needs, a core image otherwise.
    QString imageKindFor(const CaptureDevice* camera) const;
    QString imageFor(const CaptureDevice* camera) const;
    QString imageFile(const QString& kind) const { return imageFiles.value(kind); }
    // Folder + "/" + release info.
    QString changelogPath() const { return firmwareFilePath + QLatin1Char('/') + releaseInfo; }
};
