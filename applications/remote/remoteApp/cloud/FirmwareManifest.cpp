#include "FirmwareManifest.h"

#include "CloudLogging.h"
#include "SoftwareVariantConfiguration.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <optional>

namespace {

// The manifest's publication time in milliseconds: the number truncated to 64 bits; nothing when no 64-bit
// count holds it, since converting such a double is undefined.
std::optional<qint64> millisecondsOf(const QJsonValue& timestamp)
{
    const double value = timestamp.toDouble();
    // -2^63 and 2^63 are exact as doubles; qint64's maximum is not, and rounds up to 2^63.
    constexpr double kLimit = 9223372036854775808.0;
    if (!(value >= -kLimit && value < kLimit))
        return std::nullopt;
    return qint64(value);
}

} // namespace

bool FirmwareManifest::merge(const QByteArray& data, QDateTime& timestamp, QMap<QString, QString>& deviceVariants,
                             QMap<QString, SoftwareVariantConfiguration*>& softwareVariants)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(data, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        qCDebug(lcCloud).noquote() << QStringLiteral("%1: %2").arg(int(parseError.error)).arg(parseError.errorString());
        return false;
    }
    bool replaced = false;
    const QJsonObject root = document.object();
    const QJsonValue time = root.value(QStringLiteral("timestamp"));
    if (const std::optional<qint64> milliseconds = millisecondsOf(time))
        timestamp = QDateTime::fromSecsSinceEpoch(*milliseconds / 1000, Qt::UTC);
    else // the time read before stays; the rest of the document is read all the same
        qCDebug(lcCloud).noquote() << "Manifest timestamp out of range:" << QString::number(time.toDouble(), 'g', 17);
    const QJsonValue devices = root.value(QStringLiteral("deviceVariantConfigurations"));
    const QJsonObject deviceObject = devices.isObject() ? devices.toObject() : QJsonObject();
    for (auto it = deviceObject.constBegin(); it != deviceObject.constEnd(); ++it)
        deviceVariants.insert(it.key(), it.value().isString() ? it.value().toString() : QString());
    const QJsonValue software = root.value(QStringLiteral("softwareVariantConfigurations"));
    const QJsonObject softwareObject = software.isObject() ? software.toObject() : QJsonObject();
    for (auto it = softwareObject.constBegin(); it != softwareObject.constEnd(); ++it) {
        const QJsonValue variant = it.value();
        auto* record =
            new SoftwareVariantConfiguration(it.key(), variant.isObject() ? variant.toObject() : QJsonObject());
        if (SoftwareVariantConfiguration* previous = softwareVariants.value(it.key())) {
            replaced = true;
            delete previous;
        }
        softwareVariants.insert(it.key(), record);
    }
    return replaced;
}
