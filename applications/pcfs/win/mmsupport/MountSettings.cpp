/*
 * Reads from an INI file where modules are mounted and which group may erase them. load starts
 * from the defaults and replaces a value when the file holds a usable one, so a bad entry costs
 * that entry alone; systemSettingsFile asks QSettings for the system-wide path without reading a
 * value.
 */
#include "MountSettings.h"

#include "MmSupportLogging.h"

#include <QDebug>
#include <QSettings>
#include <grp.h>
#include <unistd.h>
#include <vector>

MountSettings MountSettings::load(const QString& settingsFile)
{
    MountSettings settings;
    const QSettings file(settingsFile, QSettings::IniFormat);
    const QString base = file.value(QStringLiteral("mount/base")).toString();
    if (!base.isEmpty()) {
        // A relative folder would depend on the service's working folder.
        if (base.startsWith(QLatin1Char('/'))) {
            settings.base = base.toStdString();
        } else {
            qCDebug(lcMmSupport) << "Ignoring mount/base that is not an absolute folder: " << base;
        }
    }
    const QString groupName = file.value(QStringLiteral("mount/eraseGroup")).toString();
    if (!groupName.isEmpty()) {
        struct group entry
        {
        };
        struct group* found = nullptr;
        long room = sysconf(_SC_GETGR_R_SIZE_MAX);
        // sysconf gives -1 when there is no fixed limit; 16384 bytes are used then.
        std::vector<char> buffer(size_t(room > 0 ? room : 16384));
        const QByteArray name = groupName.toLocal8Bit();
        // getgrnam_r returns 0 for an unknown group too and leaves found null, hence both tests.
        // On success found points to entry, whose texts lie in buffer.
        if (getgrnam_r(name.constData(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
            settings.eraseGroup = found->gr_gid;
        } else {
            // Root alone may erase rather than a group that was meant and does not exist.
            qCDebug(lcMmSupport) << "Ignoring mount/eraseGroup that names no group: " << groupName;
        }
    }
    return settings;
}

QString MountSettings::systemSettingsFile()
{
    return QSettings(QSettings::IniFormat, QSettings::SystemScope, QStringLiteral("Ixa"),
                     QStringLiteral("ixa-mmsupport"))
        .fileName();
}
