/*
 * Holds the root behind a mutex and hands out copies, so a reader keeps a consistent string while
 * another thread sets a new one.
 */
#include "WmiSystem.h"

#include <mutex>

namespace {

std::mutex rootMutex;
std::string currentRoot = "/";

} // namespace

void WmiSystem::setRoot(const std::string& root)
{
    std::lock_guard<std::mutex> lock(rootMutex);
    currentRoot = root.empty() ? std::string("/") : root;
}

std::string WmiSystem::root()
{
    std::lock_guard<std::mutex> lock(rootMutex);
    return currentRoot;
}

std::string WmiSystem::path(const std::string& absolute)
{
    std::string base = root();
    // Avoids a doubled slash: "/tmp/t/" and "/proc/cpuinfo" give "/tmp/t/proc/cpuinfo".
    while (base.size() > 1 && base.back() == '/') {
        base.pop_back();
    }
    if (base == "/") {
        return absolute;
    }
    return base + absolute;
}
