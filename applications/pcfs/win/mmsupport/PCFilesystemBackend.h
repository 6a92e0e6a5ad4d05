#pragma once

#include "PCFilesystem.h"

#include <cstdint>

// The module's bytes at file-system offsets. Device failures stay inside: a transfer that fails
// reports what moved, 0 at worst.
class PCFilesystem::Backend
{
public:
    virtual ~Backend() = default;
    virtual std::uint64_t read(void* buffer, std::uint64_t length, std::uint64_t position) = 0;
    virtual std::uint64_t write(const void* buffer, std::uint64_t length, std::uint64_t position) = 0;
    virtual bool flush() { return true; }
    // The sectors of the frame area, that is behind the disk's first 16 MiB.
    virtual std::uint64_t sectorCount() = 0;
    virtual std::uint32_t sectorSize() = 0;
};
