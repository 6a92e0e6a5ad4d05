#include "PrivatePoclCache.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

PrivatePoclCache::PrivatePoclCache(const char* prefix)
{
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    if (mkdtemp(pattern.data()) != nullptr) {
        folder = pattern;
        setenv("POCL_CACHE_DIR", folder.c_str(), 1);
    }
}

PrivatePoclCache::~PrivatePoclCache()
{
    if (!folder.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
}
