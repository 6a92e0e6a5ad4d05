#pragma once

#include "Mounter.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

// One physical disk as the watcher knows it.
struct DriveEntry
{
    QString deviceId;     // the disk's device path, used as given to open it
    QString serialNumber; // empty when the system has none
    std::unique_ptr<Mounter> mounter;

    bool sameDisk(const DriveEntry& other) const
    {
        return deviceId == other.deviceId && serialNumber == other.serialNumber;
    }
};

// Notices media modules coming and going: each round lists the disks, ends the mounts of the
// disks that went, probes the new ones for the module's magic and mounts each module found.
// Threads: every call runs on the service's worker thread; the mounts run on their own.
class DriveWatcher
{
public:
    using EventWriter = std::function<void(const QString& text)>;
    using MounterFactory = std::function<std::unique_ptr<Mounter>(const QString& deviceId)>;

    // The default mounter factory mounts with the given settings.
    DriveWatcher(EventWriter events, MountSettings settings = MountSettings(), MounterFactory factory = {});
    // Ends every mount (removal, then waiting for its thread) before the mounters go.
    ~DriveWatcher();

    // "SELECT DeviceId, SerialNumber FROM Win32_DiskDrive", in row order; what was listed when
    // the query fails.
    static std::vector<DriveEntry> listDisks();
    // One round.
    void scanDrives();
    // Whether the disk carries the module's magic; opened read-only.
    static bool probeDisk(const QString& deviceId);

    const std::vector<DriveEntry>& knownDrives() const { return known; }

private:
    EventWriter events;
    MountSettings settings;
    MounterFactory factory;
    std::vector<DriveEntry> known;
};
