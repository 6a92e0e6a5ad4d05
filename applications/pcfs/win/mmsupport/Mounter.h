#pragma once

#include "MountSettings.h"
#include "PCFilesystem.h"

#include <QString>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <thread>

class FuseVolume;
class MountCallbacks;

// The mount of one module: its thread opens the disk, loads (and if need be rebuilds) the clip
// table and serves the volume until its mount point is removed.
// Threads: run() on the mount thread; start, removeMountPoint and join on the watcher's thread.
// The running and removal flags are atomic; the volume pointer is guarded by volumeMutex, so
// that a removal that comes before the mount is made prevents it.
class Mounter
{
public:
    // Makes the back end for a device; the default opens the disk read-write and exclusively.
    using BackendFactory = std::function<PCFilesystem::Backend*(const QString& deviceId)>;

    Mounter(const QString& deviceId, const MountSettings& settings = MountSettings(), BackendFactory factory = {});
    ~Mounter();
    Mounter(const Mounter&) = delete;
    Mounter& operator=(const Mounter&) = delete;

    void start();
    // Ends the mount, or prevents it when it is not made yet.
    void removeMountPoint();
    void join();

    // Waits until the volume is mounted or the thread has ended without (or after) a mount;
    // false when that did not happen within the time.
    bool waitUntilSettled(int milliseconds);

    bool isRunning() const { return running; }
    bool isMounted() const { return mounted; }
    const std::string& mountPoint() const { return point; }
    const QString& deviceId() const { return device; }

    // The first of <base>/C .. <base>/Z that is not mounted, not a folder with something in it
    // and not held by a live mounter; empty when none is.
    static std::string firstFreeMountPoint(const std::string& base);
    // The debug text of a volume result; 0 for success, 1 for anything else.
    static int volumeResultText(int code);

private:
    void run();

    QString device;
    MountSettings settings;
    BackendFactory factory;
    std::string point;
    std::thread thread;
    std::atomic<bool> running{false};
    std::atomic<bool> mounted{false};
    std::atomic<bool> removalRequested{false};
    std::mutex volumeMutex;
    std::condition_variable settled; // with volumeMutex: mounted or ended
    FuseVolume* volume = nullptr;
    std::unique_ptr<PCFilesystem> filesystem;
};
