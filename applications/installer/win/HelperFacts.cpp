/*
 * Fills the fact structures from the compute-device list and from management queries, whose rows
 * are walked with next() and read by property name. Errors thrown by a query pass through to the
 * caller.
 */
#include "HelperFacts.h"

#include "ComputingDeviceInfo.h"
#include "WmiQuery.h"

#include <cstdlib>

ComputingDeviceList SystemHelperFacts::devices()
{
    return ComputingDeviceInfo::allDevices();
}

SystemInfo SystemHelperFacts::systemInfo()
{
    SystemInfo info;
    WmiQuery processors("SELECT Name, MaxClockSpeed, NumberOfCores FROM Win32_Processor");
    while (processors.next()) {
        // Each processor overwrites the one before: the last one's values stand.
        info.processorName = processors.stringValue("Name");
        info.maxClockSpeed = processors.intValue("MaxClockSpeed");
        info.numberOfCores = processors.intValue("NumberOfCores");
    }
    WmiQuery memory("SELECT Capacity FROM Win32_PhysicalMemory");
    while (memory.next()) {
        const std::string capacity = memory.stringValue("Capacity");
        char* end = nullptr;
        const unsigned long long bytes = std::strtoull(capacity.c_str(), &end, 10);
        // A text that is empty or has anything left after the number counts as 0.
        const std::uint64_t value = !capacity.empty() && end != nullptr && *end == '\0' ? bytes : 0;
        // Shifting by 20 bits turns bytes into MiB: 8589934592 gives 8192. The sum is made in
        // unsigned 32 bits, where overflow wraps instead of being undefined.
        info.installedMemory = std::int32_t(std::uint32_t(info.installedMemory) + std::uint32_t(value >> 20));
    }
    return info;
}

std::vector<UserProfile> SystemHelperFacts::userProfiles()
{
    std::vector<UserProfile> profiles;
    WmiQuery query("SELECT SID, LocalPath, Special FROM Win32_UserProfile WHERE Special = FALSE");
    while (query.next()) {
        profiles.push_back(userProfileOf(query.stringValue("SID"), query.stringValue("LocalPath")));
    }
    return profiles;
}

UserProfile userProfileOf(const std::string& sid, const std::string& profileFolder)
{
    // Without a profile folder the suffix alone would name "/.local/share", so the result stays
    // empty.
    return {sid, profileFolder, profileFolder.empty() ? std::string() : profileFolder + "/.local/share"};
}
