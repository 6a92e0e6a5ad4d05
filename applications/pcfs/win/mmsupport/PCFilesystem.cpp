/*
 * Holds the clips of one module in memory and carries changes to the disk through the back end.
 * rawClipList owns the clips, while clipList and pathIndex point to them; addClip, removeClip and
 * clearClips change the three together, and writeMetadata writes the header and one record per
 * clip in list order. The frame readers return blocks of a fixed size and count short reads apart,
 * so a failing read still yields something to decode. erase and checkMagic take the mutex; the
 * other methods here do not.
 */
#include "PCFilesystem.h"

#include "MediaModuleLayout.h"
#include "MmSupportLogging.h"
#include "PCFilesystemBackend.h"
#include "PCFilesystemRawClip.h"
#include "SdiMetadata.h"
#include "SdiMetadataCodec.h"

#include <QDebug>
#include <QMutexLocker>
#include <algorithm>
#include <cstring>

namespace {

constexpr int EraseSpanBytes = 6656; // 13 sectors: a frame's last 1024 bytes and the next one's head

} // namespace

PCFilesystem::PCFilesystem(Backend* backend, bool owns)
    : disk(backend)
    , ownsBackend(owns)
{
}

PCFilesystem::~PCFilesystem()
{
    clearClips();
    if (ownsBackend) {
        delete disk;
    }
}

std::uint64_t PCFilesystem::sectorCount() const
{
    return disk != nullptr ? disk->sectorCount() : 0;
}

std::uint32_t PCFilesystem::sectorSize() const
{
    return disk != nullptr ? disk->sectorSize() : 0;
}

std::uint64_t PCFilesystem::freeSectors() const
{
    const MediaModuleCapacity capacity{sectorCount(), sectorSize()};
    if (rawClipList.empty()) {
        return capacity.freeSectors(true, 0);
    }
    // The last clip in the table marks the end of the used area: first frame 100 and 50 frames
    // give end 150, the first frame behind it.
    const RawClip& last = *rawClipList.back();
    const std::uint64_t end = last.firstFrame + last.frameCount;
    // A first frame and count that wrap are no end on this disk: nothing is free behind them.
    return end < last.firstFrame ? 0 : capacity.freeSectors(false, end);
}

// The buffer starts as zeros and keeps its full length after a short read, so its size says
// nothing about success; delivered tells how much came from the disk, 0 without a back end.
QByteArray PCFilesystem::readBytes(std::uint64_t position, std::uint64_t length, std::uint64_t* delivered) const
{
    QByteArray bytes(int(length), '\0');
    const std::uint64_t got = disk != nullptr ? disk->read(bytes.data(), length, position) : 0;
    if (delivered != nullptr) {
        *delivered = got;
    }
    return bytes;
}

QByteArray PCFilesystem::readFrame(std::uint64_t frame) const
{
    std::uint64_t offset = 0;
    if (!MediaModuleLayout::frameOffset(frame, offset)) {
        return QByteArray(int(MediaModuleLayout::FrameBytes), '\0');
    }
    std::uint64_t delivered = 0;
    QByteArray bytes = readBytes(offset, MediaModuleLayout::FrameBytes, &delivered);
    countShortFrameRead(frame, delivered, MediaModuleLayout::FrameBytes);
    return bytes;
}

QByteArray PCFilesystem::readFrameHead(std::uint64_t frame) const
{
    std::uint64_t offset = 0;
    if (!MediaModuleLayout::frameOffset(frame, offset)) {
        return QByteArray(MediaModuleLayout::FrameHeadBytes, '\0');
    }
    std::uint64_t delivered = 0;
    QByteArray bytes = readBytes(offset, MediaModuleLayout::FrameHeadBytes, &delivered);
    countShortFrameRead(frame, delivered, MediaModuleLayout::FrameHeadBytes);
    return bytes;
}

// With a capacity of 1000 frames, a short read of frame 999 is counted and one of frame 1000 is
// not.
void PCFilesystem::countShortFrameRead(std::uint64_t frame, std::uint64_t delivered, std::uint64_t wanted) const
{
    // A frame past the area's last whole frame may lie partly off the disk: short there is no fault.
    if (delivered < wanted && frame < MediaModuleCapacity{sectorCount(), sectorSize()}.frameCapacity()) {
        ++shortReads;
    }
}

// Returns the device block at position occurrence, counted from 0 among device blocks, or null
// when the head does not decode or holds too few.
std::shared_ptr<SdiDeviceBlock> PCFilesystem::readDeviceBlock(std::uint64_t frame, int occurrence) const
{
    QByteArray head = readFrameHead(frame);
    SdiMetadataCodec codec;
    const int result = codec.decodeHead(reinterpret_cast<uint32_t*>(head.data()), std::size_t(head.size()), 1920, 1080);
    std::shared_ptr<SdiDeviceBlock> found;
    if (result == SdiMetadataCodec::Ok || result == SdiMetadataCodec::Corrected) {
        const SdiMetadata record = codec.metadata();
        int seen = 0;
        for (int i = 0; i < int(record.blockCount); ++i) {
            const SdiMetadataBlock* block = record.block(i);
            // seen rises only for device blocks, as the tests before it must pass first: with the
            // types device, other, device, occurrence 1 finds the third block.
            if (block != nullptr && block->type() == SdiMetadataBlock::TypeDevice && seen++ == occurrence) {
                found = std::make_shared<SdiDeviceBlock>(SdiDeviceBlock::version3Copy(*block));
                break;
            }
        }
    }
    codec.close();
    return found;
}

// The head comes by value because the codec is given a writable pointer; data() detaches the copy,
// so the caller's bytes stay as they were.
bool PCFilesystem::headDecodes(QByteArray head)
{
    SdiMetadataCodec codec;
    const int result = codec.decodeHead(reinterpret_cast<uint32_t*>(head.data()), std::size_t(head.size()), 1920, 1080);
    codec.close();
    return result == SdiMetadataCodec::Ok || result == SdiMetadataCodec::Corrected;
}

bool PCFilesystem::checkMagic()
{
    QMutexLocker lock(&mutex);
    return checkMagicLocked();
}

// For callers that already hold the mutex, as erase does.
bool PCFilesystem::checkMagicLocked()
{
    std::uint64_t delivered = 0;
    const QByteArray magic = readBytes(MediaModuleLayout::MagicOffset, MediaModuleLayout::MagicSize, &delivered);
    qCDebug(lcMmSupport) << "Received magic: " << magic.toHex() << " size read: " << delivered;
    qCDebug(lcMmSupport) << "Magic str: " << magic;
    if (magic == QByteArray(MediaModuleLayout::Magic)) {
        qCDebug(lcMmSupport) << "Magic numbers match, valid PC Filesystem";
        return true;
    }
    qCDebug(lcMmSupport) << "Magic numbers do not match";
    return false;
}

QByteArray PCFilesystem::fillHeader(std::uint32_t clipCount)
{
    return MediaModuleHeader::block(clipCount);
}

bool PCFilesystem::writeMetadata()
{
    qCDebug(lcMmSupport) << "Writing metadata";
    if (disk == nullptr || rawClipList.size() > size_t(MediaModuleLayout::MaxClipCount)) {
        // More records than the table holds would run into the frames.
        return false;
    }
    QByteArray table = fillHeader(std::uint32_t(rawClipList.size()));
    for (const auto& clip : rawClipList) {
        table += clip->writeRecord();
    }
    const std::uint64_t written =
        disk->write(table.constData(), std::uint64_t(table.size()), MediaModuleLayout::HeaderOffset);
    return written == std::uint64_t(table.size()) && disk->flush();
}

// The clips are dropped first, so writeMetadata stores a count of 0, and Clip pointers handed out
// earlier are dead even when the erase then fails. Success needs the magic, the table, each span
// and the final flush.
bool PCFilesystem::erase(bool full)
{
    QMutexLocker lock(&mutex);
    clearClips();
    reportProgress(0.0f, EraseOperation);
    bool result = false;
    // The volume may have been swapped or rewritten since it was mounted: erase only a module.
    if (checkMagicLocked() && writeMetadata()) {
        const std::uint64_t frames = full ? MediaModuleCapacity{sectorCount(), sectorSize()}.frameCapacity() : 2;
        const QByteArray zeros(EraseSpanBytes, '\0');
        result = true;
        for (std::uint64_t n = 0; n < frames; ++n) {
            std::uint64_t frameStart = 0;
            if (!MediaModuleLayout::frameOffset(n, frameStart)) {
                result = false;
                break;
            }
            // A span starts 1024 bytes before its frame and, being 6656 long, covers the frame's
            // first 5632 bytes. The maximum keeps it from starting in front of the frame area,
            // where the table lies.
            const std::uint64_t position = std::max(MediaModuleLayout::FrameAreaOffset, frameStart - 1024);
            if (disk->write(zeros.constData(), EraseSpanBytes, position) != std::uint64_t(EraseSpanBytes)) {
                result = false;
                break;
            }
            // Stays below 1 inside the loop: a quick erase reports 0 and 0.5 here, and the closing
            // 1 follows after a failure too.
            reportProgress(float(n) / float(frames), EraseOperation);
        }
        if (result) {
            result = disk->flush();
        }
        qCDebug(lcMmSupport) << "Erasing completed " << (result ? "successfully" : "unsuccessfully");
    }
    reportProgress(1.0f, EraseOperation);
    return result;
}

PCFilesystem::Clip* PCFilesystem::findClip(const QString& path) const
{
    const auto found = pathIndex.find(path);
    return found != pathIndex.end() ? found->second : nullptr;
}

// Takes ownership of the clip. Its path is chosen before it enters the index, so it cannot collide
// with itself; if saving fails, the result is false but the clip stays added.
bool PCFilesystem::addClip(RawClip* clip, bool save)
{
    if (clip == nullptr) {
        return false;
    }
    clip->path = freePath(*clip);
    rawClipList.emplace_back(clip);
    clipList.push_back(clip);
    pathIndex.emplace(clip->path, clip);
    return save ? writeMetadata() : true;
}

QString PCFilesystem::freePath(const RawClip& clip)
{
    // Names meet: records of one name, names apart only in what a file name cannot carry, clips rebuilt
    // from frames of one second. Each clip must still be reachable, so a later one is numbered.
    const QString name =
        Clip::namesAFile(clip.name) ? clip.name : MediaModuleLayout::clipFileName(clip.timestamp, clip.cameraId);
    const QString path = QLatin1Char('/') + Clip::fileNameFor(name, clip.type);
    if (pathIndex.count(path) == 0) {
        return path;
    }
    // nextCopy remembers the next number to try for each path, so many equal names do not search
    // from 2 again: the first clip keeps the plain path, the second gets copy 2, the third copy 3.
    // The loop passes over numbers whose path another clip already occupies.
    unsigned& copy = nextCopy.try_emplace(path, 2u).first->second;
    QString numbered;
    do {
        numbered = QLatin1Char('/') + Clip::fileNameFor(name, clip.type, copy++);
    } while (pathIndex.count(numbered) != 0);
    return numbered;
}

bool PCFilesystem::removeClip(Clip* clip, bool save)
{
    // The clip is not dereferenced until one of the lists is known to hold it, so a pointer to a
    // clip already removed yields false.
    const auto inClips = std::find(clipList.begin(), clipList.end(), clip);
    const auto inRaw = std::find_if(rawClipList.begin(), rawClipList.end(),
                                    [clip](const std::unique_ptr<RawClip>& raw) { return raw.get() == clip; });
    if (inClips == clipList.end() && inRaw == rawClipList.end()) {
        return false;
    }
    // The index entry must go while the clip is alive, since its path is the key and erasing from
    // rawClipList deletes it. An entry that points to a different clip is left alone.
    const auto indexed = pathIndex.find(clip->path);
    if (indexed != pathIndex.end() && indexed->second == clip) {
        pathIndex.erase(indexed);
    }
    if (inClips != clipList.end()) {
        clipList.erase(inClips);
    }
    if (inRaw != rawClipList.end()) {
        rawClipList.erase(inRaw); // deletes it
    }
    nextCopy.clear(); // its number may be free again
    return save ? writeMetadata() : true;
}

void PCFilesystem::clearClips()
{
    // The bare pointers go before rawClipList, whose clearing deletes the clips.
    nextCopy.clear();
    pathIndex.clear();
    clipList.clear();
    rawClipList.clear();
}

void PCFilesystem::setProgressCallback(ProgressCallback callback)
{
    progress = std::move(callback);
}

void PCFilesystem::reportProgress(float fraction, int operation)
{
    if (progress) {
        progress(fraction, operation);
    }
}

void PCFilesystem::setClipType(Clip* clip, ClipType type)
{
    if (clip != nullptr) {
        clip->setType(type);
    }
}

// Gives 0 when both the camera id built from the block and its stream id agree with the clip, and
// 1 as soon as either differs; frameMatches turns the result round.
int PCFilesystem::frameMismatch(const RawClip& clip, const SdiDeviceBlock& block)
{
    const QString id = MediaModuleLayout::cameraIdText(block.modelCode(), block.serialNumber());
    return id == clip.cameraId && block.streamId() == clip.clipNumber ? 0 : 1;
}

int PCFilesystem::frameMatches(const RawClip& clip, const SdiDeviceBlock& block)
{
    return 1 - frameMismatch(clip, block);
}
