/*
 * Mounts one module on a folder named after a drive letter and serves it on a thread of its own.
 * The constructor reserves a free folder, start launches run, and run opens the disk, reads the
 * clip table, mounts and then stays in the FUSE loop until the volume exits, as removeMountPoint
 * asks it to. The two threads meet at volumeMutex, which guards the pointer to the live volume and
 * goes with the settled signal. The folders reserved by living mounters are shared across the
 * process under heldMutex.
 */
#include "Mounter.h"

#include "FileSystemHelpers.h"
#include "FuseVolume.h"
#include "MmSupportLogging.h"
#include "MountCallbacks.h"
#include "PCFilesystemWin.h"

#include <QDateTime>
#include <QDebug>
#include <cerrno>
#include <chrono>
#include <dirent.h>
#include <exception>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Mount points held by live mounters, so that two modules attached together get two letters.
std::mutex heldMutex;
std::set<std::string> held;

// A path that opendir cannot open counts as usable only when stat fails too, so an existing file
// or a folder that may not be read is passed over.
bool isEmptyOrMissingFolder(const std::string& path)
{
    DIR* dir = opendir(path.c_str());
    if (dir == nullptr) {
        struct stat info
        {
        };
        return stat(path.c_str(), &info) != 0; // missing is fine, a file is not
    }
    bool empty = true;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") {
            empty = false;
            break;
        }
    }
    closedir(dir);
    return empty;
}

} // namespace

Mounter::Mounter(const QString& deviceId, const MountSettings& mountSettings, BackendFactory backendFactory)
    : device(deviceId)
    , settings(mountSettings)
    , factory(std::move(backendFactory))
{
    // Search and reservation happen under one lock; otherwise two mounters could find the same
    // letter before either has put it in held.
    std::lock_guard<std::mutex> lock(heldMutex);
    point = firstFreeMountPoint(settings.base);
    if (!point.empty()) {
        held.insert(point);
    }
}

Mounter::~Mounter()
{
    // The thread must have ended before the name is released, or another mounter could be given a
    // folder still in use.
    removeMountPoint();
    join();
    std::lock_guard<std::mutex> lock(heldMutex);
    held.erase(point);
}

// Reads held without locking, so a caller that reserves the result must hold heldMutex across both
// steps, as the constructor does.
std::string Mounter::firstFreeMountPoint(const std::string& base)
{
    for (char letter = 'C'; letter <= 'Z'; ++letter) {
        const std::string candidate = base + "/" + letter;
        if (held.count(candidate) == 0 && !FuseVolume::isMountPoint(candidate) && isEmptyOrMissingFolder(candidate)) {
            qCDebug(lcMmSupport) << "Found first free drive: " << QString::fromStdString(candidate);
            return candidate;
        }
    }
    return std::string();
}

int Mounter::volumeResultText(int code)
{
    QString text;
    switch (code) {
    case 0:
        text = QStringLiteral("Success");
        break;
    case -1:
        text = QStringLiteral("Error");
        break;
    case -6:
        text = QStringLiteral("Mount point error");
        break;
    default:
        text = QStringLiteral("Unknown error: %1").arg(code);
        break;
    }
    qCDebug(lcMmSupport) << text;
    return code == 0 ? 0 : 1;
}

void Mounter::start()
{
    if (thread.joinable()) {
        return;
    }
    // Set before the thread exists, so that a waitUntilSettled straight after start does not take
    // a thread that has not begun for one that has ended.
    running = true;
    thread = std::thread([this] { run(); });
}

void Mounter::removeMountPoint()
{
    // Set before the lock is taken: run either sees the flag and does not mount, or has already
    // published volume, which is then told to exit.
    removalRequested = true;
    std::lock_guard<std::mutex> lock(volumeMutex);
    if (volume != nullptr) {
        qCDebug(lcMmSupport) << "Removing mount point: " << QString::fromStdString(point);
        volume->exit();
    }
}

void Mounter::join()
{
    if (thread.joinable() && thread.get_id() != std::this_thread::get_id()) {
        thread.join();
    }
}

void Mounter::run()
{
    running = true;
    try {
        PCFilesystem::Backend* backend = nullptr;
        if (factory) {
            backend = factory(device);
        } else {
            backend = new PCFilesystemWin(device, FileSystemHelpers::openPhysicalDisk(device));
        }
        filesystem = std::make_unique<PCFilesystem>(backend, true);
        const PCFilesystem::MetadataStatus result = filesystem->readMetadata(true, PCFilesystem::NormalVerification);
        if ((result == PCFilesystem::MetadataOk || result == PCFilesystem::ErrorsFixed) && !point.empty()) {
            // Declared before fuse and therefore destroyed after it, as the mount is given a
            // pointer to the callbacks.
            MountCallbacks callbacks(*filesystem, settings.eraseGroup,
                                     std::uint64_t(QDateTime::currentMSecsSinceEpoch()) * 1000);
            FuseVolume fuse;
            mkdir(settings.base.c_str(), 0755);
            mkdir(point.c_str(), 0755);
            std::string error;
            bool made = false;
            {
                // A removal that came during verification keeps the disk that went from being mounted.
                std::lock_guard<std::mutex> lock(volumeMutex);
                if (!removalRequested) {
                    qCDebug(lcMmSupport) << "Starting dokan main";
                    made = fuse.mount(point, MountCallbacks::operations(), &callbacks,
                                      {"fsname=IXA Media Module", "subtype=pcfs", "allow_other", "default_permissions"},
                                      error);
                    if (made) {
                        volume = &fuse;
                        mounted = true;
                        settled.notify_all();
                    }
                }
            }
            // Stays -6 when no mount was made, whether mounting failed or a removal came first.
            int code = -6;
            if (made) {
                code = fuse.loop();
                // Withdrawn under the lock before fuse goes out of scope, so removeMountPoint
                // cannot call exit on a destroyed volume.
                std::lock_guard<std::mutex> lock(volumeMutex);
                volume = nullptr;
                mounted = false;
            } else if (!error.empty()) {
                qCDebug(lcMmSupport) << QString::fromStdString(error);
            }
            qCDebug(lcMmSupport) << "Dokan main exited";
            volumeResultText(code);
            rmdir(point.c_str());
        }
    } catch (const std::exception& error) {
        // The service goes on; the module stays unmounted until it is attached anew.
        qCDebug(lcMmSupport) << "Mounting " << device << " failed: " << error.what();
    }
    std::lock_guard<std::mutex> lock(volumeMutex);
    // Cleared under the lock so that a waiter cannot test it and then sleep through the
    // notification.
    running = false;
    settled.notify_all();
}

bool Mounter::waitUntilSettled(int milliseconds)
{
    std::unique_lock<std::mutex> lock(volumeMutex);
    return settled.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return mounted || !running; });
}
