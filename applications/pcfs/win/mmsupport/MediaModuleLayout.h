#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

// The media module's on-disk layout. Offsets are file-system offsets: the back end adds
// DiskOffset to reach the disk byte. Little-endian throughout.
struct MediaModuleLayout
{
    static constexpr std::uint64_t DiskOffset = 0x100000;
    static constexpr const char* Magic = "PCSTORE01";
    static constexpr std::uint64_t MagicOffset = 0;
    static constexpr int MagicSize = 9;
    static constexpr std::uint64_t HeaderOffset = 0x100000;
    static constexpr int BlockSize = 2048;
    // The header and the records share 7168 blocks up to the frame area.
    static constexpr int MaxClipCount = 7167;
    static constexpr std::uint64_t FrameAreaOffset = 0xF00000;
    static constexpr std::uint64_t FrameBytes = 5529600;
    static constexpr std::uint64_t FrameSectors512 = FrameBytes / 512; // 10,800
    static constexpr int FrameHeadBytes = 5632;

    static std::uint64_t recordOffset(int index) { return std::uint64_t(index + 513) * BlockSize; }
    // The frame's file-system offset; false when it does not fit 64 bits.
    static bool frameOffset(std::uint64_t frame, std::uint64_t& offset);

    // "PC" + type code + number of at least 6 digits; empty when both are 0.
    static QString cameraIdText(std::uint32_t cameraType, std::uint32_t cameraNumber);
    // "yyyyMMdd_HHmmss" of the timestamp (microseconds since 1970, UTC) + "_" + the camera id.
    static QString clipFileName(std::uint64_t timestampMicroseconds, const QString& cameraId);
};

// The header block at HeaderOffset.
struct MediaModuleHeader
{
    std::uint32_t firstGuard = 0;
    std::uint32_t clipCount = 0;
    std::uint32_t lastGuard = 0;

    // From a block of BlockSize bytes; false for a shorter one.
    static bool parse(const QByteArray& block, MediaModuleHeader& header);
    // Guards equal and no more clips than the table holds.
    bool isSound() const
    {
        return firstGuard == lastGuard && clipCount <= std::uint32_t(MediaModuleLayout::MaxClipCount);
    }
    // The header the service writes: zeros but the count.
    static QByteArray block(std::uint32_t clipCount);
};

// Capacity figures from the back end's geometry; sectorCount counts the frame area's sectors.
struct MediaModuleCapacity
{
    std::uint64_t sectorCount = 0;
    std::uint32_t sectorSize = 0;

    std::uint64_t areaBytes() const;
    // Frames a full erase visits.
    std::uint64_t frameCapacity() const { return areaBytes() / MediaModuleLayout::FrameBytes; }
    // The highest frame index a rebuilt clip can reach (negative on a disk too small for any).
    std::int64_t searchBound() const;
    // Sectors behind the last clip's end (a frame index); all of them when the table is empty, never
    // below 0. Counted in bytes first, so disks of 4096-byte sectors give their own sectors.
    std::uint64_t freeSectors(bool tableEmpty, std::uint64_t lastClipEnd) const;
    // Whether frames first .. first + count - 1 lie inside the frame area.
    bool holds(std::uint64_t firstFrame, std::uint64_t frameCount) const;
};
