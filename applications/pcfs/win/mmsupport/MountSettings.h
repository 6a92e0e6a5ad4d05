#pragma once

#include <QString>
#include <string>
#include <sys/types.h>

// Where and for whom modules are mounted.
struct MountSettings
{
    // Mount points are <base>/C to <base>/Z.
    std::string base = "/media/ixa-mmsupport";
    // Besides root, this group may write the control file (0: root only).
    gid_t eraseGroup = 0;

    // The service's settings file, "mount/base" (an absolute folder) and "mount/eraseGroup" (a
    // group name); a value that is missing, not absolute or names no group keeps its default.
    static MountSettings load(const QString& settingsFile);
    // The file the service reads: ixa-mmsupport.ini in the system-wide settings folder of Ixa.
    static QString systemSettingsFile();
};
