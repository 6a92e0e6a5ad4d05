/*
 * Writes one four-byte-per-pixel frame to the desktop as an RGB PNG without replacing an existing
 * file. run calls save, which builds the name with pathFor and returns an empty string on success
 * or the reason for a failure; run then releases the semaphore either way, so a waiter is not left
 * hanging.
 */
#include "SaveFrame.h"

#include "SourcesLogging.h"
#include "Ticket.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QStandardPaths>

SaveFrame::SaveFrame(std::shared_ptr<ReadableTextureFrame> savedFrame, QSemaphore* semaphore, QString timeText)
    : frame(std::move(savedFrame))
    , done(semaphore)
    , time(std::move(timeText))
{
    // The thread pool deletes the object after run, so it must not be touched once started.
    setAutoDelete(true);
}

// One unsuitable character empties the whole name: AB-1 gives an empty string. This keeps path
// separators out of the file name.
QString SaveFrame::fileSafeDevice(const std::string& device)
{
    const QString text = QString::fromStdString(device);
    for (const QChar c : text) {
        if (c.unicode() > 127 || !c.isLetterOrNumber()) {
            return QString();
        }
    }
    return text;
}

QString SaveFrame::pathFor(const QString& folder, const std::string& device, int camera, const QString& time)
{
    // The strings are substituted in one pass, so a percent sign in the folder is not taken for a
    // placeholder.
    return QStringLiteral("%1/%2_sensor%3_%4.png").arg(folder, fileSafeDevice(device), QString::number(camera), time);
}

QString SaveFrame::save(ReadableFrame& source, const QString& folder, const QString& time, QString* writtenPath)
{
    if (!QDir().mkpath(folder)) {
        return QStringLiteral("cannot create the folder %1").arg(folder);
    }
    const Ticket& ticket = source.ticket();
    const QString base = pathFor(folder, ticket.deviceId, ticket.sourceId, time);
    const int width = source.width();
    const int height = source.height();
    const qint64 bytesPerLine = qint64(width) * 4;
    // The image below reads this memory directly, so it must hold every line: 2048 x 2048 needs
    // 16777216 bytes.
    if (width <= 0 || height <= 0 || !source.hostData() || bytesPerLine * height > qint64(source.byteSize())) {
        return QStringLiteral("the frame of %1 x %2 does not hold %3 bytes per line")
            .arg(width)
            .arg(height)
            .arg(bytesPerLine);
    }
    // An existing file is never replaced: the name gets a number instead. NewOnly makes the
    // check and the creation one step, so two saves cannot pick the same name.
    QFile file;
    QString path = base;
    for (int n = 1;; ++n) {
        file.setFileName(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            break;
        }
        // If the file does not exist, the name was not the obstacle and another number would not
        // help.
        if (!file.exists() || n > 9999) {
            return QStringLiteral("cannot create %1: %2").arg(path, file.errorString());
        }
        // Cut from base, not from path, so numbers do not pile up.
        path = base.left(base.size() - 4) + QStringLiteral("_%1.png").arg(n);
    }
    qCDebug(lcSources) << "Save" << path;
    if (writtenPath) {
        *writtenPath = path;
    }
    // Wraps the frame's memory without copying it; source must stay valid until the conversion is
    // done.
    const QImage wrapped(static_cast<const uchar*>(source.hostData()), width, height, int(bytesPerLine),
                         QImage::Format_RGBX8888);
    if (!wrapped.convertToFormat(QImage::Format_RGB888).save(&file, "PNG")) {
        file.close();
        // Removes the partly written file.
        file.remove();
        return QStringLiteral("cannot write %1").arg(path);
    }
    return QString();
}

void SaveFrame::run()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    const QString failure = save(*frame, folder, time, nullptr);
    if (!failure.isEmpty()) {
        qCWarning(lcSources) << "Save failed:" << failure;
    }
    done->release();
}
