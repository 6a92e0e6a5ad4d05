/*
 * Chooses the folder for POCL_CACHE_DIR: the run's shared one if asked for and usable, otherwise a
 * fresh temporary one. Only fresh folders enter the mutex-guarded list that the exit handler
 * deletes, so the shared folder survives for other processes.
 */
#include "TestKernelCache.h"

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

std::string makeFreshFolder(const char* prefix)
{
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) {
        return {};
    }
    std::lock_guard<std::mutex> lock(foldersMutex);
    if (folders().empty()) {
        // Registered with the first folder only, so one handler clears the whole list.
        std::atexit(removeFolders);
    }
    folders().push_back(pattern);
    return pattern;
}

} // namespace

std::string TestKernelCache::sharedFolder()
{
    const char* shared = std::getenv("IXA_KERNEL_CACHE");
    if (shared == nullptr || *shared == '\0') {
        return {};
    }
    std::error_code error;
    std::filesystem::create_directories(shared, error);
    // The directory check decides, not the creation error; an unusable path gives an empty string,
    // which sends the constructor to a fresh folder.
    return std::filesystem::is_directory(shared, error) ? std::string(shared) : std::string();
}

TestKernelCache::TestKernelCache(const char* prefix, Kind kind)
{
    if (kind == Kind::Shared) {
        folder_ = sharedFolder();
    }
    if (folder_.empty()) {
        folder_ = makeFreshFolder(prefix);
    }
    if (!folder_.empty()) {
        setenv("POCL_CACHE_DIR", folder_.c_str(), 1);
    }
}
