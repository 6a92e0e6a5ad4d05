#include "ErrorMessage.h"

#include "PipelineCoreLogging.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMessageLogger>
#include <QObject>
#include <QStorageInfo>
#include <QStringList>
#include <QTemporaryFile>
#include <cstring>

namespace {

// Below this much free space a failed write is put down to a full disk.
constexpr qint64 kDiskFullBytes = 10 * 1024 * 1024;

// The nearest folder at or above absoluteFolder that exists, or an empty text when none does.
QString nearestExistingAncestor(const QString& absoluteFolder)
{
    QStringList parts = absoluteFolder.split(QLatin1Char('/'), Qt::KeepEmptyParts);
    while (!parts.isEmpty()) {
        const QString candidate = parts.join(QLatin1Char('/'));
        if (!candidate.isEmpty() && QFileInfo::exists(candidate)) {
            return candidate;
        }
        parts.removeLast();
    }
    return QString();
}

bool isOneOf(char c, const char* set)
{
    return c != '\0' && std::strchr(set, c) != nullptr;
}

// Frame numbers never need more digits than this; a wider field would only make a huge text.
constexpr int kMaxPatternField = 32;

// The file name of a numbered-file pattern for frame 0. A pattern is formatted only when it holds
// nothing but "%%" and at most one integer conversion of a sane width; any other conversion ("%s",
// "%n", "%*d") would read arguments that were never passed, so such a path is cut before its first "%".
QString firstFileOfPattern(const QString& pattern)
{
    const QByteArray bytes = pattern.toUtf8();
    const QString unusable = pattern.left(pattern.indexOf(QLatin1Char('%')));
    QByteArray format;
    bool integerSeen = false;
    bool isUnsigned = false;
    for (int i = 0; i < bytes.size(); ++i) {
        const char c = bytes.at(i);
        if (c != '%') {
            format.append(c);
            continue;
        }
        if (i + 1 < bytes.size() && bytes.at(i + 1) == '%') {
            format.append("%%");
            ++i;
            continue;
        }
        int j = i + 1;
        QByteArray directive("%");
        while (j < bytes.size() && isOneOf(bytes.at(j), "-+ #0")) {
            directive.append(bytes.at(j++));
        }
        for (int field = 0; field < 2; ++field) {
            int value = 0;
            while (j < bytes.size() && isOneOf(bytes.at(j), "0123456789")) {
                value = value * 10 + (bytes.at(j) - '0');
                if (value > kMaxPatternField) {
                    return unusable;
                }
                directive.append(bytes.at(j++));
            }
            if (field == 0 && j < bytes.size() && bytes.at(j) == '.') {
                directive.append(bytes.at(j++));
            } else {
                break;
            }
        }
        // Length modifiers are dropped: the value is always passed as a long long.
        while (j < bytes.size() && isOneOf(bytes.at(j), "hljztqL")) {
            ++j;
        }
        const char conversion = j < bytes.size() ? bytes.at(j) : '\0';
        if (integerSeen || !isOneOf(conversion, "diuxXo")) {
            return unusable;
        }
        integerSeen = true;
        isUnsigned = conversion != 'd' && conversion != 'i';
        directive.append("ll");
        directive.append(conversion);
        format.append(directive);
        i = j;
    }
    if (!integerSeen) {
        return QString::fromUtf8(format).replace(QLatin1String("%%"), QLatin1String("%"));
    }
    return isUnsigned ? QString::asprintf(format.constData(), 0ULL) : QString::asprintf(format.constData(), 0LL);
}

} // namespace

ErrorMessage& ErrorMessage::arg(const QString& value)
{
    text = text.arg(value, 0, QLatin1Char(' '));
    return *this;
}

ErrorMessage& ErrorMessage::arg(int value)
{
    text = text.arg(value, 0, 10, QLatin1Char(' '));
    return *this;
}

ErrorMessage& ErrorMessage::arg(const char* value)
{
    return arg(QString::fromUtf8(value));
}

ErrorMessage& ErrorMessage::arg(bool value)
{
    return arg(value ? 1 : 0);
}

QString ErrorMessage::warning() const
{
    QMessageLogger(file, line, function).warning(lcErrors()) << text;
    return text;
}

QString ensureFolder(const QString& path, bool isPattern)
{
    const QString fileName = isPattern ? firstFileOfPattern(path) : path;
    const QString folder = QFileInfo(fileName).absolutePath();
    if (QDir().mkpath(folder)) {
        return QString();
    }
    const QString reason = describeWriteError(path, QObject::tr("Failed to create folder %1.").arg(path));
    return ErrorMessage(reason).warning();
}

QString ensureFolder(const std::string& path, bool isPattern)
{
    return ensureFolder(QString::fromStdString(path), isPattern);
}

QString ensureFolder(const char* path, bool isPattern)
{
    return ensureFolder(QString::fromUtf8(path), isPattern);
}

QString describeWriteError(const QString& path, const QString& fallback)
{
    const int percent = path.indexOf(QLatin1Char('%'));
    const QString beforePattern = percent < 0 ? path : path.left(percent);
    const QString folder = QFileInfo(beforePattern).path();

    const QString ancestor = nearestExistingAncestor(QFileInfo(folder).absoluteFilePath());
    if (!ancestor.isEmpty()) {
        const QStorageInfo volume(ancestor);
        if (volume.isValid() && volume.isReady()) {
            if (volume.bytesAvailable() < kDiskFullBytes) {
                return QObject::tr("Can't write to %1. Disk too full.").arg(folder);
            }
            if (volume.isReadOnly()) {
                return QObject::tr("Can't write to %1. Read-only volume.").arg(folder);
            }
        }
    }

    if (QFileInfo::exists(folder)) {
        // The template names the folder itself, so the probe file lands beside it.
        QTemporaryFile probe(folder);
        if (probe.open() && probe.write("foobar", 6) == 6) {
            return fallback;
        }
        return QObject::tr("Can't write to %1: %2").arg(folder, probe.errorString());
    }
    return QObject::tr("%1 does not exist anymore. Was the disk or folder removed?").arg(folder);
}
