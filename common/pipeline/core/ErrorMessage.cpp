#include "ErrorMessage.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QMessageLogger>
#include <QObject>
#include <QStorageInfo>
#include <QStringList>
#include <QTemporaryFile>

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
    QMessageLogger(file, line, function).warning() << text;
    return text;
}

QString ensureFolder(const QString& path, bool isPattern)
{
    const QString fileName = isPattern ? QString::asprintf(path.toUtf8().constData(), 0) : path;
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
