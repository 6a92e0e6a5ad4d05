#include "SdiMetadataExport.h"

#include "CaptureMetadataExportHeader.h"
#include "ErrorMessage.h"
#include "ReadersLogging.h"
#include "SDITicketSection.h"
#include "SdiMetadata.h"
#include "SdiMetadataCodec.h"
#include "SdiMetadataTicketSection.h"
#include "Ticket.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QtEndian>
#include <cstring>

namespace {

QString translated(const char* text)
{
    return QCoreApplication::translate("SdiMetadataExport", text);
}

// A record is the raw memory of SdiMetadata, so a change to that struct's layout changes the file
// format.
constexpr int recordBytes = int(sizeof(SdiMetadata));

QString generatedAt()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("M/d/yy, h:mm ap"));
}

bool writeAll(QFile& file, const QByteArray& bytes)
{
    return file.write(bytes) == bytes.size();
}

} // namespace

SdiMetadataExport::SdiMetadataExport() = default;

// Finishes the file if the caller has not, but the error text of close is lost here.
SdiMetadataExport::~SdiMetadataExport()
{
    close();
}

// Call this before create, which opens the motion file only if the flag is already set; turning it
// on later adds nothing to a running export.
void SdiMetadataExport::setMotionMetadata(bool enabled)
{
    motionMetadataEnabled = enabled;
    qCDebug(lcReaders).noquote() << "Write motionMetadata: " + QString::number(enabled ? 1 : 0);
}

QString SdiMetadataExport::motionPath(const QString& exportPath)
{
    // Nine characters are cut off whatever they are, and at least one must remain: a 20-character
    // path keeps its first 11. The empty text for a shorter path makes create go without a motion
    // file.
    if (exportPath.size() < 10) {
        return QString();
    }
    return exportPath.left(exportPath.size() - 9) + QStringLiteral("_motionmetadata.txt");
}

// Either path may be null, which leaves that output out. The motion file needs the export path
// because its name is derived from it.
QString SdiMetadataExport::create(const char* exportPath, uint8_t cameras, uint32_t numerator, uint32_t denominator,
                                  const char* textPath)
{
    cameraCount = cameras;
    rateNumerator = numerator;
    rateDenominator = denominator;
    frameCount = 0;
    if (exportPath) {
        const QString path = QString::fromUtf8(exportPath);
        QString error = ensureFolder(exportPath, false);
        if (!error.isEmpty()) {
            return error;
        }
        file.setFileName(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            return ErrorMessage(translated("Failed to open file %1 for writing: %2"))
                .arg(path)
                .arg(file.errorString())
                .warning();
        }
        CaptureMetadataExportHeader header;
        header.cameraCount = cameras;
        header.rateNumerator = numerator;
        header.rateDenominator = denominator;
        // The head is encoded once and written in slices at the header's own offsets, so that a
        // failure can name its field. The slices are appended, not placed, so their order here has
        // to match the offsets.
        const QByteArray head = header.bytes();
        using H = CaptureMetadataExportHeader;
        if (!writeAll(file, head.mid(0, H::magicBytes))) {
            return ErrorMessage(translated("Failed to write magic string to file %1.")).arg(path).warning();
        }
        if (!writeAll(file, head.mid(H::versionOffset, 1))) {
            return ErrorMessage(translated("Failed to write version number to file %1")).arg(path).warning();
        }
        if (!writeAll(file, head.mid(H::cameraCountOffset, 1))) {
            return ErrorMessage(translated("Failed to write camera count to file  %1")).arg(path).warning();
        }
        if (!writeAll(file, head.mid(H::rateOffset, 8))) {
            return ErrorMessage(translated("Failed to write frame rate to file %1")).arg(path).warning();
        }
        // The final count is unknown until the end; close returns to this position and overwrites
        // the placeholder.
        frameCountPosition = file.pos();
        if (!writeAll(file, head.mid(H::frameCountOffset, 4))) {
            return ErrorMessage(translated("Failed to write dummy frame count file %1")).arg(path).warning();
        }
    }
    if (textPath) {
        const QString error = openTextFile(textPath);
        if (!error.isEmpty()) {
            return error;
        }
    }
    if (motionMetadataEnabled && exportPath) {
        const QString path = motionPath(QString::fromUtf8(exportPath));
        if (!path.isEmpty()) {
            const QString error = openMotionFile(path);
            if (!error.isEmpty()) {
                return error;
            }
        }
    }
    return QString();
}

QString SdiMetadataExport::openTextFile(const char* textPath)
{
    const QString path = QString::fromUtf8(textPath);
    const QString error = ensureFolder(textPath, false);
    if (!error.isEmpty()) {
        return error;
    }
    textFile = std::make_unique<QFile>(path);
    if (!textFile->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        textFile.reset();
        return ErrorMessage(translated("Cannot open text file %1 for metadata.")).arg(path).warning();
    }
    textStream = std::make_unique<QTextStream>(textFile.get());
    QTextStream& out = *textStream;
    out << "# generated " << generatedAt() << "\n";
    out << "system=IXA\n";
    out << "version=1\n";
    out << "fps=";
    // A whole rate prints as an integer, 30/1 as 30; 30000/1001 is divided and prints as 29.97.
    if (rateDenominator == 1) {
        out << rateNumerator;
    } else {
        out << double(rateNumerator) / double(rateDenominator);
    }
    out << "\n";
    out.flush();
    return QString();
}

QString SdiMetadataExport::openMotionFile(const QString& path)
{
    const QString error = ensureFolder(path, false);
    if (!error.isEmpty()) {
        return error;
    }
    motionFile = std::make_unique<QFile>(path);
    if (!motionFile->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
        const QString reason = motionFile->errorString();
        motionFile.reset();
        return ErrorMessage(translated("Failed to open text file %1 for motion metadata: %2"))
            .arg(path)
            .arg(reason)
            .warning();
    }
    motionStream = std::make_unique<QTextStream>(motionFile.get());
    QTextStream& out = *motionStream;
    out << "# Motiondata generated " << generatedAt() << "\n";
    out << "# system=IXA\n";
    out << "# version=1\n";
    out << "# format=framenumber,roll,pitch,heading,timestamp\n";
    out.flush();
    return QString();
}

// Writes a camera's lens values once. Without a camera block it returns before marking the camera
// as done, so a later frame gets another try.
void SdiMetadataExport::writeLensLines(const Ticket& ticket)
{
    const auto section = ticket.get<SdiMetadataTicketSection>();
    if (!section || !section->cameraBlock) {
        return;
    }
    const SdiCameraBlock& c = *section->cameraBlock;
    QTextStream& out = *textStream;
    const QString lens = QStringLiteral("lens.") + QString::number(ticket.sourceId + 1);
    out << lens << ".center=" << c.opticalCenterX() << "," << c.opticalCenterY() << "\n";
    out << lens << ".focal=" << c.focalLengthX() << "," << c.focalLengthY() << "\n";
    out << lens << ".distortion=" << c.distortion(0) << "," << c.distortion(1) << "," << c.distortion(2) << ","
        << c.distortion(3) << "\n";
    out << lens << ".yaw=" << c.yaw() << "\n";
    out << lens << ".pitch=" << c.pitch() << "\n";
    out << lens << ".roll=" << c.roll() << "\n";
    out << lens << ".position=" << c.positionX() << "," << c.positionY() << "," << c.positionZ() << "\n";
    out << lens << ".fieldofview=" << c.fieldOfView() << "\n";
    out.flush();
    lensCameras.insert(ticket.sourceId);
}

// A frame can hold several motion blocks and then gives several lines with the same frame number.
void SdiMetadataExport::writeMotionLines(const Ticket& ticket)
{
    const auto sdi = ticket.get<SDITicketSection>();
    if (!sdi || !sdi->codec) {
        return;
    }
    const SdiMetadata& record = sdi->codec->metadata();
    QTextStream& out = *motionStream;
    for (int i = 0; i < int(record.blockCount); ++i) {
        // A null block ends the walk early, even if blockCount promised more.
        const SdiMetadataBlock* block = record.block(i);
        if (!block) {
            break;
        }
        if (block->type() != SdiMetadataBlock::TypeMotion) {
            continue;
        }
        // The offset is added modulo 65536, so raw values near the top wrap round to small ones:
        // 65000 + 1440 = 66440 becomes 904, about 0.314 after the division. A raw 0 gives 1440 /
        // 2880 = 0.5 here and 2880 / 5760 = 0.5 for pitch.
        const float roll = float((uint32_t(block->u16(30)) + 1440u) % 65536u) / 2880.0f;
        const float pitch = float((uint32_t(block->u16(28)) + 2880u) % 65536u) / 5760.0f;
        const float heading = float(block->u16(32)) / 5760.0f;
        // The timestamp is printed as unsigned, so -1 would appear as 18446744073709551615.
        out << ticket.frameNumber << "," << roll << "," << pitch << "," << heading << ","
            << qulonglong(uint64_t(block->i64(8))) << "\n";
    }
    out.flush();
}

// Distributes one ticket to the outputs. The text lines come first because they need no export
// file and are not bound to cameraFilter; the binary record follows only for the filtered camera.
QString SdiMetadataExport::writeFrame(const Ticket& ticket)
{
    // A negative filter locks on to the camera of the first ticket seen; binary records of other
    // cameras are then skipped.
    if (cameraFilter < 0) {
        cameraFilter = ticket.sourceId;
    }
    if (textStream && !ticket.frameMissing && !lensCameras.count(ticket.sourceId) &&
        ticket.has<SdiMetadataTicketSection>()) {
        writeLensLines(ticket);
    }
    if (motionMetadataEnabled && motionStream && !ticket.frameMissing && ticket.sourceId == 0) {
        writeMotionLines(ticket);
    }
    if (!file.isOpen() || ticket.sourceId != cameraFilter) {
        return QString();
    }
    if (!(file.openMode() & QIODevice::WriteOnly)) {
        return ErrorMessage(translated("Metadata export file was not opened for writing.")).warning();
    }
    return writeRecord(ticket);
}

QString SdiMetadataExport::writeFailed()
{
    return ErrorMessage(translated("Failed to write metadata to file %1: %2"))
        .arg(file.fileName())
        .arg(file.errorString())
        .warning();
}

QString SdiMetadataExport::writeRecord(const Ticket& ticket)
{
    bool withoutMetadata = false;
    // A ticket with an error text changes neither source, so the previous record is repeated for
    // it.
    if (ticket.errorText.empty()) {
        const auto sdi = ticket.get<SDITicketSection>();
        const auto parsed = ticket.get<SdiMetadataTicketSection>();
        if (sdi && sdi->codec) {
            currentSource = sdi->codec;
            fallbackRecord.reset();
        } else if (parsed && parsed->deviceBlock && parsed->deviceBlock->modelCode() != 0) {
            fallbackRecord = parsed->ownedRecord;
            fallbackIsProvisional = false;
            // Must be cleared, because currentSource is preferred below and would hide the newer
            // fallbackRecord.
            currentSource.reset();
        } else if (parsed && parsed->deviceBlock) {
            // A placeholder (the dummy frames' model 0): the last real record stands in, or, at the
            // start of a capture, this one until the first real record arrives.
            if (!fallbackRecord || fallbackIsProvisional) {
                // Makes the record pending, so that the next frame with metadata overwrites it.
                withoutMetadata = true;
                if (!currentSource) {
                    fallbackRecord = parsed->ownedRecord;
                    fallbackIsProvisional = true;
                }
            }
        }
    }
    const SdiMetadata* record =
        currentSource ? &currentSource->metadata() : (fallbackRecord ? fallbackRecord.data() : nullptr);
    if (!record) {
        return ErrorMessage(translated("Coud not read the first frame. Cannot proceed.")).warning();
    }
    const QByteArray bytes(reinterpret_cast<const char*>(record), recordBytes);
    if (withoutMetadata) {
        // Remembers where the run of pending records starts. The run has no gaps, because a record
        // that is not pending settles it first.
        if (pendingCount == 0) {
            pendingPosition = file.pos();
        }
        ++pendingCount;
    } else if (pendingCount > 0) {
        // If frames 0 and 1 were placeholders and frame 2 is real, this goes back to record 0,
        // writes the real record twice and then once more for frame 2. The rewrite stops exactly
        // where the run ended, so no second seek is needed.
        if (!file.seek(pendingPosition)) {
            return writeFailed();
        }
        for (; pendingCount > 0; --pendingCount) {
            if (!writeAll(file, bytes)) {
                return writeFailed();
            }
        }
    }
    if (!writeAll(file, bytes)) {
        return writeFailed();
    }
    // Pending records were counted when first written, so rewriting them adds nothing.
    ++frameCount;
    return QString();
}

// Reads the head in the order create writes it. The counts and the rate are taken over only after
// the last check and dataStart last of all, so after a failed check readFrame refuses although the
// file is still open.
QString SdiMetadataExport::open(const QString& path)
{
    close();
    dataStart = -1;
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return ErrorMessage(translated("Failed to open file %1 for reading.")).arg(path).warning();
    }
    const QByteArray magic = file.read(CaptureMetadataExportHeader::magicBytes);
    if (magic.size() != CaptureMetadataExportHeader::magicBytes) {
        return ErrorMessage(translated("Failed to read magic string from file %1")).arg(path).warning();
    }
    if (magic != CaptureMetadataExportHeader::magicField()) {
        return ErrorMessage(translated("Bad magic string from file %1")).arg(path).warning();
    }
    char version = 0;
    if (!file.getChar(&version)) {
        return ErrorMessage(translated("Failed to read version number from file %1")).arg(path).warning();
    }
    if (uint8_t(version) != CaptureMetadataExportHeader::currentVersion) {
        return ErrorMessage(translated("Unsupported version number from file %1: %2"))
            .arg(path)
            .arg(int(uint8_t(version)))
            .warning();
    }
    char cameras = 0;
    if (!file.getChar(&cameras)) {
        return ErrorMessage(translated("Failed to read camera count to file %1")).arg(path).warning();
    }
    if (cameras == 0) {
        return ErrorMessage(translated("Invalid camera count from file %1")).arg(path).warning();
    }
    const QByteArray rate = file.read(8);
    if (rate.size() != 8) {
        return ErrorMessage(translated("Failed to read frame rate to file %1")).arg(path).warning();
    }
    const uint32_t numerator = qFromLittleEndian<quint32>(rate.constData());
    const uint32_t denominator = qFromLittleEndian<quint32>(rate.constData() + 4);
    if (numerator == 0 || denominator == 0) {
        return ErrorMessage(translated("Invalid frame rate from file %1")).arg(path).warning();
    }
    const QByteArray count = file.read(4);
    if (count.size() != 4) {
        return ErrorMessage(translated("Failed to read frame count from file %1")).arg(path).warning();
    }
    const uint32_t frames = qFromLittleEndian<quint32>(count.constData());
    // An export that was closed without a single frame is rejected here.
    if (frames == 0) {
        return ErrorMessage(translated("Invalid frame count from file %1")).arg(path).warning();
    }
    cameraCount = uint8_t(cameras);
    rateNumerator = numerator;
    rateDenominator = denominator;
    frameCount = frames;
    dataStart = file.pos();
    return QString();
}

bool SdiMetadataExport::isOpenForReading() const
{
    // The mode must be exactly ReadOnly, so an export being written does not pass.
    return file.isOpen() && file.openMode() == QIODevice::ReadOnly;
}

SdiMetadataExport::ReadRecord SdiMetadataExport::readFrame(const Ticket& ticket)
{
    ReadRecord result;
    // dataStart is set only by an open whose head checked out.
    if (!isOpenForReading() || dataStart < 0) {
        result.error = ErrorMessage(translated("File not opened for reading.")).warning();
        return result;
    }
    // The sign is checked before the cast, which would turn -1 into 4294967295.
    if (ticket.frameNumber < 0 || uint32_t(ticket.frameNumber) >= frameCount) {
        result.error = ErrorMessage(translated("Frame %1 is not among the %2 frames of file %3"))
                           .arg(ticket.frameNumber)
                           .arg(QString::number(frameCount))
                           .arg(file.fileName())
                           .warning();
        return result;
    }
    const qint64 position = dataStart + qint64(ticket.frameNumber) * recordBytes;
    if (!file.seek(position)) {
        result.error = ErrorMessage(translated("Failed to seek file %1 to frame %2, pos %3: %4"))
                           .arg(file.fileName())
                           .arg(ticket.frameNumber)
                           .arg(QString::number(position))
                           .arg(file.errorString())
                           .warning();
        return result;
    }
    auto record = std::make_unique<SdiMetadata>();
    std::memset(static_cast<void*>(record.get()), 0, sizeof(SdiMetadata));
    // open does not compare the frame count with the file size, so a truncated file shows up here
    // as a short read.
    if (file.read(reinterpret_cast<char*>(record.get()), recordBytes) != recordBytes) {
        result.error = ErrorMessage(translated("Failed to read metadata from file %1 for frame %2: %3"))
                           .arg(file.fileName())
                           .arg(ticket.frameNumber)
                           .arg(file.errorString())
                           .warning();
        return result;
    }
    result.record = std::move(record);
    return result;
}

// Patches the frame count into the head of a file being written, then closes everything even if
// that failed. With nothing open it does no work and returns an empty text.
QString SdiMetadataExport::close()
{
    QString error;
    if (file.isOpen() && (file.openMode() & QIODevice::WriteOnly)) {
        if (!file.seek(frameCountPosition) || !writeAll(file, CaptureMetadataExportHeader::uint32Field(frameCount))) {
            error = ErrorMessage(translated("Failed to write frame count file %1")).arg(file.fileName()).warning();
        }
    }
    file.close();
    // The streams go before their files, because a QTextStream flushes what it still holds into
    // its device when destroyed.
    motionStream.reset();
    textStream.reset();
    if (motionFile) {
        motionFile->close();
        motionFile.reset();
    }
    if (textFile) {
        textFile->close();
        textFile.reset();
    }
    return error;
}
