/*
 * Walks the given profiles and, in each one's edition folder, unlinks the entries whose names
 * match fixed patterns, then tries to remove the folder itself. Control goes from an opened and
 * owner-checked application data folder to the edition folder beneath it and on to its entries.
 * Removals work relative to a held descriptor, and the full path as text serves the printed lines.
 * A profile that fails a check is skipped without a word and the next one is tried.
 */
#include "AppDataCleaner.h"

#include "HelperChecks.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool beginsWith(const std::string& text, const char* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

bool endsWith(const std::string& text, const char* suffix)
{
    const std::string s(suffix);
    return text.size() >= s.size() && text.compare(text.size() - s.size(), s.size(), s) == 0;
}

// A descriptor closed when it goes.
struct Fd
{
    int fd = -1;
    explicit Fd(int fd)
        : fd(fd)
    {
    }
    ~Fd()
    {
        if (fd >= 0) {
            close(fd);
        }
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
};

// The names in a folder, sorted; hidden ones only when asked for.
std::vector<std::string> namesIn(int dirFd, bool withHidden)
{
    std::vector<std::string> names;
    // closedir closes the descriptor given to fdopendir, so a duplicate is handed over and the
    // caller's dirFd stays open. Both share one read position, so a second listing of the same
    // descriptor would begin where the first ended.
    const int listing = dup(dirFd);
    if (listing < 0) {
        return names;
    }
    DIR* dir = fdopendir(listing);
    if (dir == nullptr) {
        close(listing);
        return names;
    }
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == ".." || (!withHidden && name[0] == '.')) {
            continue;
        }
        names.push_back(name);
    }
    closedir(dir);
    // readdir promises no order; sorting makes the order of the printed lines repeatable. The list
    // is complete before a caller removes anything, so removals cannot disturb the reading.
    std::sort(names.begin(), names.end());
    return names;
}

// Opens path folder by folder without following links; each folder must belong to root or
// owner. -1 when one is missing, a link, not a folder or someone else's.
int openFolderSafely(const std::string& path, uid_t owner)
{
    if (path.empty() || path[0] != '/') {
        return -1;
    }
    int fd = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    size_t at = 1;
    while (fd >= 0 && at < path.size()) {
        size_t end = path.find('/', at);
        if (end == std::string::npos) {
            end = path.size();
        }
        const std::string component = path.substr(at, end - at);
        at = end + 1;
        if (component.empty() || component == ".") {
            continue;
        }
        // Going up with ".." would leave the chain of checked folders, so it counts as a failure
        // and ends the loop. The parent is closed only after openat has used it.
        const int next =
            component == ".." ? -1 : openat(fd, component.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        close(fd);
        fd = next;
        struct stat info
        {
        };
        // The owner is read from the open descriptor, so the folder checked is the very one the
        // next component is opened in. For "/home/ann/.local/share" that happens four times, for
        // home, ann, .local and share.
        if (fd >= 0 && (fstat(fd, &info) != 0 || (info.st_uid != 0 && info.st_uid != owner))) {
            close(fd);
            fd = -1;
        }
    }
    return fd;
}

// Removes a folder and everything in it, links as links.
void removeTree(int parentFd, const std::string& name)
{
    const int fd = openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    Fd folder(fd);
    for (const std::string& entry : namesIn(fd, true)) {
        struct stat info
        {
        };
        if (fstatat(fd, entry.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            continue;
        }
        if (S_ISDIR(info.st_mode)) {
            removeTree(fd, entry);
        } else {
            unlinkat(fd, entry.c_str(), 0);
        }
    }
    // AT_REMOVEDIR takes only an empty folder, so this must come after the loop; if an entry could
    // not be removed, the folder stays.
    unlinkat(parentFd, name.c_str(), AT_REMOVEDIR);
}

// The whole text must be a number: "1000" gives 1000, while "1000x" stops at the x and gives 0.
uid_t ownerOf(const UserProfile& profile)
{
    char* end = nullptr;
    const unsigned long uid = std::strtoul(profile.sid.c_str(), &end, 10);
    // A profile without a numeric id may only pass through root's folders.
    return !profile.sid.empty() && end != nullptr && *end == '\0' ? uid_t(uid) : uid_t(0);
}

} // namespace

int AppDataCleaner::cleanAppData(const std::string& edition, const std::vector<UserProfile>& profiles,
                                 std::ostream& out)
{
    // The keywords are tested one by one, not through editionIndex, so calibration files go for
    // "studio" and "broadcast", firmware logs for "broadcast" alone.
    const bool calibration = HelperChecks::containsIgnoreCase(edition, HelperChecks::EditionKeywords[0]) ||
                             HelperChecks::containsIgnoreCase(edition, HelperChecks::EditionKeywords[2]);
    const bool firmwareLogs = HelperChecks::containsIgnoreCase(edition, HelperChecks::EditionKeywords[2]);
    if (edition.empty() || edition == "." || edition == ".." || edition.find_first_of("/\\:") != std::string::npos) {
        return 0;
    }
    for (const UserProfile& profile : profiles) {
        if (profile.appDataFolder.empty()) {
            continue;
        }
        const uid_t owner = ownerOf(profile);
        const int parent = openFolderSafely(profile.appDataFolder, owner);
        if (parent < 0) {
            continue;
        }
        Fd parentFd(parent);
        const std::string folder = profile.appDataFolder + "/" + edition;
        const int opened = openat(parent, edition.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat info
        {
        };
        if (opened < 0) {
            continue;
        }
        Fd folderFd(opened);
        if (fstat(opened, &info) != 0 || (info.st_uid != 0 && info.st_uid != owner)) {
            continue;
        }
        for (const std::string& name : namesIn(opened, false)) {
            struct stat entry
            {
            };
            if (fstatat(opened, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
                continue;
            }
            const std::string path = folder + "/" + name;
            const bool isFolder = S_ISDIR(entry.st_mode);
            // AT_SYMLINK_NOFOLLOW makes a link report itself as not a folder: a link with a
            // matching file name is unlinked and its target kept, while a link called
            // firmware-logs matches no branch.
            if (calibration && !isFolder && beginsWith(name, "dev_calib_") &&
                (endsWith(name, ".zip") || endsWith(name, ".txt"))) {
                out << "Removing: " << path << "\n";
                unlinkat(opened, name.c_str(), 0);
            } else if (!isFolder && beginsWith(name, "whats_changed_") && endsWith(name, ".html")) {
                out << "Removing: " << path << "\n";
                unlinkat(opened, name.c_str(), 0);
            } else if (firmwareLogs && isFolder && name == "firmware-logs") {
                out << "Removing directory: " << path << "\n";
                removeTree(opened, name);
            }
        }
        // Only an empty folder goes; the line is printed either way.
        unlinkat(parent, edition.c_str(), AT_REMOVEDIR);
        out << "Removing dir: " << folder << "\n";
    }
    return 0;
}
