#pragma once

#include "MediaModuleLayout.h"
#include "PCFilesystemBackend.h"

#include <QByteArray>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// A media module held in memory for the file system's tests: the magic, the table, and frames
// made by the frame encoder from the device fields the test gives, on a disk of any size (only
// what is written or given takes memory). Counts and keeps every transfer.
class SyntheticModule : public PCFilesystem::Backend
{
public:
    struct Device
    {
        std::uint32_t cameraType = 1;
        std::uint32_t cameraNumber = 123;
        std::uint32_t clipNumber = 1;
        std::uint64_t timestamp = 1500000000000000ull;
        std::uint32_t flags = 0;
        int version = 3; // 2: no flags word
    };

    // A disk whose frame area holds frameArea frames (fractions allowed), 512-byte sectors.
    explicit SyntheticModule(double frameArea, std::uint32_t sectorBytes = 512);

    void setMagic(const QByteArray& magic) { magicBytes = magic; }
    // Frame n carries these device fields; frameNumber counts from the clip's first frame.
    void setFrame(std::uint64_t n, const Device& device, std::uint32_t frameNumber = 0);
    // Frames first .. first + count - 1 of one clip, timestamps 33333 us apart.
    void setClipFrames(std::uint64_t first, std::uint64_t count, Device device);
    // Frame n's head no longer decodes.
    void spoilFrame(std::uint64_t n);
    // The table region from HeaderOffset: a header of count and these records.
    void setTable(std::uint32_t firstGuard, std::uint32_t count, std::uint32_t lastGuard,
                  const std::vector<QByteArray>& records);
    // Every write fails (a write-protected or dying disk).
    void refuseWrites() { writesRefused = true; }
    // After this many more reads every read delivers nothing (a device that fails).
    void failReadsAfter(int count) { readsLeft = count; }

    std::uint64_t read(void* buffer, std::uint64_t length, std::uint64_t position) override;
    std::uint64_t write(const void* buffer, std::uint64_t length, std::uint64_t position) override;
    bool flush() override;
    std::uint64_t sectorCount() override { return sectors; }
    std::uint32_t sectorSize() override { return sectorBytes; }

    // The bytes at position as the disk now holds them.
    QByteArray bytesAt(std::uint64_t position, std::uint64_t length) const;

    std::vector<std::pair<std::uint64_t, std::uint64_t>> writes; // position, length
    int frameReads = 0;                                          // reads inside the frame area
    int reads = 0;                                               // every read
    int flushes = 0;

private:
    QByteArray encode(std::uint64_t n) const;
    // Frames are kept by their heads only (what the quick decode reads); a read beyond a head
    // encodes the whole frame again, keeping the last one.
    const QByteArray& frameBytes(std::uint64_t n, std::uint64_t end) const;

    std::uint64_t sectors;
    std::uint32_t sectorBytes;
    QByteArray magicBytes;
    QByteArray table;
    std::map<std::uint64_t, std::pair<Device, std::uint32_t>> frames;
    mutable std::map<std::uint64_t, QByteArray> heads;
    std::map<std::uint64_t, QByteArray> spoiled;
    mutable std::pair<std::uint64_t, QByteArray> lastWhole{~0ull, QByteArray()};
    std::map<std::uint64_t, QByteArray> written; // by position, applied over everything else
    int readsLeft = -1;                          // -1: no failure
    bool writesRefused = false;
};

// A record as the camera writes it.
QByteArray clipRecord(const QByteArray& cameraId, std::uint32_t clipNumber, std::uint64_t first, std::uint64_t count,
                      std::uint64_t timestamp, const QByteArray& name, std::uint32_t flags = 0,
                      std::uint32_t firstGuard = 0, std::uint32_t lastGuard = 0);
