#pragma once

#include <CL/opencl.hpp>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace IxaIsp {

// Ordered preferences for the platform and devices an OpenCL context opens when it is not given one.
// The owner fills the lists before init; an empty list gets its default at selection time and keeps it.
// Selection works on names and types only, so it can be decided without a driver.
class Context_OpenCl_DeviceSelector
{
public:
    // What selection needs to know of one device of the chosen platform.
    struct DeviceInfo
    {
        std::string name;
        cl_device_type type = 0;
    };

    static constexpr uint32_t NoDeviceLimit = 0xFFFFFFFFu;

    virtual ~Context_OpenCl_DeviceSelector();

    // Most preferred first; case-insensitive substrings, an empty name matching anything.
    std::vector<std::string> platformNames;
    // Most preferred first: -1 any type; otherwise bit 0 GPU, bit 1 CPU.
    std::vector<int> deviceTypes;
    std::vector<std::string> deviceNames;
    uint32_t maxDevices = NoDeviceLimit;

    // Index of the platform to use among the given platform names; the fallback line goes to stdout.
    uint32_t selectPlatform(const std::vector<std::string>& available);
    // Indices of the devices to use, ascending; the fallback line goes to stdout.
    std::set<uint32_t> selectDevices(const std::vector<DeviceInfo>& available);

    // Byte-wise ASCII lower-casing of both, then a substring search; an empty needle always matches.
    static bool containsIgnoreCase(const std::string& text, const std::string& needle);
};

} // namespace IxaIsp
