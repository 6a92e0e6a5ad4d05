// Any bytes as a camera's calibration manifest, read for an application of version 2.0.0 that reads
// the calibration formats up to the one the first byte gives, and as a package name on their own.
// A package the manifest offers is always one of the package form, of a format that is read.
#include "ApplicationVersion.h"
#include "CalibrationManifest.h"
#include "RemoteFileName.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    static const ApplicationVersion running = ApplicationVersion::parse(QStringLiteral("2.0.0"));
    const uint maxVersion = data[0] & 15;
    const QByteArray manifest = QByteArray::fromRawData(reinterpret_cast<const char*>(data) + 1, int(size - 1));

    const std::pair<CalibrationFileInfo, bool> read = CalibrationManifest::read(manifest, maxVersion, running);
    const CalibrationFileInfo& offer = read.first;
    if (!offer.package.isEmpty()) {
        const CalibrationManifest::NameParts parts = CalibrationManifest::parseFileName(offer.package);
        if (!CalibrationManifest::isPackageName(RemoteFileName::lastSegment(offer.package)) ||
            offer.formatVersion > maxVersion || parts.formatVersion != offer.formatVersion ||
            parts.stamp != offer.stamp) {
            std::abort();
        }
    }

    const QString name = QString::fromUtf8(manifest);
    const CalibrationManifest::NameParts parts = CalibrationManifest::parseFileName(name);
    if (CalibrationManifest::isPackageName(name) && !parts.deviceId.startsWith(QLatin1String("PC"))) {
        std::abort();
    }
    return 0;
}
