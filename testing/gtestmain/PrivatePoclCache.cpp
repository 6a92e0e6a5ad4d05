/*
 * Makes a uniquely named folder under the system's temporary path, points POCL_CACHE_DIR at it and
 * lists it for deletion at exit. If the folder can't be made, the environment stays as it was.
 */
#include "PrivatePoclCache.h"

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <vector>

namespace {

std::mutex foldersMutex;
std::vector<std::string>& folders()
{
    static std::vector<std::string>* made = new std::vector<std::string>; // outlives every static
    return *made;
}

void removeFolders()
{
    std::lock_guard<std::mutex> lock(foldersMutex);
    for (const std::string& folder : folders()) {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    folders().clear();
}

} // namespace

PrivatePoclCache::PrivatePoclCache(const char* prefix)
{
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) {
        return;
    }
    setenv("POCL_CACHE_DIR", pattern.c_str(), 1);
    std::lock_guard<std::mutex> lock(foldersMutex);
    if (folders().empty()) {
        // Exit handlers and static destructors run in reverse order, so statics constructed after
        // this call are destroyed first.
        std::atexit(removeFolders);
    }
    folders().push_back(pattern);
}
