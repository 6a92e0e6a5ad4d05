#pragma once

#include <QByteArray>
#include <QMutex>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

struct SdiDeviceBlock;

// One media module's file system over a raw-disk back end: the magic, the clips of its table,
// the table's verification and rebuild from the frames, and the erase. Its clip types, clips and
// back-end interface are declared here and defined in PCFilesystemClip.h, PCFilesystemRawClip.h
// and PCFilesystemBackend.h.
//
// Threads: the mutex guards the multi-step disk operations (checkMagic, erase, readMetadata,
// check, repair when asked); writeMetadata, clearClips, verify and writeCheckClip run under the
// caller's hold. The clip list, findClip, freeSectors and clip reads take no lock: the mounter
// serves a volume from one thread, so no clip goes while a read uses it. The mutex is always
// taken before the back end's own.
class PCFilesystem
{
public:
    enum ClipType : std::uint32_t
    {
        Normal = 0,
        Bracketing = 1,
        TimeLapse = 2,
    };

    enum VerificationLevel
    {
        FastVerification = 1,
        NormalVerification = 2,
        FullVerification = 3,
    };

    enum MetadataStatus
    {
        MetadataOk = 0,
        ErrorsFixed = 1,
        ErrorsInMetadata = 2,
        FailedToFix = 4,
        DeviceReadError = 8,
    };

    enum CheckStatus
    {
        FilesystemOk = 0,
        ErrorsCorrected = 1,
        ShouldReboot = 2,
        ErrorsLeftUncorrected = 4,
    };

    enum Operation
    {
        RepairOperation = 0,
        EraseOperation = 1,
    };

    // A fraction of 0 to 1 of an operation.
    using ProgressCallback = std::function<void(float fraction, int operation)>;

    class Backend;
    class Clip;
    class RawClip;

    // With ownsBackend the file system deletes the back end when it goes.
    PCFilesystem(Backend* backend, bool ownsBackend);
    ~PCFilesystem();
    PCFilesystem(const PCFilesystem&) = delete;
    PCFilesystem& operator=(const PCFilesystem&) = delete;

    Backend* backend() const { return disk; }

    // "PCSTORE01" at offset 0.
    bool checkMagic();
    // The table from the raw-clip list in one write; true when all of it was written and flushed.
    // A list longer than the table holds is not written at all.
    bool writeMetadata();
    // Empties the table and makes frame metadata unreadable: frames 0 and 1 (quick) or every
    // frame (full). Nothing is written unless the magic is still there.
    bool erase(bool full);

    const std::vector<Clip*>& clips() const { return clipList; }
    // Exact, case-sensitive path.
    Clip* findClip(const QString& path) const;
    // Takes the clip and lists it under a path no other clip has: its own, or when that is taken the
    // first free numbered one; a name that leaves no file name is taken as a rebuild would name the clip.
    // The clip's name, and so its record, stays as it was. With save, the result of writeMetadata.
    bool addClip(RawClip* clip, bool save = false);
    bool removeClip(Clip* clip, bool save);
    void clearClips();

    std::uint64_t sectorCount() const;
    std::uint32_t sectorSize() const;
    // Sectors behind the table's last clip; never below 0.
    std::uint64_t freeSectors() const;

    void setProgressCallback(ProgressCallback callback);
    void reportProgress(float fraction, int operation);

    // Table loading, verification and rebuild (PCFilesystemTable.cpp).
    MetadataStatus readMetadata(bool repair, int level);
    bool verify(int level);
    bool writeCheckClip(std::uint32_t index, bool full);
    bool repair(bool lock);
    CheckStatus check(int level);
    bool isFrameValid(std::uint64_t frame, const QString& cameraId, std::uint64_t minimumTimestamp);
    bool isTimeLapseClip(const RawClip& clip);

    static QString verificationLevelText(int level);
    static QString metadataStatusText(int status);
    static QString checkStatusText(int status);

    // Frame and table access.
    // Exactly length bytes (zeros where the back end delivered less) and what it delivered.
    QByteArray readBytes(std::uint64_t position, std::uint64_t length, std::uint64_t* delivered = nullptr) const;
    QByteArray readFrame(std::uint64_t frame) const;
    QByteArray readFrameHead(std::uint64_t frame) const;
    // The occurrence-th device block of the frame's head, or none when the head does not decode.
    std::shared_ptr<SdiDeviceBlock> readDeviceBlock(std::uint64_t frame, int occurrence = 0) const;
    // Whether a frame head decodes (0 or -2 of the quick decode).
    static bool headDecodes(QByteArray head);
    void setClipType(Clip* clip, ClipType type);
    static QByteArray fillHeader(std::uint32_t clipCount);

    // 0 when the block belongs to the clip, 1 otherwise; frameMatches the other way round.
    static int frameMismatch(const RawClip& clip, const SdiDeviceBlock& block);
    static int frameMatches(const RawClip& clip, const SdiDeviceBlock& block);

private:
    bool checkMagicLocked();
    bool reconstructClip(RawClip& clip, std::uint64_t first);
    std::int64_t findClipEnd(const RawClip& clip, std::int64_t low, std::int64_t high);
    bool isBracketingClip(const RawClip& clip);
    bool isNewest(const RawClip& clip) const;
    std::int64_t searchBound() const;
    void reportMismatch(const RawClip& clip, const SdiDeviceBlock& block, const char* which) const;
    void countShortFrameRead(std::uint64_t frame, std::uint64_t delivered, std::uint64_t wanted) const;
    QString freePath(const RawClip& clip);

    // Table and frame-head reads inside the disk's table and frame area that the back end cut
    // short: a failing device, which verification tells from a damaged table.
    mutable std::atomic<std::uint64_t> shortReads{0};
    // Whether the last verify failed for such a read (under the mutex).
    bool verifyDeviceFailed = false;
    Backend* disk;
    bool ownsBackend;
    std::vector<Clip*> clipList;
    std::vector<std::unique_ptr<RawClip>> rawClipList;
    std::map<QString, Clip*> pathIndex;
    // Per path taken, the copy number from which a numbered one may be free (every one below is
    // taken), so that a table of one name is numbered in one pass. Cleared with any removal.
    std::map<QString, unsigned> nextCopy;
    QMutex mutex;
    ProgressCallback progress;
};
