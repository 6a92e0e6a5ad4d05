#pragma once

#include "WmiValue.h"

#include <string>
#include <vector>

// The management classes the programs query, answered from the facts of the system under
// WmiSystem::root():
// - Win32_Processor: one row per processor package of proc/cpuinfo (Name, MaxClockSpeed in MHz,
//   NumberOfCores);
// - Win32_PhysicalMemory: one row whose Capacity (bytes, as text) is the online memory blocks of
//   sys/devices/system/memory (what is installed; MemTotal lacks what the kernel keeps), or
//   MemTotal where the kernel lists no blocks;
// - Win32_UserProfile: one row per etc/passwd account (SID = the uid, LocalPath = the home);
//   accounts outside etc/login.defs' UID_MIN..UID_MAX are Special;
// - Win32_DiskDrive: one row per sys/block entry of size above 0 (DeviceID = the device path under
//   the root, BytesPerSector = the logical block size, TotalSectors as text, SerialNumber or null).
class WmiClasses
{
public:
    // False for a class this layer does not know.
    static bool rows(const std::string& className, std::vector<WmiRow>& rows);
};
