#include "DirectorySize.h"

#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Adds up the files of the folder open on fd and of its sub-folders; no link is followed, so a
// loop of links cannot make the walk endless.
std::uint64_t sizeOf(int fd)
{
    DIR* dir = fdopendir(fd);
    if (dir == nullptr) {
        close(fd);
        return 0;
    }
    std::uint64_t total = 0;
    while (const dirent* entry = readdir(dir)) {
        const char* name = entry->d_name;
        if (name[0] == '.') {
            continue; // ".", ".." and hidden entries
        }
        struct stat info
        {
        };
        if (fstatat(dirfd(dir), name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;
        }
        if (S_ISREG(info.st_mode)) {
            total += std::uint64_t(info.st_size);
        } else if (S_ISDIR(info.st_mode)) {
            const int child = openat(dirfd(dir), name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child >= 0) {
                total += sizeOf(child);
            }
        }
    }
    closedir(dir);
    return total;
}

} // namespace

std::uint32_t DirectorySize::computeDirSize(const std::string& folder, std::ostream& out)
{
    const int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const std::uint64_t bytes = fd >= 0 ? sizeOf(fd) : 0;
    const auto kilobytes = std::uint32_t(bytes / 1000);
    char line[64];
    std::snprintf(line, sizeof line, "Total size: %dKB\n", std::int32_t(kilobytes));
    out << line;
    return kilobytes;
}
