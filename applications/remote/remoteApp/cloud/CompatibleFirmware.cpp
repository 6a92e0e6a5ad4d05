/*
 * Turns one build's JSON object into a record and picks the image for a camera from it. The
 * constructor tolerates missing or wrongly typed fields, which read as empty. imageFor first asks
 * imageKindFor for the kind and then looks that kind up, so a kind the manifest lacks gives an
 * empty path.
 */
#include "CompatibleFirmware.h"

#include "CaptureDevice.h"

#include <QJsonObject>
#include <QJsonValue>

namespace {

QString textOf(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isString() ? value.toString() : QString();
}

QJsonObject objectOf(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    return value.isObject() ? value.toObject() : QJsonObject();
}

// 64 hexadecimal digits, else empty.
QByteArray digestOf(const QJsonValue& value)
{
    if (!value.isString())
        return QByteArray();
    // Characters outside Latin-1 become '?', which the digit check below refuses.
    const QByteArray text = value.toString().toLatin1();
    if (text.size() != 64)
        return QByteArray();
    // fromHex skips characters that are no hex digits, so without this check a damaged text would
    // give a shorter digest instead of none.
    for (const char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')))
            return QByteArray();
    return QByteArray::fromHex(text);
}

} // namespace

CompatibleFirmware::CompatibleFirmware(const QString& firmwareKey, const QJsonObject& object)
    : key(firmwareKey)
    , requiredBootloaderVersion(textOf(object, "requiredBootloaderVersion"))
    , firmwareFilePath(textOf(object, "firmware_file_path"))
    , releaseInfo(textOf(object, "releaseInfo"))
{
    const QJsonObject images = objectOf(object, "imageFiles");
    for (auto it = images.constBegin(); it != images.constEnd(); ++it) {
        // A null entry leaves the kind out altogether; an entry of another wrong type keeps the
        // kind with an empty path.
        if (!it.value().isNull())
            imageFiles.insert(it.key(), it.value().isString() ? it.value().toString() : QString());
    }
    const QJsonObject digests = objectOf(object, "imageSha256");
    for (auto it = digests.constBegin(); it != digests.constEnd(); ++it) {
        const QByteArray digest = digestOf(it.value());
        // A digest that is given but unreadable still guards the image: nothing can match it.
        imageSha256.insert(it.key(), digest.isEmpty() ? QByteArray(1, '\0') : digest);
    }
}

QString CompatibleFirmware::imageKindFor(const CaptureDevice* camera) const
{
    if (!camera)
        return QString();
    const bool oldBootloader = camera->bootloader() < requiredBootloaderVersion;
    // Comes first, so a legacy camera gets the normal full image even when it also reports an
    // encrypted one or has a recent bootloader.
    if (camera->legacyImage())
        return QStringLiteral("normal_full");
    if (camera->encryptedImage())
        return oldBootloader ? QStringLiteral("encrypted_full") : QStringLiteral("encrypted_core");
    return oldBootloader ? QStringLiteral("normal_full") : QStringLiteral("normal_core");
}

QString CompatibleFirmware::imageFor(const CaptureDevice* camera) const
{
    if (!camera)
        return QString();
    return imageFiles.value(imageKindFor(camera));
}
