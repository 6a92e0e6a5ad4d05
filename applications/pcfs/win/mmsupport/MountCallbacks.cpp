/*
 * Answers the kernel's requests for a mounted module by turning FUSE paths into clip lookups and
 * disk reads. libfuse calls a plain function from the table, which fetches the MountCallbacks
 * object from the session's private data and passes the request on; changes of mode, owner and
 * name are refused on the spot. The object's methods tell apart the root, the control file and,
 * through clipAt, a clip. A write to the control file is the one request that changes the module,
 * by calling PCFilesystem::erase.
 */
#include "MountCallbacks.h"

#include "FuseVolume.h"
#include "MmSupportLogging.h"
#include "PCFilesystemClip.h"

#include <QDebug>
#include <QString>
#include <cerrno>
#include <cstring>
#include <fcntl.h>

namespace {

// Splits microseconds into whole seconds and a nanosecond rest: 1474449157 gives 1474 s and
// 449157000 ns.
timespec timeOf(std::uint64_t microseconds)
{
    timespec t{};
    t.tv_sec = time_t(microseconds / 1000000);
    t.tv_nsec = long(microseconds % 1000000) * 1000;
    return t;
}

void stamp(struct stat* info, std::uint64_t microseconds)
{
    info->st_atim = info->st_mtim = info->st_ctim = timeOf(microseconds);
}

// Works only inside a libfuse callback, because the context belongs to the request being served.
MountCallbacks& callbacks()
{
    return *static_cast<MountCallbacks*>(fuse_get_context()->private_data);
}

int fuseGetattr(const char* path, struct stat* info, fuse_file_info*)
{
    return callbacks().getattr(path, info);
}

int fuseReaddir(const char* path, void* buffer, fuse_fill_dir_t fill, off_t, fuse_file_info*, fuse_readdir_flags)
{
    // Passing offset 0 to fill makes libfuse collect the whole listing in one call, so the
    // incoming offset can be ignored.
    return callbacks().readdir(
        path, [&](const char* name, const struct stat* info) { fill(buffer, name, info, 0, fuse_fill_dir_flags(0)); });
}

int fuseOpen(const char* path, fuse_file_info* file)
{
    return callbacks().open(path, file->flags);
}

int fuseRead(const char* path, char* buffer, size_t size, off_t offset, fuse_file_info*)
{
    return callbacks().read(path, buffer, size, offset);
}

int fuseWrite(const char* path, const char* buffer, size_t size, off_t offset, fuse_file_info*)
{
    return callbacks().write(path, buffer, size, offset);
}

int fuseTruncate(const char* path, off_t size, fuse_file_info*)
{
    return callbacks().truncate(path, size);
}

int fuseStatfs(const char*, struct statvfs* info)
{
    return callbacks().statfs(info);
}

int fuseChmod(const char*, mode_t, fuse_file_info*)
{
    return -EPERM;
}

int fuseChown(const char*, uid_t, gid_t, fuse_file_info*)
{
    return -EPERM;
}

int fuseRefused(const char*)
{
    return -EROFS;
}

int fuseRefusedMode(const char*, mode_t)
{
    return -EROFS;
}

int fuseRefusedRename(const char*, const char*, unsigned int)
{
    return -EROFS;
}

void* fuseInit(fuse_conn_info*, fuse_config* config)
{
    // Nothing is cached by the kernel beyond one request: an erase shows at once.
    config->entry_timeout = 0;
    config->attr_timeout = 0;
    config->negative_timeout = 0;
    // libfuse replaces the session's private data with this return value, so anything else here
    // would leave callbacks() with a wrong pointer.
    return fuse_get_context()->private_data;
}

fuse_operations makeOperations()
{
    fuse_operations ops{};
    ops.init = fuseInit;
    ops.getattr = fuseGetattr;
    ops.readdir = fuseReaddir;
    ops.open = fuseOpen;
    ops.read = fuseRead;
    ops.write = fuseWrite;
    ops.truncate = fuseTruncate;
    ops.statfs = fuseStatfs;
    ops.chmod = fuseChmod;
    ops.chown = fuseChown;
    ops.unlink = fuseRefused;
    ops.rmdir = fuseRefused;
    ops.mkdir = fuseRefusedMode;
    ops.rename = fuseRefusedRename;
    return ops;
}

} // namespace

MountCallbacks::MountCallbacks(PCFilesystem& fs, gid_t group, std::uint64_t mountTimeMicroseconds)
    : filesystem(fs)
    , eraseGroup(group)
    , mountTime(mountTimeMicroseconds)
{
}

const fuse_operations& MountCallbacks::operations()
{
    static const fuse_operations ops = makeOperations();
    return ops;
}

// Root, null and relative paths name no clip. The index keys keep their leading slash, so the path
// is looked up as it comes.
PCFilesystem::Clip* MountCallbacks::clipAt(const char* path) const
{
    if (path == nullptr || path[0] != '/' || path[1] == '\0') {
        return nullptr;
    }
    return filesystem.findClip(QString::fromUtf8(path));
}

int MountCallbacks::getattr(const char* path, struct stat* info) const
{
    std::memset(info, 0, sizeof *info);
    if (std::strcmp(path, "/") == 0) {
        info->st_mode = S_IFDIR | 0555;
        info->st_nlink = 2;
        stamp(info, mountTime);
        return 0;
    }
    if (std::strcmp(path, ErasePath) == 0) {
        // Writable by root and the erase group only; no one reads it.
        info->st_mode = S_IFREG | 0220;
        info->st_nlink = 1;
        info->st_gid = eraseGroup;
        stamp(info, EraseFileTime);
        return 0;
    }
    const PCFilesystem::Clip* clip = clipAt(path);
    if (clip == nullptr) {
        return -ENOENT;
    }
    qCDebug(lcMmSupport) << "Getting file information for " << path;
    info->st_mode = S_IFREG | 0444;
    info->st_nlink = 1;
    // st_blocks counts units of 512 bytes whatever the sector size: 1000 bytes give 1 + 1 = 2
    // blocks, 1024 give 2 + 0 = 2.
    const std::int64_t size = clip->size();
    info->st_size = off_t(size);
    // Rounded up without adding to the size: a clip of the largest size must not overflow.
    info->st_blocks = blkcnt_t(size / 512 + (size % 512 != 0 ? 1 : 0));
    stamp(info, clip->timestamp);
    return 0;
}

int MountCallbacks::readdir(const char* path,
                            const std::function<void(const char* name, const struct stat* info)>& add) const
{
    if (std::strcmp(path, "/") != 0) {
        return -ENOTDIR;
    }
    struct stat info;
    getattr("/", &info);
    add(".", &info);
    add("..", nullptr);
    for (const PCFilesystem::Clip* clip : filesystem.clips()) {
        qCDebug(lcMmSupport) << "Clip path: " << clip->name;
        const QByteArray utf8 = clip->path.toUtf8();
        getattr(utf8.constData(), &info);
        // Listing entries are bare names, so the leading slash is skipped; info is reused for the
        // next clip, so add must take what it needs before it returns.
        add(utf8.constData() + 1, &info);
    }
    getattr(ErasePath, &info);
    add(ErasePath + 1, &info);
    return 0;
}

// The flags are not looked at for the control file: its mode from getattr and the
// default_permissions option that Mounter passes decide who may open it.
int MountCallbacks::open(const char* path, int flags) const
{
    if (std::strcmp(path, ErasePath) == 0) {
        return 0;
    }
    if (clipAt(path) == nullptr) {
        return -ENOENT;
    }
    // Clips are read-only, for root too (the kernel lets root past the mode bits).
    return (flags & O_ACCMODE) == O_RDONLY && (flags & O_TRUNC) == 0 ? 0 : -EACCES;
}

int MountCallbacks::read(const char* path, char* buffer, size_t size, off_t offset) const
{
    const PCFilesystem::Clip* clip = clipAt(path);
    if (clip == nullptr) {
        return std::strcmp(path, ErasePath) == 0 ? 0 : -ENOENT;
    }
    if (offset < 0) {
        return -EINVAL;
    }
    const std::int64_t total = clip->size();
    if (offset >= total) {
        return 0;
    }
    // Cut to what is left of the clip: 4096 bytes asked at offset 900 of a 1000-byte clip become
    // 100.
    const std::uint64_t wanted = std::min<std::uint64_t>(size, std::uint64_t(total - offset));
    const std::int64_t got = clip->read(buffer, wanted, std::uint64_t(offset));
    // A short read inside the clip is the device failing: an error, never a shorter file.
    return got == std::int64_t(wanted) ? int(got) : -EIO;
}

// The first byte of each write decides, whatever its offset: "1" empties the table and clears the
// heads of the first two frames, "2" does so for each whole frame, and other bytes are accepted
// without effect. The erase runs inside the call, so the writer waits for it.
int MountCallbacks::write(const char* path, const char* buffer, size_t size, off_t)
{
    qCDebug(lcMmSupport) << "Writing file";
    if (std::strcmp(path, ErasePath) != 0) {
        return clipAt(path) != nullptr ? -EACCES : -ENOENT;
    }
    if (size >= 1 && (buffer[0] == '1' || buffer[0] == '2')) {
        filesystem.erase(buffer[0] == '2');
    }
    // Reporting the full size makes the newline of a shell's echo count as written; a smaller
    // number would invite a second write with the rest.
    return int(size);
}

int MountCallbacks::truncate(const char* path, off_t) const
{
    // A shell's "> .erase" truncates before it writes; the control file has nothing to cut.
    if (std::strcmp(path, ErasePath) == 0) {
        return 0;
    }
    return clipAt(path) != nullptr ? -EACCES : -ENOENT;
}

int MountCallbacks::statfs(struct statvfs* info) const
{
    qCDebug(lcMmSupport) << "Getting disk info";
    std::memset(info, 0, sizeof *info);
    // The counts below are in sectors, so the block size must be the sector size; without one, 512
    // stands in and the volume shows no blocks.
    const std::uint32_t sectorSize = filesystem.sectorSize();
    info->f_bsize = sectorSize > 0 ? sectorSize : 512;
    info->f_frsize = info->f_bsize;
    info->f_blocks = sectorSize > 0 ? fsblkcnt_t(filesystem.sectorCount()) : 0;
    info->f_bfree = sectorSize > 0 ? fsblkcnt_t(filesystem.freeSectors()) : 0;
    info->f_bavail = info->f_bfree;
    info->f_files = fsfilcnt_t(filesystem.clips().size() + 1);
    info->f_namemax = 255;
    info->f_flag = ST_NOSUID | ST_NODEV;
    return 0;
}
