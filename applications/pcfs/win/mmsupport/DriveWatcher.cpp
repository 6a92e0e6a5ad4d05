/*
 * Keeps the list of known disks in step with what a disk query reports, and starts or ends a
 * mounter for each module among them. A round handles departures first and arrivals second, and
 * reports both through the event writer. Disks are told apart by path and serial number together.
 */
#include "DriveWatcher.h"

#include "FileSystemHelpers.h"
#include "MmSupportLogging.h"
#include "PCFilesystem.h"
#include "PCFilesystemWin.h"
#include "WmiQuery.h"

#include <QDebug>
#include <algorithm>
#include <exception>

DriveWatcher::DriveWatcher(EventWriter eventWriter, MountSettings mountSettings, MounterFactory mounterFactory)
    : events(std::move(eventWriter))
    , settings(std::move(mountSettings))
    , factory(std::move(mounterFactory))
{
    if (!factory) {
        // The lambda holds this and reads the settings when a mounter is made, so the watcher must
        // stay at its address.
        factory = [this](const QString& deviceId) { return std::make_unique<Mounter>(deviceId, settings); };
    }
}

DriveWatcher::~DriveWatcher()
{
    // Every mount is asked to end before the first wait, so they can wind down side by side
    // instead of one after another.
    for (DriveEntry& entry : known) {
        if (entry.mounter) {
            entry.mounter->removeMountPoint();
        }
    }
    for (DriveEntry& entry : known) {
        if (entry.mounter) {
            entry.mounter->join();
        }
    }
}

std::vector<DriveEntry> DriveWatcher::listDisks()
{
    std::vector<DriveEntry> disks;
    try {
        WmiQuery query("SELECT DeviceId, SerialNumber FROM Win32_DiskDrive");
        while (query.next()) {
            DriveEntry entry;
            entry.serialNumber = QString::fromStdString(query.stringValue("SerialNumber"));
            entry.deviceId = QString::fromStdString(query.stringValue("DeviceID"));
            disks.push_back(std::move(entry));
        }
    } catch (const std::exception&) {
        // What was listed until then stands.
    }
    return disks;
}

void DriveWatcher::scanDrives()
{
    const std::vector<DriveEntry> current = listDisks();
    // Departures go first so that a different disk at the same path, say a new serial number at an
    // unchanged device path, is mounted only after the old mount's thread has finished.
    for (auto it = known.begin(); it != known.end();) {
        const bool present =
            std::any_of(current.begin(), current.end(), [&](const DriveEntry& disk) { return disk.sameDisk(*it); });
        if (present) {
            ++it;
            continue;
        }
        events(QStringLiteral("Unmounting drive %1:%2").arg(it->deviceId, it->serialNumber));
        if (it->mounter) {
            it->mounter->removeMountPoint();
            it->mounter->join();
        }
        // The entry owns the mounter, so it may go only after the join above. erase() returns the
        // next entry, which is why this path does not advance the iterator itself.
        it = known.erase(it);
    }
    for (const DriveEntry& disk : current) {
        const bool seen =
            std::any_of(known.begin(), known.end(), [&](const DriveEntry& entry) { return entry.sameDisk(disk); });
        if (seen) {
            continue;
        }
        events(QStringLiteral("New drive detected %1:%2").arg(disk.deviceId, disk.serialNumber));
        DriveEntry entry{disk.deviceId, disk.serialNumber, nullptr};
        if (probeDisk(disk.deviceId)) {
            events(QStringLiteral("%1:%2 is ixa-drive").arg(disk.deviceId, disk.serialNumber));
            entry.mounter = factory(disk.deviceId);
            if (entry.mounter) {
                entry.mounter->start();
            }
        }
        // A disk without a module is remembered too, with a null mounter. Otherwise it would be
        // reported and probed again in every round.
        known.push_back(std::move(entry));
    }
}

bool DriveWatcher::probeDisk(const QString& deviceId)
{
    try {
        PCFilesystem filesystem(
            new PCFilesystemWin(deviceId, FileSystemHelpers::openPhysicalDisk(deviceId, RawDiskHandle::ReadOnly)),
            true);
        return filesystem.checkMagic();
    } catch (const std::exception& error) {
        // A disk that can't be opened or read counts as one without a module, so one bad disk does
        // not end the round.
        qCDebug(lcMmSupport)
            << QStringLiteral("Exception thrown while probing: %1").arg(QString::fromUtf8(error.what()));
        return false;
    }
}
