#pragma once

#include <QFile>
#include <QSharedPointer>
#include <QString>
#include <QTextStream>
#include <cstdint>
#include <memory>
#include <set>

class SdiMetadataCodec;
class Ticket;
struct SdiMetadata;

// Writes, frame by frame, or reads the capture-metadata export of one camera: a 44-byte head and
// one 4580-byte metadata record per frame, with a lens-parameter text file and a motion-data text
// file beside it. Frames that arrive before the camera's metadata do are written provisionally and
// given the next real record. One object is either a writer or a reader. Not thread-safe: one
// caller thread per object.
class SdiMetadataExport
{
public:
    struct ReadRecord
    {
        QString error;
        std::unique_ptr<SdiMetadata> record;
    };

    SdiMetadataExport();
    virtual ~SdiMetadataExport();
    SdiMetadataExport(const SdiMetadataExport&) = delete;
    SdiMetadataExport& operator=(const SdiMetadataExport&) = delete;

    // Takes effect at the next create.
    void setMotionMetadata(bool enabled);
    bool motionMetadata() const { return motionMetadataEnabled; }

    // exportPath and textPath may each be null (no such file).
    QString create(const char* exportPath, uint8_t cameraCount, uint32_t rateNumerator, uint32_t rateDenominator,
                   const char* textPath);
    QString writeFrame(const Ticket& ticket);
    QString open(const QString& path);
    bool isOpenForReading() const;
    // The record of the ticket's frame.
    ReadRecord readFrame(const Ticket& ticket);
    // Writes the frame count into the head of a file being written, then closes every file.
    QString close();

    // The motion file beside an export file: its last nine characters become "_motionmetadata.txt";
    // empty for a path of nine characters or fewer.
    static QString motionPath(const QString& exportPath);

    uint8_t cameraCount = 0;
    uint32_t rateNumerator = 0;
    uint32_t rateDenominator = 0;
    uint32_t frameCount = 0;

private:
    QString openTextFile(const char* textPath);
    QString openMotionFile(const QString& exportPath);
    void writeLensLines(const Ticket& ticket);
    void writeMotionLines(const Ticket& ticket);
    QString writeRecord(const Ticket& ticket);
    QString writeFailed();

    QFile file;
    qint64 frameCountPosition = 0;
    qint64 dataStart = -1;
    QSharedPointer<SdiMetadataCodec> currentSource;
    QSharedPointer<SdiMetadata> fallbackRecord;
    bool motionMetadataEnabled = false;
    std::unique_ptr<QFile> textFile;
    std::unique_ptr<QFile> motionFile;
    std::unique_ptr<QTextStream> textStream;
    std::unique_ptr<QTextStream> motionStream;
    std::set<int> lensCameras;
    int cameraFilter = -1;
    int pendingCount = 0;
    qint64 pendingPosition = 0;
    bool fallbackIsProvisional = false;
};
