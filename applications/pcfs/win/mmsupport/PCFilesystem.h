#pragma once

#include <cstdint>

// One media module's file system over a raw-disk back end. Its clip types, clips and back-end
// interface are declared here and defined in PCFilesystemClip.h, PCFilesystemRawClip.h and
// PCFilesystemBackend.h.
class PCFilesystem
{
public:
    enum ClipType : std::uint32_t
    {
        Normal = 0,
        Bracketing = 1,
        TimeLapse = 2,
    };

    class Backend;
    class Clip;
    class RawClip;

    // With ownsBackend the file system deletes the back end when it goes.
    PCFilesystem(Backend* backend, bool ownsBackend);
    ~PCFilesystem();
    PCFilesystem(const PCFilesystem&) = delete;
    PCFilesystem& operator=(const PCFilesystem&) = delete;

    Backend* backend() const { return disk; }
    std::uint64_t sectorCount() const;
    std::uint32_t sectorSize() const;

private:
    Backend* disk;
    bool ownsBackend;
};
