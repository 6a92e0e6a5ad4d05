#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct VersionInfo
{
    std::vector<std::int32_t> numbers;
    // What follows the numbers, its parts joined with ".".
    std::string text;
};

// Version texts as the installer compares them.
class HelperVersions
{
public:
    // Parts split at spaces, dots and underscores (empty ones dropped): the leading decimal
    // 32-bit integers, then a 0 and the rest as text from the first part that is not one.
    static VersionInfo parseVersion(const std::string& text);
    static bool isDeveloperVersion(const VersionInfo& version);
    // 0 equal, 1 a older, 2 a newer, 3 not comparable (a developer version or other texts).
    static int compareVersions(const std::string& a, const std::string& b);
};
