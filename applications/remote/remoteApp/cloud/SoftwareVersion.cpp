/*
 * Parses one version's manifest entry into builds kept in key order, then picks among them by
 * comparing keys. Parts of the wrong JSON type count as empty, so a malformed entry gives a
 * version without builds rather than a failure.
 */
#include "SoftwareVersion.h"

#include "CaptureDevice.h"
#include "CompatibleFirmware.h"

#include <QJsonObject>
#include <QJsonValue>

SoftwareVersion::SoftwareVersion(const QString& versionKey, const QJsonObject& object)
    : version(ApplicationVersion::parse(versionKey))
{
    const QJsonValue change = object.value(QStringLiteral("change_info"));
    changeInformation = change.isString() ? change.toString() : QString();
    const QJsonValue firmwares = object.value(QStringLiteral("compatibleFirmwares"));
    const QJsonObject builds = firmwares.isObject() ? firmwares.toObject() : QJsonObject();
    // QJsonObject iterates its keys in ascending order.
    for (auto it = builds.constBegin(); it != builds.constEnd(); ++it) {
        const QJsonValue build = it.value();
        compatibleFirmwares.append(
            new CompatibleFirmware(it.key(), build.isObject() ? build.toObject() : QJsonObject()));
    }
}

SoftwareVersion::~SoftwareVersion()
{
    qDeleteAll(compatibleFirmwares);
}

CompatibleFirmware* SoftwareVersion::newestFirmwareFor(const CaptureDevice* camera) const
{
    if (!camera)
        return nullptr;
    // From the greatest key down, so the first hit is the newest. A build without an image for
    // this camera is passed over for an older one, as long as that still sorts after the camera's
    // firmware.
    for (int i = compatibleFirmwares.size() - 1; i >= 0; --i) {
        CompatibleFirmware* build = compatibleFirmwares[i];
        if (camera->firmware() < build->key && !build->imageFor(camera).isEmpty())
            return build;
    }
    return nullptr;
}

CompatibleFirmware* SoftwareVersion::lastFirmware() const
{
    return compatibleFirmwares.isEmpty() ? nullptr : compatibleFirmwares.last();
}
