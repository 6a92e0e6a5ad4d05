#pragma once

#include <cstdint>
#include <string>

// An open disk: a block device or a disk image file, read and written at absolute byte
// positions (no shared file pointer, so concurrent transfers cannot move each other's position).
// Owns its descriptor; movable, not copyable. Transfers may run from several threads.
class RawDiskHandle
{
public:
    enum Access
    {
        ReadOnly,
        ReadWrite,
    };

    RawDiskHandle() = default;
    ~RawDiskHandle();
    RawDiskHandle(RawDiskHandle&& other) noexcept;
    RawDiskHandle& operator=(RawDiskHandle&& other) noexcept;
    RawDiskHandle(const RawDiskHandle&) = delete;
    RawDiskHandle& operator=(const RawDiskHandle&) = delete;

    // Opens an existing device or image. A block device opened for writing is opened exclusively
    // (the kernel refuses it while the disk is mounted or opened exclusively elsewhere). On
    // failure the handle stays closed and error holds errno.
    static RawDiskHandle open(const std::string& path, Access access, int& error);

    bool isOpen() const { return fd >= 0; }
    bool isBlockDevice() const { return blockDevice; }
    // The device's or the image's size in bytes.
    std::uint64_t size() const;

    // Reads up to length bytes at position, looping over short transfers; answers what moved
    // (less at the end of the disk) and -1 on a device error.
    std::int64_t read(void* buffer, std::uint64_t length, std::uint64_t position) const;
    // Writes length bytes at position, looping over short transfers; answers what moved and -1
    // on a device error.
    std::int64_t write(const void* buffer, std::uint64_t length, std::uint64_t position) const;
    // Writes what the system still holds to the disk.
    bool flush() const;

private:
    int fd = -1;
    bool blockDevice = false;
};
