// Loading, verifying and rebuilding the clip table of a PCFilesystem.
#include "PCFilesystem.h"

#include "MediaModuleLayout.h"
#include "MmSupportLogging.h"
#include "PCFilesystemBackend.h"
#include "PCFilesystemRawClip.h"
#include "SdiMetadata.h"
#include "SdiMetadataCodec.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QMutexLocker>
#include <QtEndian>
#include <cstring>

namespace {

// The four bytes at offset must lie inside the block; blocks from readBytes have their full length
// even after a short read.
std::uint32_t wordAt(const QByteArray& block, int offset)
{
    std::uint32_t value = 0;
    std::memcpy(&value, block.constData() + offset, sizeof value);
    return qFromLittleEndian(value);
}

// Compares the first and last four bytes of a block. Only their equality counts, not their value,
// so a block of zeros passes.
bool guardsEqual(const QByteArray& block)
{
    return wordAt(block, 0) == wordAt(block, MediaModuleLayout::BlockSize - 4);
}

QString blockPrintout(const SdiDeviceBlock& block)
{
    // The id as built from a frame, but "PC" and eight zeros for an empty camera.
    QString id = MediaModuleLayout::cameraIdText(block.modelCode(), block.serialNumber());
    if (id.isEmpty()) {
        id = QStringLiteral("PC00000000");
    }
    return QStringLiteral("Clip ID: %1\nDevice serial number: %2\nFrame number: %3\nTimestamp: %4")
        .arg(block.streamId())
        .arg(id)
        .arg(block.frameCounter())
        .arg(block.timestamp());
}

} // namespace

QString PCFilesystem::verificationLevelText(int level)
{
    switch (level) {
    case FastVerification:
        return QStringLiteral("Fast verification");
    case NormalVerification:
        return QStringLiteral("Normal verification");
    case FullVerification:
        return QStringLiteral("Full verification");
    default:
        return QStringLiteral("Unknown verification level");
    }
}

// The status is compared as a whole, not bit by bit: a combination such as 3 matches no case and
// gives a null string.
QString PCFilesystem::metadataStatusText(int status)
{
    switch (status) {
    case MetadataOk:
        return QStringLiteral("Metadata OK");
    case ErrorsFixed:
        return QStringLiteral("Errors fixed in metadata");
    case ErrorsInMetadata:
        return QStringLiteral("Errors in metadata");
    case FailedToFix:
        return QStringLiteral("Failed to fix errors in metadata");
    case DeviceReadError:
        return QStringLiteral("Device read error");
    default:
        return QString();
    }
}

QString PCFilesystem::checkStatusText(int status)
{
    switch (status) {
    case FilesystemOk:
        return QStringLiteral("Filesystem OK");
    case ErrorsCorrected:
        return QStringLiteral("Filesystem errors corrected");
    case ShouldReboot:
        return QStringLiteral("System should be rebooted");
    case ErrorsLeftUncorrected:
        return QStringLiteral("Filesystem errors left uncorrected");
    default:
        return QString();
    }
}

// Signed, so that a disk with nothing to search can give a negative bound: findClipEnd then gets
// an empty range and isFrameValid refuses the frame.
std::int64_t PCFilesystem::searchBound() const
{
    return MediaModuleCapacity{sectorCount(), sectorSize()}.searchBound();
}

// Judges the table by its header and then by its records, stopping at the first that fails. Fast
// looks at the first and last record, Normal at each one, and Full also decodes the frames between
// a clip's ends. The verdict alone is returned; callers that get false must look at
// verifyDeviceFailed before they consider a rebuild.
bool PCFilesystem::verify(int level)
{
    QElapsedTimer timer;
    timer.start();
    qCDebug(lcMmSupport) << "Doing " << verificationLevelText(level);
    qCDebug(lcMmSupport) << "Read metadata header";
    // The counter is not reset between runs, so only its growth since this point tells whether
    // this run met a short read.
    const std::uint64_t shortBefore = shortReads;
    std::uint64_t delivered = 0;
    MediaModuleHeader header;
    MediaModuleHeader::parse(readBytes(MediaModuleLayout::HeaderOffset, MediaModuleLayout::BlockSize, &delivered),
                             header);
    if (delivered < std::uint64_t(MediaModuleLayout::BlockSize)) {
        ++shortReads;
    }
    // Worked out for the log line; the verdict below rests on isSound.
    const bool guards = header.firstGuard == header.lastGuard;
    qCDebug(lcMmSupport) << "Clips: " << header.clipCount << " metadata header "
                         << (guards ? "not corrupted" : "corrupted");
    bool corrupt = shortReads != shortBefore || !header.isSound();
    if (!corrupt && level == FastVerification) {
        // An empty table has no record to check, and clipCount - 1 would wrap around. With one
        // clip, record 0 is simply checked twice.
        if (header.clipCount != 0) {
            corrupt = !writeCheckClip(0, false) || !writeCheckClip(header.clipCount - 1, false);
        }
    } else if (!corrupt) {
        for (std::uint32_t i = 0; i < header.clipCount && !corrupt; ++i) {
            corrupt = !writeCheckClip(i, level == FullVerification);
        }
    }
    // A table is only as damaged as what was read of it: bytes the device failed to deliver are no
    // evidence, and a rebuild on them would overwrite the camera's records.
    verifyDeviceFailed = shortReads != shortBefore;
    if (verifyDeviceFailed) {
        qCDebug(lcMmSupport) << "Device read error during verification";
    }
    qCDebug(lcMmSupport) << "Verification time: " << timer.elapsed() << "ms";
    return !corrupt;
}

void PCFilesystem::reportMismatch(const RawClip& clip, const SdiDeviceBlock& block, const char* which) const
{
    qCDebug(lcMmSupport).noquote() << "Metadata does not match " << which
                                   << " clip's content. Device id or clip number does not match";
    qCDebug(lcMmSupport).noquote() << "Metadata table: " << clip.describe();
    qCDebug(lcMmSupport).noquote() << which << " clip: " << blockPrintout(block);
}

// Checks one record against the frames it points to and writes nothing. The guards, the frame
// range and the blocks of the first and last frame must all agree; full adds a decode of each
// frame. The record is read anew from the disk, so the clip list plays no part and need not be
// loaded.
bool PCFilesystem::writeCheckClip(std::uint32_t index, bool full)
{
    if (index >= std::uint32_t(MediaModuleLayout::MaxClipCount)) {
        return false;
    }
    std::uint64_t delivered = 0;
    const QByteArray record =
        readBytes(MediaModuleLayout::recordOffset(int(index)), MediaModuleLayout::BlockSize, &delivered);
    if (delivered < std::uint64_t(MediaModuleLayout::BlockSize)) {
        // Counted so that verify can put the failure down to the device and not to the table.
        ++shortReads;
        qCDebug(lcMmSupport) << "Clip writecheck fail: " << index << "record unreadable";
        return false;
    }
    if (!guardsEqual(record)) {
        qCDebug(lcMmSupport) << "Clip writecheck fail: " << index << wordAt(record, 16);
        return false;
    }
    const RawClip clip(this, record);
    // The frames looked at are the first and first + count - 1, which for a clip of no frames is the
    // one before its first. A record whose frames run off the disk, or whose last frame would lie
    // before frame 0, has nothing on the disk to be checked against: it fails unread. Within the frame
    // area neither sum wraps.
    if (!MediaModuleCapacity{sectorCount(), sectorSize()}.holds(clip.firstFrame, clip.frameCount) ||
        clip.firstFrame + clip.frameCount == 0) {
        qCDebug(lcMmSupport) << "Clip writecheck fail: " << index << clip.clipNumber << "frames" << clip.firstFrame
                             << clip.frameCount;
        return false;
    }
    // First 100 and count 5 give 104. With count 0 this is 99, so frames 99 and 100 must both
    // belong to the clip, and the full loop below has nothing to decode.
    const std::uint64_t last = clip.firstFrame + clip.frameCount - 1;
    const std::shared_ptr<SdiDeviceBlock> first = readDeviceBlock(clip.firstFrame);
    if (!first) {
        qCDebug(lcMmSupport) << "Clip's (" << clip.clipNumber << ") first frame invalid";
    }
    const std::shared_ptr<SdiDeviceBlock> end = readDeviceBlock(last);
    if (!end) {
        qCDebug(lcMmSupport) << "Clip's (" << clip.clipNumber << ") last frame invalid";
    }
    const bool firstMatches = first && frameMismatch(clip, *first) == 0;
    const bool lastMatches = end && frameMismatch(clip, *end) == 0;
    if (firstMatches && lastMatches) {
        if (!full) {
            return true;
        }
        // Reads and decodes the whole clip, so the time grows with its length.
        for (std::uint64_t n = clip.firstFrame; n <= last; ++n) {
            // The codec gets a writable pointer, but into this local copy: a frame it reports as
            // Corrected passes and the disk stays as it was.
            QByteArray frame = readFrame(n);
            SdiMetadataCodec codec;
            const int result =
                codec.decodeFrame(reinterpret_cast<uint32_t*>(frame.data()), std::size_t(frame.size()), 1920, 1080);
            codec.close();
            if (result != SdiMetadataCodec::Ok && result != SdiMetadataCodec::Corrected) {
                return false;
            }
        }
        return true;
    }
    // Only a block that decoded can be printed; one that did not was logged above.
    if (first && !firstMatches) {
        reportMismatch(clip, *first, "First");
    }
    if (end && !lastMatches) {
        reportMismatch(clip, *end, "Last");
    }
    return false;
}

PCFilesystem::MetadataStatus PCFilesystem::readMetadata(bool repairAllowed, int level)
{
    QMutexLocker lock(&mutex);
    // Emptied before verification, so that no clip of an earlier load remains when one of the
    // returns below is taken.
    clearClips();
    if (!verify(level)) {
        // Asked before repairAllowed, so that even a caller who allows repair gets no rebuild
        // after a failed read.
        if (verifyDeviceFailed) {
            return DeviceReadError;
        }
        if (!repairAllowed) {
            return ErrorsInMetadata;
        }
        // The mutex is already held and QMutex is not recursive by default, so repair(true) would
        // deadlock here.
        return repair(false) ? ErrorsFixed : FailedToFix;
    }
    std::uint64_t delivered = 0;
    // Read a second time because verify keeps its verdict but not the header.
    const QByteArray headerBlock = readBytes(MediaModuleLayout::HeaderOffset, MediaModuleLayout::BlockSize, &delivered);
    MediaModuleHeader header;
    // A short read is no header: its missing bytes would count as zeros.
    if (delivered < std::uint64_t(MediaModuleLayout::BlockSize) || !MediaModuleHeader::parse(headerBlock, header)) {
        return DeviceReadError;
    }
    qCDebug(lcMmSupport) << "Reading metadata, clips found: " << header.clipCount;
    for (std::uint32_t i = 0; i < header.clipCount && i < std::uint32_t(MediaModuleLayout::MaxClipCount); ++i) {
        const QByteArray record =
            readBytes(MediaModuleLayout::recordOffset(int(i)), MediaModuleLayout::BlockSize, &delivered);
        if (delivered < std::uint64_t(MediaModuleLayout::BlockSize)) {
            return DeviceReadError;
        }
        auto* clip = new RawClip(this, record);
        qCDebug(lcMmSupport).noquote() << "Clip " << i << ": " << clip->firstFrame << " - " << clip->lastFrameText();
        // The list takes the clip over; save stays off, as the records have just come from the
        // table.
        addClip(clip);
    }
    return MetadataOk;
}

// Rebuilds the table by walking the frames from 0, each clip starting right behind the one before
// it. The walk ends when the table is full, when no clip can be rebuilt at the next frame, or at a
// clip older than one already found. The result is that of writeMetadata, not whether clips were
// found.
bool PCFilesystem::repair(bool lock)
{
    // Pass false when the mutex is already held, as readMetadata and check do. The unlock stands
    // at the end of the function, so a return added in between would leave the mutex locked.
    if (lock) {
        mutex.lock();
    }
    qCDebug(lcMmSupport) << "Starting Media Module repair";
    QElapsedTimer timer;
    timer.start();
    clearClips();
    reportProgress(0.0f, RepairOperation);
    const double diskBytes = double(sectorCount()) * double(sectorSize());
    auto clip = std::make_unique<RawClip>(this);
    clip->firstFrame = 0;
    // The table holds 7167 records: a rebuild keeps that many at most.
    while (rawClipList.size() < size_t(MediaModuleLayout::MaxClipCount) && reconstructClip(*clip, clip->firstFrame) &&
           isNewest(*clip)) {
        qCDebug(lcMmSupport) << "Reconstructed clip: " << clip->name << ": " << clip->firstFrame << " - "
                             << clip->firstFrame + clip->frameCount - 1;
        // Taken before release(), which leaves the pointer null.
        const std::uint64_t next = clip->firstFrame + clip->frameCount;
        addClip(clip.release());
        reportProgress(diskBytes > 0 ? float(double(next) * double(MediaModuleLayout::FrameBytes) / diskBytes) : 0.0f,
                       RepairOperation);
        clip = std::make_unique<RawClip>(this);
        clip->firstFrame = next;
    }
    clip.reset();
    // A clip of 3 frames becomes 1, while one of 2 keeps both, so the cut never empties a clip.
    if (!rawClipList.empty() && rawClipList.back()->frameCount > 2) {
        // The last clip's final frames may be incomplete if the recording was cut off.
        rawClipList.back()->frameCount -= 2;
    }
    // Reached with an empty list too, when frame 0 starts no clip.
    const bool written = writeMetadata();
    qCDebug(lcMmSupport) << "Repair completed " << (written ? "successfully" : "unsuccessfully") << " restored "
                         << rawClipList.size() << " clips, repairing time " << timer.elapsed() << "ms";
    reportProgress(1.0f, RepairOperation);
    if (lock) {
        mutex.unlock();
    }
    return written;
}

// Fills the clip from the block of its first frame, then searches for its last frame and settles
// the type. False means that the first frame did not decode or that the clip has no frames.
bool PCFilesystem::reconstructClip(RawClip& clip, std::uint64_t first)
{
    const std::int64_t bound = searchBound();
    const std::shared_ptr<SdiDeviceBlock> block = readDeviceBlock(first);
    if (!block) {
        qCDebug(lcMmSupport) << "Invalid clip";
        return false;
    }
    // Camera id and clip number must be set before findClipEnd, which compares other frames'
    // blocks with the clip.
    clip.cameraId = MediaModuleLayout::cameraIdText(block->modelCode(), block->serialNumber());
    clip.clipNumber = block->streamId();
    clip.frameCount = 0;
    // A name already given is kept; otherwise it is built from the first frame's timestamp and
    // camera id.
    if (clip.name.isEmpty()) {
        clip.setName(MediaModuleLayout::clipFileName(std::uint64_t(block->timestamp()), clip.cameraId));
    }
    clip.firstFrame = first;
    clip.timestamp = std::uint64_t(block->timestamp());
    // A search bound below the first frame (a disk too small, or a first frame past the end)
    // finds no end: the clip has no frames.
    const std::int64_t start = first > std::uint64_t(INT64_MAX) ? INT64_MAX : std::int64_t(first);
    const std::int64_t last = findClipEnd(clip, start, bound);
    // First 100 and last 149 give 50 frames; an end before the start gives 0 instead of a huge
    // unsigned count.
    clip.frameCount = last >= start ? std::uint64_t(last - start + 1) : 0;
    ClipType type = Normal;
    // Only clips of up to 59 frames are tested for bracketing, which keeps the test to 12 frame
    // heads at most. Bracketing goes first: the time-lapse flag is looked at only when this test
    // fails.
    if (clip.frameCount >= 1 && clip.frameCount <= 59 && isBracketingClip(clip)) {
        type = Bracketing;
    } else {
        const std::shared_ptr<SdiDeviceBlock> again = readDeviceBlock(first);
        type = again && (again->flags() & 2u) ? TimeLapse : Normal;
    }
    setClipType(&clip, type);
    return clip.frameCount != 0;
}

// Binary search for the clip's last frame. It relies on the clip's frames lying together from low
// on, with none behind the first foreign one. With low 0, high 7 and a clip in frames 0 to 4, it
// tries 3, 5 and 4 and returns 4. If no frame tried matches, the result is low - 1.
std::int64_t PCFilesystem::findClipEnd(const RawClip& clip, std::int64_t low, std::int64_t high)
{
    // Signed, so that a range that closes below frame 0 ends there instead of wrapping around.
    while (low <= high) {
        // Formed this way because low + high could overflow for large frame numbers.
        const std::int64_t mid = low + (high - low) / 2;
        const std::shared_ptr<SdiDeviceBlock> block = readDeviceBlock(std::uint64_t(mid));
        // A frame that does not decode counts as foreign, so the search goes on below it.
        if (block && frameMismatch(clip, *block) == 0) {
            low = mid + 1;
        } else {
            high = mid - 1;
        }
    }
    return high;
}

bool PCFilesystem::isBracketingClip(const RawClip& clip)
{
    const std::uint32_t first = std::uint32_t(clip.firstFrame);
    const std::uint32_t end = first + std::uint32_t(clip.frameCount);
    // Samples every fifth frame: a clip of 12 frames is asked at its frames 0, 5 and 10. One set
    // flag is enough, and a frame that does not decode is passed over.
    for (std::uint32_t n = first; n < end; n += 5) {
        const std::shared_ptr<SdiDeviceBlock> block = readDeviceBlock(n);
        if (block && (block->flags() & 1u)) {
            return true;
        }
    }
    return false;
}

// Compares with the clips already listed, so it must run before the clip itself is added. Equal
// timestamps pass; only a strictly older clip is refused.
bool PCFilesystem::isNewest(const RawClip& clip) const
{
    for (const auto& other : rawClipList) {
        if (other->timestamp > clip.timestamp) {
            return false;
        }
    }
    return true;
}

// Verifies and, if the table is damaged, rebuilds it. Unlike readMetadata it loads no clips when
// the table is good: the clip list stays as it was.
PCFilesystem::CheckStatus PCFilesystem::check(int level)
{
    QMutexLocker lock(&mutex);
    if (verify(level)) {
        return FilesystemOk;
    }
    if (verifyDeviceFailed) {
        // Nothing is known to be wrong with the table: it is left as it is.
        return ErrorsLeftUncorrected;
    }
    const CheckStatus status = repair(false) ? ErrorsCorrected : ErrorsLeftUncorrected;
    qCDebug(lcMmSupport) << "PCFilesystem was repaired " << checkStatusText(status);
    return status;
}

// An empty cameraId or a minimumTimestamp of 0 switches that test off; with both, any frame within
// the bound whose head decodes is valid.
bool PCFilesystem::isFrameValid(std::uint64_t frame, const QString& cameraId, std::uint64_t minimumTimestamp)
{
    const std::int64_t bound = searchBound();
    // The sign is tested first, since a bound of -1 cast to unsigned would let every frame
    // through.
    if (bound < 0 || frame > std::uint64_t(bound)) {
        return false;
    }
    const std::shared_ptr<SdiDeviceBlock> block = readDeviceBlock(frame);
    if (!block) {
        return false;
    }
    if (!cameraId.isEmpty() && cameraId != MediaModuleLayout::cameraIdText(block->modelCode(), block->serialNumber())) {
        return false;
    }
    return minimumTimestamp == 0 || std::uint64_t(block->timestamp()) >= minimumTimestamp;
}

// Asks the first frame on the disk, not the clip's stored type; a frame that does not decode
// counts as no time-lapse.
bool PCFilesystem::isTimeLapseClip(const RawClip& clip)
{
    const std::shared_ptr<SdiDeviceBlock> block = readDeviceBlock(clip.firstFrame);
    return block && (block->flags() & 2u);
}
