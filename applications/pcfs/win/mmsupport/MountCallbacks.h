#pragma once

#include "PCFilesystem.h"

#include <cstdint>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>

struct fuse_operations;

// The mounted volume's answers, over one module's file system: the root folder, one read-only
// file per clip and the control file "/.erase", whose first written byte "1" or "2" erases the
// module. Results are 0 or a negative errno, as the kernel takes them. All calls of one volume
// come from its one FUSE thread (the file system relies on it); the callbacks keep no state.
class MountCallbacks
{
public:
    static constexpr const char* ErasePath = "/.erase";
    // The control file's time: 1,474,449,157 microseconds after 1970.
    static constexpr std::uint64_t EraseFileTime = 1474449157;

    // eraseGroup may write the control file besides root; mountTime stamps the root folder.
    MountCallbacks(PCFilesystem& filesystem, gid_t eraseGroup, std::uint64_t mountTimeMicroseconds);

    int getattr(const char* path, struct stat* info) const;
    // Names in listing order: the clips in table order, then ".erase".
    int readdir(const char* path, const std::function<void(const char* name, const struct stat* info)>& add) const;
    int open(const char* path, int flags) const;
    // Bytes read; 0 at or past a clip's end; -EIO when the device delivers less than the clip holds.
    int read(const char* path, char* buffer, size_t size, off_t offset) const;
    int write(const char* path, const char* buffer, size_t size, off_t offset);
    int truncate(const char* path, off_t size) const;
    int statfs(struct statvfs* info) const;

    // The table for libfuse's high-level API; each entry reaches the MountCallbacks given as the
    // session's private data.
    static const fuse_operations& operations();

    PCFilesystem& filesystem;

private:
    PCFilesystem::Clip* clipAt(const char* path) const;
    gid_t eraseGroup;
    std::uint64_t mountTime;
};
