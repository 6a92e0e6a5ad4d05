/*
 * Builds one SoftwareVersion per version key of a manifest object and answers lookups by walking
 * them from the back. The key and path lookups both go through firmwareFor, so for the same camera
 * they speak of the same build.
 */
#include "SoftwareVariantConfiguration.h"

#include "ApplicationVersion.h"
#include "CompatibleFirmware.h"
#include "SoftwareVersion.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QJsonValue>

SoftwareVariantConfiguration::SoftwareVariantConfiguration(const QString& variantName, const QJsonObject& object)
    : name(variantName)
{
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        // This key sits among the versions but is not one; without the skip it would be parsed as
        // a version.
        if (it.key() == QLatin1String("latestRemoteVersion"))
            continue;
        const QJsonValue version = it.value();
        versions.append(new SoftwareVersion(it.key(), version.isObject() ? version.toObject() : QJsonObject()));
    }
}

SoftwareVariantConfiguration::~SoftwareVariantConfiguration()
{
    qDeleteAll(versions);
}

CompatibleFirmware* SoftwareVariantConfiguration::firmwareFor(const CaptureDevice* camera) const
{
    if (!camera)
        return nullptr;
    const ApplicationVersion running = ApplicationVersion::parse(QCoreApplication::applicationVersion());
    // QJsonObject iterates in ascending key order, so the walk from the back meets the greatest
    // key first. A version with matching numbers but no build for the camera does not end the
    // search.
    for (int i = versions.size() - 1; i >= 0; --i) {
        if (!versions[i]->version.sameNumbers(running))
            continue;
        if (CompatibleFirmware* build = versions[i]->newestFirmwareFor(camera))
            return build;
    }
    return nullptr;
}

QString SoftwareVariantConfiguration::firmwareKeyFor(const CaptureDevice* camera) const
{
    const CompatibleFirmware* build = firmwareFor(camera);
    return build ? build->key : QString();
}

QString SoftwareVariantConfiguration::imagePathFor(const CaptureDevice* camera) const
{
    const CompatibleFirmware* build = firmwareFor(camera);
    if (!build)
        return QString();
    const QString image = build->imageFor(camera);
    return image.isEmpty() ? QString() : build->firmwareFilePath + QLatin1Char('/') + image;
}
