/*
 * Derives a report's identity from its log's file name and builds its cache folder and cloud path
 * from that. readNameFields must run first, since both are made of the fields it sets.
 */
#include "FirmwareReport.h"

#include <QRegularExpression>

bool FirmwareReport::isCameraLogName(const QString& name)
{
    return name.endsWith(QLatin1String(".enc"));
}

void FirmwareReport::readNameFields()
{
    static const QRegularExpression serialPattern(QStringLiteral("PC[0-9]{8}"));
    static const QRegularExpression timePattern(QStringLiteral("[0-9]{8}-[0-9]{6}"));
    const QRegularExpressionMatch s = serialPattern.match(logName);
    // A name without a match clears the field, so no value from an earlier name survives.
    serial = s.hasMatch() ? s.captured(0) : QString();
    const QRegularExpressionMatch t = timePattern.match(logName);
    time = t.hasMatch() ? QDateTime::fromString(t.captured(0), QStringLiteral("yyyyMMdd-HHmmss")) : QDateTime();
}

QString FirmwareReport::timeText() const
{
    return time.isValid() ? time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) : QString();
}

QString FirmwareReport::folderName() const
{
    // Colons are not allowed in Windows file names, so 14:25:30 becomes 142530 here, while
    // cloudPath keeps them.
    return serial + QLatin1Char('_') + timeText().remove(QLatin1Char(':'));
}

QString FirmwareReport::cloudPath(const QString& fileName) const
{
    return serial + QLatin1Char('/') + timeText() + QLatin1Char('/') + fileName;
}
