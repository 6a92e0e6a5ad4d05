#pragma once

#define FUSE_USE_VERSION 31
#include <fuse.h>

#include <mutex>
#include <string>
#include <vector>

// One user-space file system mounted through the kernel's FUSE driver: path callbacks served
// on the one thread that calls loop(), which a file system whose requests must not overlap
// relies on. mount() and loop() run on that thread; exit() may come from any other.
class FuseVolume
{
public:
    FuseVolume() = default;
    ~FuseVolume();
    FuseVolume(const FuseVolume&) = delete;
    FuseVolume& operator=(const FuseVolume&) = delete;

    // Mounts the callbacks at mountPoint with the mount options ("-o" values such as
    // "fsname=...", "allow_other"); context reaches them as fuse_get_context()->private_data.
    // False, with a reason, when the kernel or the options refuse.
    bool mount(const std::string& mountPoint, const fuse_operations& operations, void* context,
               const std::vector<std::string>& options, std::string& error);
    // Serves requests until exit() or until the volume is unmounted; 0 when it ended normally.
    int loop();
    // Ends the loop: the session is told to exit and the mount is detached (lazily, so that a
    // reader still inside the volume does not keep it).
    void exit();
    // Whether a file system is mounted at path (per the kernel's mount table).
    static bool isMountPoint(const std::string& path);

private:
    void unmount();

    std::mutex mutex; // guards handle and mountPoint against exit() from another thread
    fuse* handle = nullptr;
    std::string mountPoint;
    bool mounted = false;
};
