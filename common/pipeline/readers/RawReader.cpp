/*
 * Fetches one stored frame by its number and uploads it without any decoding. read first maps the
 * number to a record by position, as the records are equally long. When the stream spec starts
 * with "0:" it also compares the number stored in the header, and may step back to an earlier
 * record and set frameMissing on the ticket. The ticket is copied into the frame only after that,
 * so the frame carries the mark.
 */
#include "RawReader.h"

#include "ErrorMessage.h"
#include "Ticket.h"
#include "WritableFrame.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QtEndian>

namespace {

QString translated(const char* text)
{
    return QCoreApplication::translate("RawReader", text);
}

ReadResult shortRead(const Ticket& ticket, const QString& path)
{
    return Reader::toResult(
        ErrorMessage(translated("Failed to read frame %1 from file %2")).arg(ticket.frameNumber).arg(path).warning());
}

} // namespace

bool RawReader::canRead(const Ticket& ticket)
{
    // Wants a slash and exactly one digit at the end: "clip/3" matches, "clip/12" does not.
    static const QRegularExpression raw(QStringLiteral("\\/\\d$"));
    return raw.match(QString::fromUtf8(ticket.clipName.c_str())).hasMatch();
}

int RawReader::headerAt(qint64 offset, qint64 recordSize)
{
    if (offset < 0 || offset % recordSize != 0 || !file.seek(offset)) {
        return -1;
    }
    char header[headerSize];
    if (file.read(header, headerSize) < 4) {
        return -1;
    }
    return qFromLittleEndian<qint32>(header);
}

ReadResult RawReader::read(Ticket& ticket, std::shared_ptr<WritableFrame> frame)
{
    const QString path = QString::fromUtf8(ticket.clipName.c_str());
    if (file.isOpen() && file.fileName() != path) {
        return toResult(ErrorMessage(translated("Frame from %1 requested from RawReader for %2"))
                            .arg(path)
                            .arg(file.fileName())
                            .warning());
    }
    if (!file.isOpen()) {
        file.setFileName(path);
        if (!file.open(QIODevice::ReadOnly)) {
            return toResult(ErrorMessage(translated("Failed to open file %1")).arg(path).warning());
        }
    }
    if (ticket.frameNumber < 0) {
        return toResult(
            ErrorMessage(translated("Invalid frame number %1 for %2")).arg(ticket.frameNumber).arg(path).warning());
    }
    const qint64 frameBytes = qint64(frame->byteSize());
    const qint64 recordSize = frameBytes + headerSize;
    // A partial record at the end is dropped: with 1008-byte records a 5000-byte file has 4.
    const qint64 records = file.size() / recordSize;
    if (records == 0) {
        // Shorter than one record: there is no frame to give, only stale host memory.
        return shortRead(ticket, path);
    }
    // A request past the end starts at the last record.
    const qint64 record = ticket.frameNumber >= records ? records - 1 : ticket.frameNumber;
    qint64 offset = record * recordSize;
    if (ticket.streamSpec.rfind("0:", 0) == 0) {
        // Recordings may skip frames: find the newest record at or before the wanted frame and mark
        // it a substitute when it is not that frame.
        int number = headerAt(offset, recordSize);
        if (number < ticket.frameNumber && ticket.frameNumber >= records) {
            ticket.frameMissing = true;
        }
        // The search only goes back, which relies on the numbers rising from record to record.
        // With records 0, 1, 4, 5 and frame 3 wanted, it starts at 5, passes 4 and stops at 1. An
        // unreadable header gives -1, which also ends the loop and counts as missing.
        while (number > ticket.frameNumber) {
            offset -= recordSize;
            if (offset < 0) {
                ticket.frameMissing = true;
                // Nothing earlier: the first record stands in.
                offset = 0;
                headerAt(offset, recordSize);
                break;
            }
            number = headerAt(offset, recordSize);
        }
        if (number < ticket.frameNumber) {
            ticket.frameMissing = true;
        }
    } else {
        headerAt(offset, recordSize);
    }
    // The position is set afresh, since headerAt may have failed before or during its read.
    if (!file.seek(offset + headerSize) || file.read(static_cast<char*>(frame->hostData()), frameBytes) != frameBytes) {
        return shortRead(ticket, path);
    }
    frame->ticket() = ticket;
    return ReadResult{QString(), upload(frame)};
}
