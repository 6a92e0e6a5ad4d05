#pragma once

#include <string>
#include <vector>

// A run-time loaded shared library (dlopen/dlsym). Closed when destroyed. Not shared between
// threads: each user loads its own instance.
class SharedLibrary
{
public:
    SharedLibrary() = default;
    ~SharedLibrary();
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // Loads the first of candidates that opens; false when none does.
    bool open(const std::vector<std::string>& candidates);
    bool isLoaded() const { return handle != nullptr; }
    // The name that was loaded, or the first candidate that was tried when none loaded.
    const std::string& path() const { return loadedPath; }
    void close();

    // The entry point, or null when the library is not loaded or lacks it.
    template <typename Function>
    Function resolve(const char* name) const
    {
        return reinterpret_cast<Function>(address(name));
    }

private:
    void* address(const char* name) const;

    void* handle = nullptr;
    std::string loadedPath;
};
