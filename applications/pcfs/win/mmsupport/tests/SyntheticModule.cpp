/*
 * Answers reads and writes like a media module's disk without storing one. bytesAt builds the
 * content on request from the magic, the table, the encoded frames and, last, the written spans;
 * what was not described reads as zeros. read and write add the disk's end, the counters and the
 * failures a test has asked for. Frames are encoded when first needed and cached, and setFrame
 * drops the cached bytes so that a later read shows the new fields.
 */
#include "SyntheticModule.h"

#include "SdiMetadata.h"
#include "SdiMetadataCodec.h"

#include <QtEndian>
#include <algorithm>
#include <array>
#include <cstring>

namespace {

constexpr std::uint64_t TableEnd = MediaModuleLayout::FrameAreaOffset;

// Stored little-endian on any host, and by memcpy since nothing guarantees that the offset is
// aligned for T.
template <class T>
void put(std::array<char, MediaModuleLayout::BlockSize>& block, int offset, T value)
{
    value = qToLittleEndian(value);
    std::memcpy(block.data() + offset, &value, sizeof(T));
}

} // namespace

// sectors covers the frame area alone; read and write add TableEnd to get the disk's end. With
// frameArea 2.5 the disk ends in the middle of frame 2, rounded down to a whole sector.
SyntheticModule::SyntheticModule(double frameArea, std::uint32_t sectorSize)
    : sectors(std::uint64_t(frameArea * double(MediaModuleLayout::FrameBytes)) / sectorSize)
    , sectorBytes(sectorSize)
    , magicBytes(MediaModuleLayout::Magic)
    , table(int(TableEnd - MediaModuleLayout::HeaderOffset), '\0')
{
}

void SyntheticModule::setFrame(std::uint64_t n, const Device& device, std::uint32_t frameNumber)
{
    frames[n] = {device, frameNumber};
    // frameBytes looks at the spoiled frames and the caches before it encodes, so old entries have
    // to go or the new fields would not show. ~0ull marks the whole-frame cache as empty.
    heads.erase(n);
    spoiled.erase(n);
    if (lastWhole.first == n) {
        lastWhole.first = ~0ull;
    }
}

void SyntheticModule::setClipFrames(std::uint64_t first, std::uint64_t count, Device device)
{
    const std::uint64_t start = device.timestamp;
    for (std::uint64_t i = 0; i < count; ++i) {
        // Computed from the clip's start on a private copy of the device: frame 2 of the clip gets
        // start + 66666.
        device.timestamp = start + i * 33333;
        setFrame(first + i, device, std::uint32_t(i));
    }
}

void SyntheticModule::spoilFrame(std::uint64_t n)
{
    // lastWhole may keep the old encoding, but frameBytes asks spoiled first, and setFrame clears
    // it before the frame is described again.
    frames.erase(n);
    heads.erase(n);
    spoiled[n] = QByteArray(int(MediaModuleLayout::FrameBytes), '\x55');
}

void SyntheticModule::setTable(std::uint32_t firstGuard, std::uint32_t count, std::uint32_t lastGuard,
                               const std::vector<QByteArray>& records)
{
    table.fill('\0');
    std::array<char, MediaModuleLayout::BlockSize> header{};
    put<quint32>(header, 0, firstGuard);
    // Written as given, not taken from records, so a table can claim more or fewer records than it
    // holds.
    put<quint32>(header, 4, count);
    put<quint32>(header, 2044, lastGuard);
    std::memcpy(table.data(), header.data(), header.size());
    // Block 0 is the header, so record i goes to block i + 1, and the caller has to keep the
    // records within the table region. A short record leaves zeros behind it, a long one is cut to
    // the block.
    for (size_t i = 0; i < records.size(); ++i) {
        std::memcpy(table.data() + (i + 1) * MediaModuleLayout::BlockSize, records[i].constData(),
                    size_t(std::min(records[i].size(), MediaModuleLayout::BlockSize)));
    }
}

QByteArray SyntheticModule::encode(std::uint64_t n) const
{
    const auto described = frames.find(n);
    if (described == frames.end()) {
        return QByteArray(int(MediaModuleLayout::FrameBytes), '\0');
    }
    const Device& d = described->second.first;
    SdiMetadata record;
    record.clear();
    record.magic = SdiMetadata::magicValue;
    SdiMetadataBlock block;
    // Version 3 adds the flags word at offset 40, and the first header value grows from 9 to 10
    // with it.
    block.setHeader(d.version >= 3 ? 10 : 9, SdiMetadataBlock::TypeDevice, d.version);
    block.setU32(4, d.cameraType);
    block.setU32(8, d.cameraNumber);
    block.setU32(12, d.clipNumber);
    block.setI64(16, std::int64_t(d.timestamp));
    block.setU32(24, described->second.second);
    if (d.version >= 3) {
        block.setU32(40, d.flags);
    }
    record.appendBlock(block);
    record.parseDirectory();
    return SdiMetadataCodec::encodeFrame(record, {});
}

// end is the offset within the frame where the wanted bytes stop; up to FrameHeadBytes the small
// cached head is enough. A whole-frame result holds until another frame is encoded whole, so
// bytesAt copies from it at once.
const QByteArray& SyntheticModule::frameBytes(std::uint64_t n, std::uint64_t end) const
{
    const auto bad = spoiled.find(n);
    if (bad != spoiled.end()) {
        return bad->second;
    }
    if (end <= std::uint64_t(MediaModuleLayout::FrameHeadBytes)) {
        auto found = heads.find(n);
        if (found == heads.end()) {
            found = heads.emplace(n, encode(n).left(MediaModuleLayout::FrameHeadBytes)).first;
        }
        return found->second;
    }
    if (lastWhole.first != n) {
        lastWhole = {n, encode(n)};
    }
    return lastWhole.second;
}

QByteArray SyntheticModule::bytesAt(std::uint64_t position, std::uint64_t length) const
{
    QByteArray out(int(length), '\0');
    // Each pass handles one region and cuts run to that region's end, so a request may span the
    // magic, the table and several frames. The gap between magic and table falls to the last
    // branch and keeps its zeros.
    for (std::uint64_t i = 0; i < length;) {
        const std::uint64_t p = position + i;
        std::uint64_t run = length - i;
        if (p < std::uint64_t(MediaModuleLayout::MagicSize)) {
            run = std::min<std::uint64_t>(run, MediaModuleLayout::MagicSize - p);
            for (std::uint64_t k = 0; k < run; ++k) {
                out[int(i + k)] = p + k < std::uint64_t(magicBytes.size()) ? magicBytes[int(p + k)] : '\0';
            }
        } else if (p >= MediaModuleLayout::HeaderOffset && p < TableEnd) {
            run = std::min(run, TableEnd - p);
            std::memcpy(out.data() + i, table.constData() + (p - MediaModuleLayout::HeaderOffset), size_t(run));
        } else if (p >= TableEnd) {
            const std::uint64_t n = (p - TableEnd) / MediaModuleLayout::FrameBytes;
            const std::uint64_t within = (p - TableEnd) % MediaModuleLayout::FrameBytes;
            run = std::min(run, MediaModuleLayout::FrameBytes - within);
            // Frames not described are already zero in out, so encoding them is spared.
            if (frames.count(n) != 0 || spoiled.count(n) != 0) {
                std::memcpy(out.data() + i, frameBytes(n, within + run).constData() + within, size_t(run));
            }
        } else {
            run = std::min(run, MediaModuleLayout::HeaderOffset - p);
        }
        i += run;
    }
    // What was written lies over everything.
    for (const auto& span : written) {
        // Copies the overlap of span and request: a 512-byte span at 1000 and a request for 100
        // bytes at 1200 give 1200 to 1300, taken from byte 200 of the span. Without an overlap
        // begin is not below end.
        const std::uint64_t begin = std::max(span.first, position);
        const std::uint64_t end = std::min(span.first + std::uint64_t(span.second.size()), position + length);
        if (begin < end) {
            std::memcpy(out.data() + (begin - position), span.second.constData() + (begin - span.first),
                        size_t(end - begin));
        }
    }
    return out;
}

std::uint64_t SyntheticModule::read(void* buffer, std::uint64_t length, std::uint64_t position)
{
    const std::uint64_t disk = sectors * sectorBytes + TableEnd;
    // Counted before the checks, so reads that deliver nothing are included; frameReads grows just
    // for those that pass them.
    ++reads;
    // A negative readsLeft means no limit; failReadsAfter(2) lets two reads through and then stays
    // at 0. A read beyond the end uses none of them up.
    if (readsLeft == 0 || position >= disk) {
        return 0;
    }
    if (readsLeft > 0) {
        --readsLeft;
    }
    const std::uint64_t n = std::min(length, disk - position);
    if (position >= TableEnd) {
        ++frameReads;
    }
    const QByteArray bytes = bytesAt(position, n);
    std::memcpy(buffer, bytes.constData(), size_t(n));
    return n;
}

std::uint64_t SyntheticModule::write(const void* buffer, std::uint64_t length, std::uint64_t position)
{
    const std::uint64_t disk = sectors * sectorBytes + TableEnd;
    // A write fits whole or is refused. With position > disk ruled out first, the subtraction
    // cannot wrap, whereas position + length could near the 64-bit limit.
    if (writesRefused || position > disk || length > disk - position) {
        return 0;
    }
    writes.emplace_back(position, length);
    // A write wholly inside the table changes the table itself, so a later setTable replaces it;
    // other writes are kept as spans by position.
    if (position >= MediaModuleLayout::HeaderOffset && position + length <= TableEnd) {
        std::memcpy(table.data() + (position - MediaModuleLayout::HeaderOffset), buffer, size_t(length));
    } else {
        written[position] = QByteArray(static_cast<const char*>(buffer), int(length));
    }
    return length;
}

bool SyntheticModule::flush()
{
    ++flushes;
    return true;
}

QByteArray clipRecord(const QByteArray& cameraId, std::uint32_t clipNumber, std::uint64_t first, std::uint64_t count,
                      std::uint64_t timestamp, const QByteArray& name, std::uint32_t flags, std::uint32_t firstGuard,
                      std::uint32_t lastGuard)
{
    std::array<char, MediaModuleLayout::BlockSize> record{};
    put<quint32>(record, 0, firstGuard);
    // At most 11 characters from offset 4 reach offset 14, leaving a zero byte before the clip
    // number at 16.
    std::memcpy(record.data() + 4, cameraId.constData(), size_t(std::min(cameraId.size(), 11)));
    put<quint32>(record, 16, clipNumber);
    put<quint64>(record, 24, first);
    put<quint64>(record, 32, count);
    put<quint64>(record, 40, timestamp);
    // At most 255 characters from offset 48 reach offset 302, so the byte at 303 stays zero and
    // ends the name before the flags at 304.
    std::memcpy(record.data() + 48, name.constData(), size_t(std::min(name.size(), 255)));
    put<quint32>(record, 304, flags);
    put<quint32>(record, 2044, lastGuard);
    return QByteArray(record.data(), int(record.size()));
}
