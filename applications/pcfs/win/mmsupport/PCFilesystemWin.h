#pragma once

#include "PCFilesystemBackend.h"
#include "RawDiskHandle.h"

#include <QMutex>
#include <QString>
#include <cstdint>

// The back end over one disk: file-system offset 0 is disk byte DiskOffset; the geometry is the
// disk's row of the management disk query, read once at construction (0 and 0 when it has none).
// Transfers use positioned reads and writes, so they need no lock of the back end's; the mutex
// still orders them, as the file system expects of its back end. Failures become counts of what
// moved.
class PCFilesystemWin : public PCFilesystem::Backend
{
public:
    PCFilesystemWin(const QString& deviceId, RawDiskHandle&& disk);
    ~PCFilesystemWin() override;

    // What moved of length bytes at position: less at the end of the disk, 0 when the position
    // cannot be reached. A write that would run past the end of the disk writes nothing.
    std::uint64_t read(void* buffer, std::uint64_t length, std::uint64_t position) override;
    std::uint64_t write(const void* buffer, std::uint64_t length, std::uint64_t position) override;
    bool flush() override;
    std::uint64_t sectorCount() override;
    std::uint32_t sectorSize() override;

    // Debug lines for every transfer (off: a clip read is many transfers).
    static void setTransferLogging(bool enabled);

private:
    bool queryGeometry();
    std::uint64_t readSectors(void* buffer, std::uint64_t length, std::uint64_t diskPosition);
    std::uint64_t writeSectors(const void* buffer, std::uint64_t length, std::uint64_t diskPosition);

    QString deviceId;
    RawDiskHandle disk;
    std::uint64_t totalSectors = 0;
    std::uint32_t bytesPerSector = 0;
    QMutex mutex;
};
