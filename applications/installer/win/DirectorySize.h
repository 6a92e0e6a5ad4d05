#pragma once

#include <cstdint>
#include <ostream>
#include <string>

// The size of a folder for the installer.
class DirectorySize
{
public:
    // The sizes of the files under folder (the current folder when empty), hidden entries and
    // links left out, in kilobytes of 1000 bytes rounded down; prints "Total size: %dKB". A missing
    // folder is 0.
    static std::uint32_t computeDirSize(const std::string& folder, std::ostream& out);
};
