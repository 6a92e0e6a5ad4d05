/*
 * Turns a failed disk open into an exception naming the path and error number, so a caller that
 * gets a handle has an open one.
 */
#include "FileSystemHelpers.h"

#include <QFile>

RawDiskHandle FileSystemHelpers::openPhysicalDisk(const QString& devicePath, RawDiskHandle::Access access)
{
    int error = 0;
    RawDiskHandle handle = RawDiskHandle::open(QFile::encodeName(devicePath).toStdString(), access, error);
    if (!handle.isOpen()) {
        throw FileSystemException(
            QStringLiteral("Unable to open file handle to disk %1 error: %2").arg(devicePath).arg(error).toStdString());
    }
    return handle;
}
