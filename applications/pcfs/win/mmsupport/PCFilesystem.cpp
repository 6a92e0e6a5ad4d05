#include "PCFilesystem.h"

#include "PCFilesystemBackend.h"

PCFilesystem::PCFilesystem(Backend* backend, bool ownsBackend)
    : disk(backend)
    , ownsBackend(ownsBackend)
{
}

PCFilesystem::~PCFilesystem()
{
    if (ownsBackend) {
        delete disk;
    }
}

std::uint64_t PCFilesystem::sectorCount() const
{
    return disk != nullptr ? disk->sectorCount() : 0;
}

std::uint32_t PCFilesystem::sectorSize() const
{
    return disk != nullptr ? disk->sectorSize() : 0;
}
