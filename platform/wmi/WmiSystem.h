#pragma once

#include <string>

// The system whose facts the management classes report: "/" for this computer, or the root of
// a test tree laid out the same way (proc/, sys/, etc/). Set before queries run; any thread
// may read it (guarded by a mutex of its own).
class WmiSystem
{
public:
    static void setRoot(const std::string& root);
    static std::string root();
    // A path of the system: the root joined with an absolute path of the tree ("/proc/cpuinfo").
    static std::string path(const std::string& absolute);
};
