/*
 * Carries a file system's reads and writes to one raw disk by adding DiskOffset to each position.
 * read and write hold the mutex, check that the shifted position fits in 64 bits and go through
 * readSectors or writeSectors; a PCFSException thrown on the way is logged and becomes a count of
 * 0. The geometry is filled in by the constructor and afterwards only read, by sectorCount and
 * sectorSize.
 */
#include "PCFilesystemWin.h"

#include "MediaModuleLayout.h"
#include "MmSupportLogging.h"
#include "PCFSException.h"
#include "WmiQuery.h"

#include <QDebug>
#include <atomic>
#include <exception>
#include <limits>

namespace {

// One switch for every instance; atomic because it is tested inside transfers while another thread
// may set it.
std::atomic<bool> transferLogging{false};

constexpr std::uint64_t DiskHeadBytes = 0x1000000; // the 16 MiB before the frame area

} // namespace

PCFilesystemWin::PCFilesystemWin(const QString& id, RawDiskHandle&& handle)
    : deviceId(id)
    , disk(std::move(handle))
{
    // The result is dropped: a disk without a matching row still gives a usable object, which
    // reports 0 sectors of size 0.
    queryGeometry();
}

PCFilesystemWin::~PCFilesystemWin() = default;

void PCFilesystemWin::setTransferLogging(bool enabled)
{
    transferLogging = enabled;
}

bool PCFilesystemWin::queryGeometry()
{
    try {
        WmiQuery query("SELECT DeviceId, BytesPerSector, TotalSectors FROM Win32_DiskDrive");
        while (query.next()) {
            if (QString::fromStdString(query.stringValue("DeviceID")) == deviceId) {
                bytesPerSector = query.uintValue("BytesPerSector");
                totalSectors = std::uint64_t(query.longLongValue("TotalSectors"));
                break;
            }
        }
    } catch (const std::exception&) {
        // No facts about the disk: its sizes stay 0.
    }
    return bytesPerSector > 0 && totalSectors > 0;
}

std::uint64_t PCFilesystemWin::read(void* buffer, std::uint64_t length, std::uint64_t position)
{
    QMutexLocker lock(&mutex);
    try {
        // Tested before the addition, because an unsigned sum past the 64-bit maximum would wrap
        // round to a low disk position and read the wrong bytes.
        if (position > std::numeric_limits<std::uint64_t>::max() - MediaModuleLayout::DiskOffset) {
            throw PCFSException("Failed to set file pointer position");
        }
        const std::uint64_t count = readSectors(buffer, length, position + MediaModuleLayout::DiskOffset);
        if (transferLogging) {
            qCDebug(lcMmSupport) << "Read bytes: " << count;
        }
        return count;
    } catch (const PCFSException& error) {
        qCDebug(lcMmSupport) << error.what();
        return 0;
    }
}

std::uint64_t PCFilesystemWin::write(const void* buffer, std::uint64_t length, std::uint64_t position)
{
    QMutexLocker lock(&mutex);
    try {
        if (position > std::numeric_limits<std::uint64_t>::max() - MediaModuleLayout::DiskOffset) {
            throw PCFSException("Failed to set file pointer position");
        }
        const std::uint64_t count = writeSectors(buffer, length, position + MediaModuleLayout::DiskOffset);
        if (transferLogging) {
            qCDebug(lcMmSupport) << "Wrote bytes: " << count;
        }
        return count;
    } catch (const PCFSException& error) {
        qCDebug(lcMmSupport) << error.what();
        return 0;
    }
}

std::uint64_t PCFilesystemWin::readSectors(void* buffer, std::uint64_t length, std::uint64_t diskPosition)
{
    if (length == 0) {
        return 0;
    }
    const std::int64_t got = disk.read(buffer, length, diskPosition);
    if (got < 0) {
        throw PCFSException("Reading failed");
    }
    // A short count is passed on as it is; only a negative one is a failure.
    return std::uint64_t(got);
}

std::uint64_t PCFilesystemWin::writeSectors(const void* buffer, std::uint64_t length, std::uint64_t diskPosition)
{
    // Comes before the range check, so an empty write past the end of the disk returns 0 without
    // an exception.
    if (length == 0) {
        return 0;
    }
    // A write that cannot be whole writes nothing: a table cut at the end of the disk would leave
    // a header describing records that are not there.
    const std::uint64_t end = disk.size();
    // Subtracting avoids the overflow that diskPosition + length could have, and the first test
    // keeps the difference from wrapping. With end 1000 and diskPosition 900, a length of 100
    // passes and 101 throws.
    if (diskPosition > end || length > end - diskPosition) {
        throw PCFSException("Writing failed");
    }
    const std::int64_t put = disk.write(buffer, length, diskPosition);
    if (put < 0) {
        throw PCFSException("Writing failed");
    }
    return std::uint64_t(put);
}

bool PCFilesystemWin::flush()
{
    return disk.flush();
}

std::uint64_t PCFilesystemWin::sectorCount()
{
    if (bytesPerSector == 0) {
        return 0;
    }
    // With 512-byte sectors the head is 32768 sectors, so a disk of 100000 reports 67232. A disk
    // no larger than the head reports 0 instead of wrapping.
    const std::uint64_t head = DiskHeadBytes / bytesPerSector;
    return totalSectors > head ? totalSectors - head : 0;
}

std::uint32_t PCFilesystemWin::sectorSize()
{
    return bytesPerSector;
}
