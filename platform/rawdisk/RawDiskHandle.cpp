/*
 * Gives positioned reads and writes on a block device or a regular file through one owned
 * descriptor. open() settles which of the two it is, and size() relies on that to choose its
 * query. Transfers carry their own position and never move a shared file offset. A negative
 * descriptor means closed: size() then gives 0, transfers give -1 and flush() gives false.
 */
#include "RawDiskHandle.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

RawDiskHandle::~RawDiskHandle()
{
    if (fd >= 0) {
        ::close(fd);
    }
}

RawDiskHandle::RawDiskHandle(RawDiskHandle&& other) noexcept
    : fd(other.fd)
    , blockDevice(other.blockDevice)
{
    // Otherwise both destructors would close the same number, which might belong to another file
    // by then.
    other.fd = -1;
}

RawDiskHandle& RawDiskHandle::operator=(RawDiskHandle&& other) noexcept
{
    if (this != &other) {
        if (fd >= 0) {
            ::close(fd);
        }
        fd = other.fd;
        blockDevice = other.blockDevice;
        other.fd = -1;
    }
    return *this;
}

RawDiskHandle RawDiskHandle::open(const std::string& path, Access access, int& error)
{
    RawDiskHandle handle;
    error = 0;
    struct stat info
    {
    };
    // The kind must be known before opening, because it decides on O_EXCL below. stat follows
    // symbolic links, so a link to a device counts as the device.
    if (::stat(path.c_str(), &info) != 0) {
        error = errno;
        return handle;
    }
    const bool block = S_ISBLK(info.st_mode);
    if (!block && !S_ISREG(info.st_mode)) {
        error = ENODEV;
        return handle;
    }
    int flags = O_CLOEXEC | (access == ReadWrite ? O_RDWR : O_RDONLY);
    if (block && access == ReadWrite) {
        // Without O_CREAT, Linux takes O_EXCL on a block device as a claim: the open fails with
        // EBUSY while the device is mounted or otherwise claimed.
        flags |= O_EXCL;
    }
    const int opened = ::open(path.c_str(), flags);
    if (opened < 0) {
        error = errno;
        return handle;
    }
    handle.fd = opened;
    handle.blockDevice = block;
    return handle;
}

// 0 stands for a closed handle, a failed query and an empty file alike.
std::uint64_t RawDiskHandle::size() const
{
    if (fd < 0) {
        return 0;
    }
    if (blockDevice) {
        std::uint64_t bytes = 0;
        return ::ioctl(fd, BLKGETSIZE64, &bytes) == 0 ? bytes : 0;
    }
    struct stat info
    {
    };
    return ::fstat(fd, &info) == 0 && info.st_size > 0 ? std::uint64_t(info.st_size) : 0;
}

namespace {

constexpr std::uint64_t MaxPosition = std::uint64_t(std::numeric_limits<off_t>::max());
// One system call moves at most this much; longer transfers loop.
constexpr std::uint64_t MaxStep = 1u << 30;

} // namespace

std::int64_t RawDiskHandle::read(void* buffer, std::uint64_t length, std::uint64_t position) const
{
    // Testing position first keeps the subtraction from wrapping, and the sum of both then fits
    // off_t.
    if (fd < 0 || position > MaxPosition || length > MaxPosition - position) {
        return -1;
    }
    auto* out = static_cast<unsigned char*>(buffer);
    std::uint64_t done = 0;
    while (done < length) {
        // A read of 2.5 GiB asks for 1 GiB, 1 GiB and 0.5 GiB if each call is filled; a short call
        // just makes the loop go on from done.
        const std::uint64_t step = std::min(length - done, MaxStep);
        const ssize_t got = ::pread(fd, out + done, size_t(step), off_t(position + done));
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return -1;
        }
        if (got == 0) {
            break; // the end of the disk
        }
        done += std::uint64_t(got);
    }
    return std::int64_t(done);
}

// Unlike read(), which gives -1 on an error even after some bytes arrived, this returns the count
// already written, so compare the result with length.
std::int64_t RawDiskHandle::write(const void* buffer, std::uint64_t length, std::uint64_t position) const
{
    if (fd < 0 || position > MaxPosition || length > MaxPosition - position) {
        return -1;
    }
    const auto* in = static_cast<const unsigned char*>(buffer);
    std::uint64_t done = 0;
    while (done < length) {
        const std::uint64_t step = std::min(length - done, MaxStep);
        const ssize_t put = ::pwrite(fd, in + done, size_t(step), off_t(position + done));
        if (put < 0) {
            if (errno == EINTR) {
                continue;
            }
            return done > 0 ? std::int64_t(done) : -1;
        }
        if (put == 0) {
            break;
        }
        done += std::uint64_t(put);
    }
    return std::int64_t(done);
}

// Needed after write(), whose data may still sit in the kernel's cache when it returns.
bool RawDiskHandle::flush() const
{
    return fd >= 0 && ::fsync(fd) == 0;
}
