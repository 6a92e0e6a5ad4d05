/*
 * Owns one dlopen handle: open() takes it, close() or the destructor gives it back, and address()
 * looks names up through it.
 */
#include "SharedLibrary.h"

#include <dlfcn.h>

SharedLibrary::~SharedLibrary()
{
    close();
}

bool SharedLibrary::open(const std::vector<std::string>& candidates)
{
    // Without this, a second open() would overwrite the handle and leak the library already
    // loaded.
    close();
    loadedPath = candidates.empty() ? std::string() : candidates.front();
    for (const std::string& candidate : candidates) {
        // RTLD_LOCAL: the vendor libraries' symbols must not leak into later lookups.
        handle = dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle) {
            loadedPath = candidate;
            return true;
        }
    }
    return false;
}

void SharedLibrary::close()
{
    if (handle) {
        dlclose(handle);
        handle = nullptr;
    }
}

void* SharedLibrary::address(const char* name) const
{
    return handle ? dlsym(handle, name) : nullptr;
}
