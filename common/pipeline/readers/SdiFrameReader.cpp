/*
 * Loads one SDI frame by seeking straight to its bytes in a headerless capture and hands them to
 * openSdiFrame. loadFrame keeps the file open between calls and remembers the last frame it tried
 * to read in loadedFrame, while metadataCodec tells whether that worked. Asking for the same frame
 * again therefore costs no read, whether it loaded or failed.
 */
#include "SdiFrameReader.h"

#include "ErrorMessage.h"
#include "OpenedClip.h"
#include "Ticket.h"

#include <QCoreApplication>
#include <QDir>
#include <QRegularExpression>

namespace {

QString translated(const char* text)
{
    return QCoreApplication::translate("SdiFrameReader", text);
}

} // namespace

bool SdiFrameReader::canRead(const Ticket& ticket)
{
    static const QRegularExpression raw(QStringLiteral("\\.ixaraw$"));
    static const QRegularExpression bracketing(QStringLiteral("\\.ixaexb$"));
    const QString path = QString::fromUtf8(ticket.clipName.c_str());
    return raw.match(path).hasMatch() || bracketing.match(path).hasMatch();
}

QString SdiFrameReader::loadFrame(Ticket& ticket)
{
    const QString path = QDir::fromNativeSeparators(QString::fromUtf8(ticket.clipName.c_str()));
    if (file.isOpen() && file.fileName() != path) {
        return ErrorMessage(translated("One SdiFrameReader can have only one file open")).warning();
    }
    if (!file.isOpen()) {
        file.setFileName(path);
        if (!file.open(QIODevice::ReadOnly)) {
            return ErrorMessage(translated("Failed to open file '%1'")).arg(path).warning();
        }
        loadedFrame = -1;
    }
    // The frame in the file can differ from the ticket's number. Its offset is formed in 64 bits,
    // as frame 389 already starts at 2151014400, beyond an int.
    const int n = fileFrameNumber(ticket);
    if (n == loadedFrame) {
        if (metadataCodec) {
            return QString();
        }
        return ErrorMessage(translated("Loading frame %2 from file %1 failed already earlier"))
            .arg(path)
            .arg(ticket.frameNumber)
            .warning();
    }
    // A negative frame (a bracket offset below frame 0, say) would be a seek before the file.
    if (n < 0 || !file.seek(qint64(n) * sdiFrameBytes)) {
        return ErrorMessage(translated("Failed to seek file %1 to frame %2")).arg(path).arg(n).warning();
    }
    // Noted before the read so that a failed read is remembered too; a failed seek leaves the
    // previous frame in place.
    loadedFrame = n;
    frameData.resize(sdiFrameBytes);
    const qint64 got = file.read(frameData.data(), sdiFrameBytes);
    if (got != sdiFrameBytes) {
        metadataCodec.reset();
        return ErrorMessage(translated("Failed to read frame %2 from file %1")).arg(path).arg(n).warning();
    }
    return openSdiFrame();
}
