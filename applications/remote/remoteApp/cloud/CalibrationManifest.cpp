/*
 * Reads calibration manifests and package file names into plain records. read() makes a single
 * streaming pass over the XML and keeps the surrounding Apps, ID and Calibration context in local
 * variables. Each Url text goes through parseFileName() for its numbers and isPackageName() for
 * the strict check, and each closed Calibration element is merged into the best record so far.
 * Nothing is kept between calls but the compiled expressions, so the result depends on the
 * arguments alone.
 */
#include "CalibrationManifest.h"

#include "ApplicationVersion.h"
#include "CloudLogging.h"
#include "PlainFileName.h"
#include "RemoteFileName.h"

#include <QDebug>
#include <QRegularExpression>
#include <QXmlStreamReader>

namespace {

// An 8-digit capture read as a hexadecimal number that fits 32 signed bits, else 0.
uint hexNumber(const QString& digits)
{
    bool ok = false;
    // The digits count as base 16 even where the pattern admits only 0 to 9: "00000010" gives 16.
    // "80000000" does not fit an int, so ok is false and the caller gets 0.
    const int value = digits.toInt(&ok, 16);
    return ok && value >= 0 ? uint(value) : 0;
}

// "minVersion" compares by its numbers only.
bool atMost(const ApplicationVersion& minimum, const ApplicationVersion& running)
{
    if (minimum.major != running.major)
        return minimum.major < running.major;
    if (minimum.minor != running.minor)
        return minimum.minor < running.minor;
    // Equal versions pass: a minimum of 1.2.3 admits a running 1.2.3 but not 1.2.2.
    return minimum.increment <= running.increment;
}

bool isUnset(const ApplicationVersion& version)
{
    // A version that kept its text counts as set even when its numbers are all 0.
    return version.versionText.isEmpty() && version.major == 0 && version.minor == 0 && version.increment == 0;
}

} // namespace

CalibrationManifest::NameParts CalibrationManifest::parseFileName(const QString& name)
{
    NameParts parts;
    // The greedy ".*" makes each capture the last fitting part of the text.
    // "dev_calib_v00000007_PC00000012_0000abcd.zip" gives format version 7, device "PC00000012"
    // and stamp 0xabcd, which is 43981.
    static const QRegularExpression version(QStringLiteral(".*_v([0-9]{8})_"));
    static const QRegularExpression device(QStringLiteral(".*_(PC[0-9]{8})_"));
    static const QRegularExpression stamp(QStringLiteral(".*_([0-9a-f]{8}).zip"));
    int from = 0;
    QRegularExpressionMatch match = version.match(name, from);
    if (match.hasMatch()) {
        parts.formatVersion = hexNumber(match.captured(1));
        // The next search resumes at the start of this match, not at its end, because the
        // underscore that closes the version is also the one that opens the serial.
        from = match.capturedStart(0);
    }
    match = device.match(name, from);
    if (match.hasMatch()) {
        parts.deviceId = match.captured(1);
        from = match.capturedStart(0);
    }
    match = stamp.match(name, from);
    if (match.hasMatch())
        parts.stamp = hexNumber(match.captured(1));
    return parts;
}

bool CalibrationManifest::isPackageName(const QString& name)
{
    // The parts in the order they are searched for. The underscore in front of "v" may be the one of
    // "dev_calib_" ("dev_calib_v00000007_..."), the one in front of the stamp the one behind the serial;
    // the calibration store reads every such name.
    static const QRegularExpression form(
        QStringLiteral("\\Adev_calib_(?:.*_)?v[0-9]{8}_PC[0-9]{8}_(?:.*_)?[0-9a-f]{8}\\.zip\\z"));
    // \A and \z bind the pattern to the whole string; $ in place of \z would also accept a name
    // with a trailing newline.
    return PlainFileName::isPlain(name) && form.match(name).hasMatch();
}

std::pair<CalibrationFileInfo, bool> CalibrationManifest::read(const QByteArray& data, uint maxVersion,
                                                               const ApplicationVersion& running)
{
    CalibrationFileInfo result;
    CalibrationFileInfo candidate;
    QString element;
    ApplicationVersion minimum;
    QString idText;
    bool inside = false;

    QXmlStreamReader reader(data);
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            element = reader.name().toString();
            // When the running version is below the minimum, inside stays false: the Url and
            // RelNote texts are skipped, and the candidate reaches its end tag empty, where
            // merging it changes nothing.
            if (element == QLatin1String("Calibration") && !inside && atMost(minimum, running)) {
                inside = true;
            } else if (element == QLatin1String("Apps") && isUnset(minimum) &&
                       reader.attributes().hasAttribute(QStringLiteral("minVersion"))) {
                // Only an unset minimum is filled, so an Apps element nested in one that already
                // set a minimum does not replace it.
                minimum = ApplicationVersion::parse(reader.attributes().value(QStringLiteral("minVersion")).toString());
            }
            break;
        case QXmlStreamReader::EndElement: {
            // Text that follows a closing tag must not be credited to the element just closed.
            element.clear();
            const QStringRef name = reader.name();
            if (name == QLatin1String("Calibration")) {
                // Format version decides before stamp: with version 7, stamp 100 kept, a candidate
                // of version 7, stamp 200 replaces it, while version 6, stamp 900 does not. A
                // candidate that is not newer can only lend its notes to a record that has none.
                if (result.isEmpty() || result.isOlderThan(candidate))
                    result = candidate;
                else if (result.releaseNotes.isEmpty() && !candidate.releaseNotes.isEmpty())
                    result.releaseNotes = candidate.releaseNotes;
                candidate = CalibrationFileInfo();
                inside = false;
            } else if (name == QLatin1String("Apps")) {
                minimum = ApplicationVersion();
            }
            break;
        }
        case QXmlStreamReader::Characters: {
            if (reader.isWhitespace())
                break;
            const QString text = reader.text().toString();
            if (inside && element == QLatin1String("Url")) {
                const NameParts parts = parseFileName(text);
                // The expressions above are searches: only a name of the package form in full is taken.
                const bool packageName = isPackageName(RemoteFileName::lastSegment(text));
                if (!packageName)
                    qCDebug(lcCloud).noquote() << "IXA CalibrationDownloader: ignoring package name" << text;
                // The first accepted Url of a Calibration element wins, since it fills the
                // candidate's package. With maxVersion 7, a package named v00000008 is passed over
                // and a later Url of the same element may still be taken.
                if (packageName && parts.formatVersion <= maxVersion && candidate.stamp == 0 &&
                    candidate.package.isEmpty()) {
                    // The id is the last ID text read outside a Calibration element, not the
                    // serial in the package name, so the manifest has to give the ID before the
                    // Url.
                    candidate.deviceId = idText;
                    candidate.formatVersion = parts.formatVersion;
                    candidate.stamp = parts.stamp;
                    candidate.package = text;
                }
            } else if (inside && element == QLatin1String("RelNote")) {
                // Appended, because the reader can deliver one element's text in several pieces,
                // for instance around a CDATA section.
                candidate.releaseNotes += text;
            } else if (!inside && element == QLatin1String("ID")) {
                idText = text;
            }
            break;
        }
        default:
            break;
        }
    }
    // A syntax error ends the loop through atEnd(); whatever was merged before it is still
    // returned, with the flag set.
    return {result, reader.hasError()};
}
