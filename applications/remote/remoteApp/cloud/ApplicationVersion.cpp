/*
 * Turns dotted version text into numbers and orders two such results. parse() never reports
 * failure: readPart() logs a piece that readNumber() refuses and leaves the field at its initial
 * 0, so even damaged text gives a value that can be compared.
 */
#include "ApplicationVersion.h"

#include "CloudLogging.h"

#include <QDebug>
#include <QStringList>

namespace {

bool readNumber(const QString& text, quint32& value)
{
    if (text.isEmpty())
        return false;
    // toUInt() alone would also accept a leading plus sign or surrounding spaces. After this check
    // it can only fail on a number above 4294967295.
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    bool ok = false;
    const uint number = text.toUInt(&ok);
    if (!ok)
        return false;
    value = number;
    return true;
}

void readPart(const char* name, const QString& text, quint32& value)
{
    if (!readNumber(text, value))
        qCDebug(lcCloud).noquote() << QStringLiteral("Invalid version string: %1 = %2").arg(QLatin1String(name), text);
}

} // namespace

ApplicationVersion ApplicationVersion::parse(const QString& text)
{
    ApplicationVersion version;
    version.versionText = text;
    const QStringList parts = text.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    // Too few parts leave every number at 0, so "2.5" does not read as 2.5.0. Parts after the
    // third are ignored.
    if (parts.size() < 3)
        return version;
    readPart("major", parts[0], version.major);
    readPart("minor", parts[1], version.minor);
    // "12_beta_2" gives increment 12 and suffix "beta"; further pieces are dropped.
    const QStringList pieces = parts[2].split(QLatin1Char('_'), Qt::SkipEmptyParts);
    // A third part of "" or "_" has no increment to read: 0, without a suffix.
    if (pieces.isEmpty())
        return version;
    readPart("increment", pieces[0], version.increment);
    if (pieces.size() > 1)
        version.suffix = pieces[1];
    return version;
}

bool ApplicationVersion::sameNumbers(const ApplicationVersion& other) const
{
    return major == other.major && minor == other.minor && increment == other.increment;
}

bool ApplicationVersion::isNewerThan(const ApplicationVersion& other) const
{
    if (major != other.major)
        return major > other.major;
    if (minor != other.minor)
        return minor > other.minor;
    if (increment != other.increment)
        return increment > other.increment;
    // Suffixes compare as text by character code, so "rc10" counts as older than "rc9".
    return other.suffix < suffix;
}
