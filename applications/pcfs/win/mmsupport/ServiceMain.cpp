// ixa-mmsupport: "-install" and "-remove" register the storage service with the system's service
// manager; started any other way the program is the service.
#include "MediaModuleService.h"
#include "MountSettings.h"
#include "ServiceInstaller.h"
#include "ServiceManager.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <iostream>
#include <unistd.h>

int main(int argc, char** argv)
{
    const std::string option = ServiceInstaller::optionWord(argc, argv);
    SystemdServiceManager manager;
    if (option == "install") {
        char path[PATH_MAX + 1] = {};
        // The link gives the absolute path of the running binary, whatever argv[0] says. readlink
        // adds no terminator, so the string below is built from the returned length.
        const ssize_t length = readlink("/proc/self/exe", path, PATH_MAX);
        if (length <= 0) {
            std::printf("GetModuleFileName failed w/err 0x%08lx\n", static_cast<unsigned long>(errno));
            return 1;
        }
        // Clears an earlier installation first, so that the new unit does not meet a running old
        // service. Quiet makes a missing service no error, and the result is not looked at.
        ServiceInstaller::removeService(manager, true, std::cout);
        return ServiceInstaller::installService(manager, std::string(path, size_t(length)), std::cout);
    }
    if (option == "remove") {
        return ServiceInstaller::removeService(manager, false, std::cout);
    }
    std::printf("Parameters:\n");
    std::printf(" -install  to install the service.\n");
    std::printf(" -remove   to remove the service.\n");
    // Flushed before run, since stdout is fully buffered when it is not a terminal and the text
    // could otherwise wait until the service ends.
    std::fflush(stdout);
    MediaModuleService service(ServiceInstaller::ServiceName, {}, {}, {}, 2000,
                               MountSettings::load(MountSettings::systemSettingsFile()));
    if (!service.run()) {
        std::printf("Service failed to run w/err 0x%08lx\n", static_cast<unsigned long>(errno));
    }
    return 0;
}
