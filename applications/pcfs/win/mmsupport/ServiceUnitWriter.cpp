// mmsupport_unit_writer <program> <folder>: writes the storage service's unit for the program at that
// path into the folder, as "-install" writes it into systemd's. The install step runs it with the
// installed program's path.
#include "ServiceInstaller.h"
#include "ServiceManager.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: mmsupport_unit_writer <program> <folder>\n");
        return 2;
    }
    const std::string text = ServiceInstaller::unitText(argv[1]);
    if (text.empty()) {
        std::fprintf(stderr, "mmsupport_unit_writer: %s cannot stand in a unit file\n", argv[1]);
        return 1;
    }
    SystemdServiceManager folder(argv[2]);
    std::string error;
    if (!folder.writeUnit(ServiceInstaller::unitName(), text, error)) {
        std::fprintf(stderr, "mmsupport_unit_writer: %s/%s: %s\n", argv[2], ServiceInstaller::unitName().c_str(),
                     error.c_str());
        return 1;
    }
    return 0;
}
