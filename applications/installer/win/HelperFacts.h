#pragma once

#include "ComputingDeviceList.h"

#include <cstdint>
#include <string>
#include <vector>

// What the checks know of the computer.
struct SystemInfo
{
    std::string processorName;
    std::int32_t maxClockSpeed = 0; // MHz
    std::int32_t numberOfCores = 0;
    std::int32_t installedMemory = 0; // MiB
};

struct UserProfile
{
    std::string sid;
    std::string profileFolder;
    // The profile's application data: the profile folder + "/.local/share"; empty without one.
    std::string appDataFolder;
};

// Where the helper's facts come from: compute-device discovery and the management queries on a
// real computer, anything a test likes otherwise. Each call may throw std::runtime_error.
class HelperFacts
{
public:
    virtual ~HelperFacts() = default;
    virtual ComputingDeviceList devices() = 0;
    virtual SystemInfo systemInfo() = 0;
    virtual std::vector<UserProfile> userProfiles() = 0;
};

// The computer's own facts.
class SystemHelperFacts : public HelperFacts
{
public:
    ComputingDeviceList devices() override;
    // "SELECT Name, MaxClockSpeed, NumberOfCores FROM Win32_Processor": the last row's values;
    // "SELECT Capacity FROM Win32_PhysicalMemory": the rows' capacities in MiB, added up.
    SystemInfo systemInfo() override;
    // "SELECT SID, LocalPath, Special FROM Win32_UserProfile WHERE Special = FALSE", in row order.
    std::vector<UserProfile> userProfiles() override;
};

UserProfile userProfileOf(const std::string& sid, const std::string& profileFolder);
