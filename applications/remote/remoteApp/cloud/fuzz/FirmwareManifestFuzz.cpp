// Any bytes as the firmware distribution's answers: a manifest, the release-notes page its builds name
// and a firmware image. Two little-endian 16-bit numbers give the lengths of the page and of the image at
// the end of the input; the manifest is what lies between. The manifest is merged into records as the
// firmware updater keeps them, the release notes are read as the updater's notes reader reads pages that
// are already in its download folder (a name it refuses is never asked of the network either), and the
// image goes through the header check before an upload.
#include "ChangelogDownloader.h"
#include "CompatibleFirmware.h"
#include "FirmwareImageHeader.h"
#include "FirmwareManifest.h"
#include "FuzzQtSupport.h"
#include "LeakCheckAtExit.h"
#include "RemoteFileName.h"
#include "SoftwareVariantConfiguration.h"
#include "SoftwareVersion.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>

namespace {

QTemporaryDir& pages()
{
    static QTemporaryDir folder(fuzzScratchFolderTemplate());
    return folder;
}

int lengthAt(const uint8_t* data)
{
    return data[0] | data[1] << 8;
}

// The builds whose notes the reader fetches: the newest of every version.
QList<CompatibleFirmware*> newestBuilds(const QMap<QString, SoftwareVariantConfiguration*>& variants)
{
    QList<CompatibleFirmware*> builds;
    for (SoftwareVariantConfiguration* variant : variants)
        for (SoftwareVersion* version : variant->versions)
            if (CompatibleFirmware* build = version->lastFirmware())
                builds.append(build);
    return builds;
}

void checkImage(const QByteArray& image)
{
    QBuffer file;
    file.setData(image);
    file.open(QIODevice::ReadOnly);
    FirmwareImageHeader header;
    const QString problem = FirmwareImageHeader::read(file, header);
    // The header check passes exactly the images whose header declares the bytes behind it.
    const std::optional<FirmwareImageHeader> fields = FirmwareImageHeader::parse(image);
    const bool whole =
        fields && fields->payloadSize >= 0 && fields->payloadSize == image.size() - FirmwareImageHeader::kLength;
    if (problem.isEmpty() != whole || (whole && (header.bytes != image.left(FirmwareImageHeader::kLength) ||
                                                 file.pos() != FirmwareImageHeader::kLength))) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    leakCheckAtExitOnly(argc, argv);
    startFuzzApplication("firmware_manifest_fuzz");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4) {
        return 0;
    }
    QTemporaryDir& folder = pages();
    const QByteArray rest(reinterpret_cast<const char*>(data) + 4, int(size - 4));
    const int imageLength = std::min(lengthAt(data + 2), int(rest.size()));
    const int pageLength = std::min(lengthAt(data), int(rest.size()) - imageLength);
    const int manifestLength = rest.size() - imageLength - pageLength;
    const QByteArray page = rest.mid(manifestLength, pageLength);
    checkImage(rest.right(imageLength));

    QDateTime timestamp;
    QMap<QString, QString> deviceVariants;
    QMap<QString, SoftwareVariantConfiguration*> softwareVariants;
    FirmwareManifest::merge(rest.left(manifestLength), timestamp, deviceVariants, softwareVariants);
    // A second reading replaces every record it names and keeps the others.
    const int variants = softwareVariants.size();
    FirmwareManifest::merge(rest.left(manifestLength), timestamp, deviceVariants, softwareVariants);
    if (softwareVariants.size() != variants) {
        std::abort();
    }

    // Every page the reader takes lies in the folder first, so that none is asked of the network.
    const QList<CompatibleFirmware*> builds = newestBuilds(softwareVariants);
    const QString prefix = folder.path() + QLatin1Char('/');
    bool written = !page.isEmpty();
    int pages = 0;
    for (CompatibleFirmware* build : builds) {
        const QString name = RemoteFileName::plainLastSegment(build->changelogPath());
        if (name.isEmpty() || !written) {
            continue;
        }
        if (name.contains(QLatin1Char('/')) || name == QLatin1String(".") || name == QLatin1String("..")) {
            std::abort(); // a page the reader would take from outside its folder
        }
        QFile file(prefix + name);
        written = file.open(QIODevice::WriteOnly) && file.write(page) == page.size();
        ++pages;
    }
    // The reader and its worker thread only where it has a page to read.
    if (written && pages > 0) {
        ChangelogDownloader notes(&softwareVariants, QStringLiteral("https://127.0.0.1:9"), QByteArray(),
                                  QDateTime::currentDateTimeUtc().addDays(1));
        notes.setDownloadFolder(prefix);
        notes.updateChangelogs();
        const QString text = QString::fromUtf8(page);
        for (CompatibleFirmware* build : builds) {
            const bool taken = !RemoteFileName::plainLastSegment(build->changelogPath()).isEmpty();
            if (taken && build->releaseNotes != text) {
                std::abort();
            }
        }
    }

    for (const QString& name : QDir(folder.path()).entryList(QDir::Files)) {
        QFile::remove(prefix + name);
    }
    qDeleteAll(softwareVariants);
    return 0;
}
