#pragma once

#include "ServiceManager.h"

#include <ostream>
#include <string>

// Registering the storage service with the system's service manager, and removing it.
class ServiceInstaller
{
public:
    static constexpr const char* ServiceName = "IXAMediaModuleSupport";
    static constexpr const char* DisplayName = "Ixa Media Module Support";

    // The unit: started by the service manager at boot, reporting readiness itself.
    static std::string unitText(const std::string& programPath);
    static std::string unitName() { return std::string(ServiceName) + ".service"; }

    // 0 when the service was created and started, 1 otherwise.
    static int installService(ServiceManager& manager, const std::string& programPath, std::ostream& out);
    // 0 when deleted, or when quiet and there is no such service; 1 otherwise.
    static int removeService(ServiceManager& manager, bool quiet, std::ostream& out);

    // "-install", "/REMOVE" ...: the word after the first character, lower-cased; empty otherwise.
    static std::string optionWord(int argc, const char* const* argv);
};
