#pragma once

#include <string>
#include <vector>

// Where the vendor GPU libraries are looked for: names or paths tried in order. Process-wide;
// read and written under one internal mutex, so any thread may use it.
class GpuLibrarySettings
{
public:
    static std::vector<std::string> cudaDriver();
    static std::vector<std::string> nvml();
    static std::vector<std::string> adl();

    static void setCudaDriver(const std::vector<std::string>& candidates);
    static void setNvml(const std::vector<std::string>& candidates);
    static void setAdl(const std::vector<std::string>& candidates);
};
