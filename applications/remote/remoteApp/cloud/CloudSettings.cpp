/*
 * Reads each value through a fresh QSettings, so a changed setting counts from the next call; the
 * application's organisation and name must be set beforehand, since the default constructor finds
 * the settings by them.
 */
#include "CloudSettings.h"

#include <QSettings>

QString CloudSettings::cdnDomain()
{
    return QSettings().value(QStringLiteral("cloud/cdnDomain")).toString();
}

QByteArray CloudSettings::keyPairId()
{
    return QSettings().value(QStringLiteral("cloud/keyPairId")).toString().toUtf8();
}

QString CloudSettings::distribution(const QString& component)
{
    return QSettings().value(QStringLiteral("cloud/%1/distribution").arg(component)).toString();
}

QByteArray CloudSettings::signature(const QString& component)
{
    return QSettings().value(QStringLiteral("cloud/%1/signature").arg(component)).toString().toUtf8();
}

QDateTime CloudSettings::defaultExpiry()
{
    return QDateTime::fromString(QStringLiteral("2036-01-01T00:00:00Z"), Qt::ISODate);
}
