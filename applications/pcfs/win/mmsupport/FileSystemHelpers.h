#pragma once

#include "RawDiskHandle.h"

#include <QString>
#include <stdexcept>
#include <string>

// Opening the disks that the service finds.
class FileSystemHelpers
{
public:
    class FileSystemException : public std::runtime_error
    {
    public:
        explicit FileSystemException(const std::string& message)
            : std::runtime_error(message)
        {
        }
    };

    // Opens a disk (a block device, exclusively when for writing, or a disk image) at its device
    // path. FileSystemException "Unable to open file handle to disk <path> error: <errno>" on failure.
    static RawDiskHandle openPhysicalDisk(const QString& devicePath,
                                          RawDiskHandle::Access access = RawDiskHandle::ReadWrite);
};
