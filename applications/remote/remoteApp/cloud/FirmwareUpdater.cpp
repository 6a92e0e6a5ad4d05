/*
 * Brings a camera's firmware up to date: it loads a manifest of builds, picks the one for the
 * camera, fetches its image and hands it to the maintenance client. getFirmwareImage downloads the
 * image, takes the copy on disk or falls back to the bundled one; updateFirmware and handOver lead
 * to updateTargetDevice, which makes the attempts. startUpgrade checks the file before the client
 * gets it. The client's status signals then drive the state through upload, installation and
 * reboot. The shared state also works as a gate: a new manifest or image download starts only from
 * NO_DOWNLOAD.
 */
#include "FirmwareUpdater.h"

#include "AwsCloudfrontDownloader.h"
#include "AwsDownload.h"
#include "CaptureDevice.h"
#include "ChangelogDownloader.h"
#include "CloudLogging.h"
#include "CloudSettings.h"
#include "CompatibleFirmware.h"
#include "FirmwareImageHeader.h"
#include "FirmwareManifest.h"
#include "MaintenanceClient.h"
#include "NetworkErrorName.h"
#include "RemoteFileName.h"
#include "SoftwareVariantConfiguration.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkConfigurationManager>
#include <QRegularExpression>
#include <QScopedPointer>
#include <QSettings>
#include <QStandardPaths>
#include <QUrl>
#include <limits>
#include <optional>

namespace {

// setResourceFolder reads the bundled build number out of this name, so a replacement must also
// end in an underscore, twelve digits and ".bin"; otherwise defaultBuild is empty and hasUpdates
// does not offer the bundled image.
const char kDefaultImageName[] = "ixa-mk1-encrypted-core-1.5.45_201705021030.bin";
const char kDefaultPageName[] = "whats_changed_201705021030.html";

QString localPathOf(const QString& fileUrl)
{
    const QUrl url(fileUrl);
    return url.isLocalFile() ? url.toLocalFile() : fileUrl;
}

// The header of a firmware file; nothing when the file cannot be opened or holds no whole header.
std::optional<FirmwareImageHeader> imageHeaderOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return FirmwareImageHeader::parse(file.read(FirmwareImageHeader::kLength));
}

// An empty result means the file could not be read. startUpgrade compares it with a non-empty
// digest, so an unreadable file counts as a mismatch.
QByteArray sha256Of(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return QByteArray();
    return hash.result();
}

} // namespace

FirmwareUpdater::FirmwareUpdater(QObject* parent)
    : QObject(parent)
    , folder(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QLatin1Char('/'))
{
    // Queued connections copy their arguments by type name, so these types must be registered
    // before a signal carrying them is queued.
    qRegisterMetaType<FirmwareUpdater::FirmwareUpdateState>("FirmwareUpdater::FirmwareUpdateState");
    qRegisterMetaType<QNetworkReply::NetworkError>("QNetworkReply::NetworkError");
    const QString component = QLatin1String(CloudSettings::firmware);
    const QString distribution = CloudSettings::distribution(component);
    const QByteArray signature = CloudSettings::signature(component);
    downloader = new AwsCloudfrontDownloader(distribution, signature, CloudSettings::defaultExpiry(), component,
                                             QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));

    // An override of the manifest name has to be read before the constructor ends, because
    // downloadManifest with an empty name uses manifestFile.
    const QString overrides = AwsCloudfrontBase::overridesFilePath();
    if (QFileInfo::exists(overrides)) {
        QSettings settings(overrides, QSettings::IniFormat);
        if (settings.childGroups().contains(component, Qt::CaseSensitive) &&
            settings.contains(component + QStringLiteral("/DEFAULT_FILE")))
            manifestFile = settings.value(component + QStringLiteral("/DEFAULT_FILE")).toString();
    }

    // Created without a parent, like the downloader and the changelogs; the destructor deletes all
    // three itself.
    client = new MaintenanceClient();
    connect(client, &MaintenanceClient::uploadProgressChanged, this, &FirmwareUpdater::uploadProgressChange);
    connect(client, &MaintenanceClient::flashProgressChanged, this, &FirmwareUpdater::flashProgressChange);
    connect(client, &MaintenanceClient::updateStatusChanged, this, &FirmwareUpdater::updateStatusListener);
    // Remembers the camera's own notice, so that updateStatusListener does not announce the same
    // restart a second time.
    connect(client, &MaintenanceClient::deviceRebooting, this, [this] {
        restartTold = true;
        emit deviceRebooting();
    });
    connect(client, &MaintenanceClient::fileSendComplete, this, &FirmwareUpdater::updateEta);

    connectivityTimer.setSingleShot(true);
    // Limits the wait for the first sign of a download: downloadProgressListener stops the timer
    // as soon as any progress arrives, so a slow but moving download is not cut off.
    connectivityTimer.setInterval(15000);
    connect(&connectivityTimer, &QTimer::timeout, this, &FirmwareUpdater::timeout);
    retryTimer.setSingleShot(true);
    retryTimer.setInterval(3000);
    connect(&retryTimer, &QTimer::timeout, this, &FirmwareUpdater::updateTargetDevice);
    etaTimer.setSingleShot(false);
    etaTimer.setInterval(1000);
    connect(&etaTimer, &QTimer::timeout, this, &FirmwareUpdater::updateEta);

    setResourceFolder(QCoreApplication::applicationDirPath() + QStringLiteral("/Resources/FW/"));

    changelogs = new ChangelogDownloader(&softwareVariants, distribution, signature, CloudSettings::defaultExpiry());
    changelogs->setDownloadFolder(folder);

    // Without an active network configuration no manifest is requested at start, and state stays
    // NO_DOWNLOAD for a later call.
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    if (!QNetworkConfigurationManager().allConfigurations(QNetworkConfiguration::Active).isEmpty())
        downloadManifest(QString());
    QT_WARNING_POP
}

FirmwareUpdater::~FirmwareUpdater()
{
    // The changelogs object was given a pointer to softwareVariants, so it goes before the records
    // in that map are deleted.
    delete client;
    delete changelogs;
    qDeleteAll(softwareVariants);
    if (manifestDownload)
        manifestDownload->deleteLater();
    if (imageDownload)
        imageDownload->deleteLater();
    // The program has one updater for its whole run; one that goes takes its network thread with it.
    delete downloader;
}

void FirmwareUpdater::setResourceFolder(const QString& resources)
{
    defaultImage = QDir::toNativeSeparators(QDir::cleanPath(resources + QLatin1Char('/') + kDefaultImageName));
    defaultPage = QDir::toNativeSeparators(QDir::cleanPath(resources + QLatin1Char('/') + kDefaultPageName));
    // For the bundled name this captures "201705021030". The fixed width matters: builds are
    // compared as strings, which gives the numeric order only while they have the same number of
    // digits.
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral(".*_([0-9]{12}).bin")).match(QFileInfo(defaultImage).fileName());
    defaultBuild = match.hasMatch() ? match.captured(1) : QString();
}

int FirmwareUpdater::uploadProgress() const
{
    return client->uploadProgress();
}

int FirmwareUpdater::flashProgress() const
{
    return client->flashProgress();
}

// --- the manifest ---

void FirmwareUpdater::downloadManifest(const QString& name)
{
    // A request made during any other download or a running update is dropped, not queued.
    if (state != NO_DOWNLOAD)
        return;
    state = MANIFEST_DOWNLOAD;
    const QString path = name.isEmpty() ? manifestFile : name;
    manifestDownload = downloader->downloadData(path, path);
    if (manifestDownload) {
        connect(manifestDownload, &AwsDownload::finished, this, &FirmwareUpdater::manifestLoaded, Qt::QueuedConnection);
        connect(manifestDownload, &AwsDownload::downloadError, this, &FirmwareUpdater::manifestDownloadError,
                Qt::QueuedConnection);
    }
    emit updateStateChanged(state);
}

void FirmwareUpdater::manifestLoaded(AwsDownload* download)
{
    if (!download)
        return;
    // Parsing also returns state to NO_DOWNLOAD, so whoever receives manifestDownloaded can start
    // an image download at once.
    parseManifest(download->data());
    download->deleteLater();
    // The pointer is cleared only for the download it names; a newer one started by
    // manifestDownloadError stays in place.
    if (download == manifestDownload)
        manifestDownload = nullptr;
    emit manifestDownloaded();
}

void FirmwareUpdater::manifestDownloadError(QNetworkReply::NetworkError err)
{
    // Qt reports the store's HTTP 403 as ContentAccessDenied; it may be a passing clock skew.
    if (err != QNetworkReply::ContentAccessDenied || !manifestDownload)
        return;
    const QString path = manifestDownload->path();
    manifestDownload->deleteLater();
    manifestDownload = downloader->downloadData(path, path);
    if (manifestDownload)
        connect(manifestDownload, &AwsDownload::finished, this, &FirmwareUpdater::manifestLoaded, Qt::QueuedConnection);
}

void FirmwareUpdater::parseManifest(QByteArray data)
{
    // The chosen build may belong to a record that went.
    if (FirmwareManifest::merge(data, manifestTimestamp, deviceVariants, softwareVariants))
        selectedFirmware = nullptr;
    state = NO_DOWNLOAD;
    changelogs->updateChangelogs();
}

CompatibleFirmware* FirmwareUpdater::firmwareFor(CaptureDevice* camera) const
{
    // The lookup takes two steps: the product code gives the name of a software variant, and that
    // variant chooses the build for this camera. A product code the manifest does not list uses
    // the "notSpecified" entry if there is one. Callers must expect null.
    if (!camera)
        return nullptr;
    QString variantKey = camera->productCode();
    if (!deviceVariants.contains(variantKey))
        variantKey = QStringLiteral("notSpecified");
    if (!deviceVariants.contains(variantKey))
        return nullptr;
    // The variant named for the device may have no record of its own; value() then yields a null
    // pointer, which is passed on as no build.
    const SoftwareVariantConfiguration* variant = softwareVariants.value(deviceVariants.value(variantKey));
    return variant ? variant->firmwareFor(camera) : nullptr;
}

QString FirmwareUpdater::imagePathFor(CaptureDevice* camera) const
{
    // Empty both when no build fits and when the build has no image for this camera, so callers
    // need to test one condition only.
    const CompatibleFirmware* build = firmwareFor(camera);
    if (!build)
        return QString();
    const QString image = build->imageFor(camera);
    return image.isEmpty() ? QString() : build->firmwareFilePath + QLatin1Char('/') + image;
}

QString FirmwareUpdater::latestFirmwareFor(CaptureDevice* camera) const
{
    const CompatibleFirmware* build = firmwareFor(camera);
    return build ? build->key : QString();
}

// --- what the user interface asks ---

bool FirmwareUpdater::hasUpdates(CaptureDevice* device, bool ignoreSkipVersion)
{
    // Builds compare as strings. With firmware "201705021030", latest "201801010000" and an empty
    // skipVersion the answer is true; with skipVersion "201801010000" it is false unless
    // ignoreSkipVersion is set.
    if (!device)
        return false;
    const QString latest = latestFirmwareFor(device);
    // A build from the manifest settles the answer alone; the bundled image is considered only
    // when the manifest has nothing for this camera.
    if (!latest.isEmpty())
        return (device->skipVersion() < latest || ignoreSkipVersion) && device->firmware() < latest;
    const QString candidate = defaultBuild;
    if (candidate.isEmpty())
        return false;
    if (!(device->skipVersion() < candidate || ignoreSkipVersion))
        return false;
    if (!(device->firmware() < candidate))
        return false;
    // The bundled image is a single file, so its header must agree with the camera on encryption.
    // An unreadable file or an incomplete header means no update.
    const std::optional<FirmwareImageHeader> header = imageHeaderOf(defaultImage);
    return header && header->encryptedImage() == device->encryptedImage();
}

void FirmwareUpdater::ignoreLastestUpdate(CaptureDevice* device)
{
    if (!device)
        return;
    // Picks the same candidate as hasUpdates. Since that method asks for a skip version strictly
    // below the candidate, the stored build is no longer offered, but a later one is.
    QString latest = latestFirmwareFor(device);
    if (latest.isEmpty())
        latest = defaultBuild;
    if (!latest.isEmpty())
        device->setSkipVersion(latest);
}

QString FirmwareUpdater::getChangelog(CaptureDevice* device)
{
    // Follows the same preference as hasUpdates: the manifest's notes if there is a build, else
    // the bundled page, and an empty text when that page cannot be opened.
    if (const CompatibleFirmware* build = firmwareFor(device))
        return build->releaseNotes;
    QFile page(defaultPage);
    if (!page.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromUtf8(page.readAll());
}

// --- the image ---

void FirmwareUpdater::getFirmwareImage(CaptureDevice* device)
{
    // A running connectivity timer means an earlier request still waits for its first progress; a
    // repeated click must not start over.
    if (!device || connectivityTimer.isActive())
        return;
    // Every way into an update (the window's Retry among them) starts its own count of attempts.
    endAttempts();
    targetDevice = device;
    // Ties the attempts to the camera: should targetDevice become null while they wait,
    // updateTargetDevice stops instead of uploading.
    updateForCamera = true;
    if (CompatibleFirmware* build = firmwareFor(device)) {
        selectedFirmware = build;
        // Started before the download call on purpose: if the image is already on disk, handOver
        // stops the timer within that call. Started afterwards, it would report a timeout for an
        // image that needed no network.
        connectivityTimer.start();
        downloadFirmware(imagePathFor(device));
    } else {
        handOver(defaultImage);
    }
}

void FirmwareUpdater::downloadFirmware(QString fileUrl)
{
    progressPercent = 0;
    // Forgets the previous estimate. estimateSeconds hands back the current value while it cannot
    // calculate, so -1 lasts until there is real progress.
    etaSeconds = -1;
    emit downloadProgressChanged(0);
    fetchImage(fileUrl);
}

void FirmwareUpdater::fetchImage(const QString& url)
{
    if (state != NO_DOWNLOAD)
        return;
    const QString name = RemoteFileName::plainLastSegment(url);
    if (name.isEmpty()) {
        // A name from the manifest that is no plain file name could leave the download folder.
        qCDebug(lcCloud).noquote() << "Refusing firmware image name:" << RemoteFileName::lastSegment(url);
        connectivityTimer.stop();
        emit firmwareFileError();
        return;
    }
    const QFileInfo local(folder + name);
    // An empty file counts as absent and is downloaded again.
    if (local.exists() && local.size() > 0) {
        // Any image on disk is reused without a download except the one that failed its check,
        // which refuseImage noted under its absolute path.
        if (local.absoluteFilePath() != refusedImage) {
            if (selectedFirmware)
                selectedFirmware->localImagePath = local.filePath();
            handOver(local.filePath());
            return;
        }
        // The refused file has to go first. If it stayed, this method would find it on the next
        // request, so a failed deletion ends the request with an error.
        if (!discardRefusedImage()) {
            connectivityTimer.stop();
            emit firmwareFileError();
            return;
        }
    }
    progressPercent = 0;
    state = FIRMWARE_DOWNLOAD;
    imageDownload = downloader->downloadFile(url, QString());
    if (imageDownload) {
        // The downloader may return a download it already holds for the same image; without the
        // unique flag each slot would then run twice per signal.
        const auto type = Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection);
        connect(imageDownload, &AwsDownload::finished, this, &FirmwareUpdater::fileDownloadComplete, type);
        connect(imageDownload, &AwsDownload::progressChanged, this, &FirmwareUpdater::downloadProgressListener, type);
        connect(imageDownload, &AwsDownload::downloadError, this, &FirmwareUpdater::fileDownloadError, type);
        connect(imageDownload, &AwsDownload::totalSizeChanged, this, &FirmwareUpdater::totalSizeChanged, type);
    }
    emit updateStateChanged(state);
}

void FirmwareUpdater::downloadProgressListener(qlonglong progress, qlonglong)
{
    connectivityTimer.stop();
    if (!etaClock.isValid())
        etaClock.start();
    if (!imageDownload)
        return;
    // The total comes from the download itself, since the signal's second argument is ignored.
    // With 5000000 of 20000000 bytes the result is 25; an unknown size shows 0 instead of dividing
    // by zero.
    const qint64 size = imageDownload->totalSize();
    progressPercent = size > 0 ? int(progress * 100 / size) : 0;
    emit downloadProgressChanged(progressPercent);
    checkEta(progress, size);
}

void FirmwareUpdater::fileDownloadComplete(AwsDownload* download)
{
    if (!download)
        return;
    // A completion that was still queued when the update was cancelled or timed out finds another
    // state and is not announced. After a valid one the state stays FIRMWARE_DOWNLOAD, so
    // fetchImage starts nothing new while the image waits for its hand-over.
    if (state == FIRMWARE_DOWNLOAD) {
        // The path must be stored before the signal goes out, because updateFirmware takes the
        // image from it.
        if (selectedFirmware)
            selectedFirmware->localImagePath = download->targetFile();
        emit firmwareImageDownloaded();
        etaTimer.stop();
    }
    if (download == imageDownload)
        imageDownload = nullptr;
    download->deleteLater();
}

void FirmwareUpdater::fileDownloadError(QNetworkReply::NetworkError err)
{
    qCDebug(lcCloud).noquote() << "File download error: " + networkErrorName(err);
    state = NO_DOWNLOAD;
    // The signal carries just the error, so the sender tells which download failed. It may be an
    // older one, in which case imageDownload keeps pointing at the current one.
    if (auto* failed = qobject_cast<AwsDownload*>(sender())) {
        if (failed == imageDownload)
            imageDownload = nullptr;
        failed->deleteLater();
    }
    emit error(err);
}

void FirmwareUpdater::dropImageDownload()
{
    if (!imageDownload)
        return;
    // Ended now rather than later: the downloader hands a request for the same image the download it
    // still holds, so the next update would get this one back.
    QScopedPointer<AwsDownload> dropped(imageDownload);
    imageDownload = nullptr;
    etaTimer.stop();
}

void FirmwareUpdater::timeout()
{
    qCDebug(lcCloud) << "Timeout triggered, it seems we have no connectivity";
    // A download that shows nothing would otherwise hold the next one up.
    dropImageDownload();
    // The state is released before the signals, so a receiver of the error can request the image
    // again straight away.
    state = NO_DOWNLOAD;
    emit updateStateChanged(state);
    emit error(QNetworkReply::TimeoutError);
}

// --- the upload ---

void FirmwareUpdater::updateFirmwareFromFile(QString fileUrl)
{
    endAttempts();
    // A file chosen by the user needs no targetDevice, so updateTargetDevice must not stop when
    // there is none.
    updateForCamera = false;
    handOver(localPathOf(fileUrl));
}

void FirmwareUpdater::handOver(const QString& localPath)
{
    // The image is local from here on, so the network no longer matters. The first attempt runs at
    // once, whereas updateFirmware lets the retry interval pass first.
    connectivityTimer.stop();
    attemptImage = localPath;
    updateTargetDevice();
}

void FirmwareUpdater::endAttempts()
{
    // Clears everything one series of attempts leaves behind. With attemptImage empty, even a
    // direct call of updateTargetDevice uploads nothing.
    retryTimer.stop();
    retryCount = 0;
    lastAttemptOut = false;
    attemptImage.clear();
}

bool FirmwareUpdater::isSelectedImage(const QString& localPath) const
{
    if (!selectedFirmware || !targetDevice)
        return false;
    // The image's file name depends on the camera's kind, which is why a target camera is needed
    // as well as a build.
    const QString kind = selectedFirmware->imageKindFor(targetDevice);
    const QString name = RemoteFileName::plainLastSegment(selectedFirmware->imageFile(kind));
    const QString canonical = QFileInfo(localPath).absoluteFilePath();
    // Absolute paths are compared, not bare names: a user's file with the same name in another
    // folder is not taken for the published image, and so is neither measured against its digest
    // nor noted for deletion.
    return (!name.isEmpty() && canonical == QFileInfo(folder + name).absoluteFilePath()) ||
           (!selectedFirmware->localImagePath.isEmpty() &&
            canonical == QFileInfo(selectedFirmware->localImagePath).absoluteFilePath());
}

QByteArray FirmwareUpdater::expectedDigest(const QString& localPath) const
{
    // Empty means there is nothing to compare with: the file is not the selected image, or the
    // manifest gave no digest for this kind. startUpgrade then relies on the header check alone.
    if (!isSelectedImage(localPath))
        return QByteArray();
    return selectedFirmware->imageSha256.value(selectedFirmware->imageKindFor(targetDevice));
}

void FirmwareUpdater::refuseImage(const QString& localPath)
{
    // Just the selected image is remembered, because discardRefusedImage later deletes the
    // remembered file. Other files are reported and left alone.
    if (isSelectedImage(localPath)) {
        refusedImage = QFileInfo(localPath).absoluteFilePath();
        // A completed download that waited for its hand-over is over: the next request fetches anew.
        if (state == FIRMWARE_DOWNLOAD && !imageDownload) {
            state = NO_DOWNLOAD;
            emit updateStateChanged(state);
        }
    }
    emit firmwareFileError();
}

bool FirmwareUpdater::discardRefusedImage()
{
    // remove() also returns false when the file is already gone, which is as good as deleted; only
    // a file that still exists counts as a failure.
    if (!QFile::remove(refusedImage) && QFileInfo::exists(refusedImage)) {
        qCDebug(lcCloud).noquote() << "Could not delete the refused firmware image" << refusedImage;
        return false;
    }
    // Otherwise the build would still name a deleted file, and updateFirmware would pick it for
    // its attempts.
    if (selectedFirmware && QFileInfo(selectedFirmware->localImagePath).absoluteFilePath() == refusedImage)
        selectedFirmware->localImagePath.clear();
    refusedImage.clear();
    return true;
}

bool FirmwareUpdater::startUpgrade(QString fileUrl)
{
    const QString path = localPathOf(fileUrl);
    QFile file(path);
    // Returns false without a signal when the file cannot be opened; after the last attempt
    // updateTargetDevice finds this out and reports it. All checks run again at every attempt, so
    // a file changed in between is noticed.
    if (!file.open(QIODevice::ReadOnly))
        return false;
    FirmwareImageHeader header;
    const QString problem = FirmwareImageHeader::read(file, header);
    file.close();
    if (!problem.isEmpty()) {
        qCDebug(lcCloud).noquote() << "Refusing" << path + ":" << problem;
        refuseImage(path);
        return false;
    }
    const QByteArray expected = expectedDigest(path);
    // The whole file is hashed only when a digest is known and the header has passed.
    if (!expected.isEmpty() && sha256Of(path) != expected) {
        qCDebug(lcCloud).noquote() << "Firmware image does not match its published digest:" << path;
        refuseImage(path);
        return false;
    }
    // Put right in the meantime, the image stays.
    if (QFileInfo(path).absoluteFilePath() == refusedImage)
        refusedImage.clear();
    return client->firmwareUpgrade(fileUrl);
}

void FirmwareUpdater::updateFirmware(CaptureDevice* d)
{
    if (!d)
        return;
    if (imagePathFor(d).isEmpty())
        qCDebug(lcCloud) << "No suitable image found, you shouldn't be here!";
    // Takes the path left by fetchImage or fileDownloadComplete. Without a selected build it is
    // empty, and the attempt started by the timer then ends without an upload.
    attemptImage = selectedFirmware ? selectedFirmware->localImagePath : QString();
    lastAttemptOut = false;
    retryTimer.start();
}

void FirmwareUpdater::updateTargetDevice()
{
    lastAttemptOut = false;
    // The camera manager dropped the camera while its update waited for it.
    if (updateForCamera && !targetDevice)
        return;
    if (attemptImage.isEmpty()) {
        qCDebug(lcCloud) << "no download FW info!";
        return;
    }
    const bool handedOver = startUpgrade(attemptImage);
    // The count is compared before it goes up: attempts one to five see 0 to 4 and schedule
    // another, the sixth sees 5 and is the last. The timer is set even after a successful
    // hand-over and is stopped by uploadProgressChange once the camera takes bytes.
    if (retryCount++ < 5) {
        retryTimer.start();
        return;
    }
    // No attempt follows this one: unless the camera takes the image now, the update has failed. An image
    // refused by its check has said so already.
    if (client->currentUploadMode() != MaintenanceClient::NoUpload) {
        // The outcome is still open, so updateStatusListener has to judge it when the client's
        // status next changes.
        lastAttemptOut = true;
    } else if (handedOver) {
        uploadFailed(QNetworkReply::UnknownNetworkError);
    } else if (QFile image(attemptImage); !image.open(QIODevice::ReadOnly)) {
        // Gone or unreadable since it was chosen; an image that failed its check has said so already.
        qCDebug(lcCloud).noquote() << "Firmware image cannot be read:" << attemptImage;
        // The attempts end before the error is emitted, so that a new update begun in answer to it
        // is not wiped out afterwards.
        endAttempts();
        if (state == FIRMWARE_DOWNLOAD) {
            state = NO_DOWNLOAD;
            emit updateStateChanged(state);
        }
        emit firmwareFileError();
    }
}

void FirmwareUpdater::uploadFailed(QNetworkReply::NetworkError err)
{
    qCDebug(lcCloud).noquote() << "Firmware upload failed, the camera did not take the image: " + networkErrorName(err);
    updateFailed(err);
}

void FirmwareUpdater::installFailed()
{
    // No attempt is left to end the update, and the window would wait on it with its Cancel disabled.
    qCDebug(lcCloud).noquote() << "Firmware update failed, the camera stopped on the way: " +
                                      networkErrorName(QNetworkReply::UnknownNetworkError);
    updateFailed(QNetworkReply::UnknownNetworkError);
}

void FirmwareUpdater::updateFailed(QNetworkReply::NetworkError err)
{
    // Retries are stopped and the state is released before the error goes out, so the receiver
    // finds the updater ready for the next request.
    endAttempts();
    if (state != NO_DOWNLOAD) {
        state = NO_DOWNLOAD;
        emit updateStateChanged(state);
    }
    emit error(err);
}

void FirmwareUpdater::uploadProgressChange()
{
    // Only bytes of the image written to the camera are progress: the channel also reports its emptied
    // counts when a connection ends, and a camera that closes before it took a byte (one that reboots)
    // has not taken the attempt.
    if (client->getUploadSentCount() > 0) {
        lastAttemptOut = false;
        // The camera is taking the image, so the pending retry must not hand it over again in
        // mid-upload. The count returns to 0, which gives a later series its full number of
        // attempts.
        if (retryTimer.isActive()) {
            retryTimer.stop();
            retryCount = 0;
        }
    }
    // The client has no separate notice of a new size here, so a change is detected against the
    // last one announced.
    if (client->getUploadSize() != total) {
        total = client->getUploadSize();
        emit totalSizeChanged(total);
    }
    emit uploadProgressChanged(client->uploadProgress());
    checkEta(client->getUploadSentCount(), client->getUploadSize());
}

void FirmwareUpdater::flashProgressChange()
{
    emit flashProgressChanged(client->flashProgress());
}

void FirmwareUpdater::updateStatusListener()
{
    const MaintenanceClient::updateState status = client->updateStatus();
    // Kept because the switch overwrites state, while the last branch must know whether a reboot
    // was under way when NoUpdate arrived.
    const FirmwareUpdateState before = state;
    switch (status) {
    case MaintenanceClient::NoUpdate:
        state = NO_DOWNLOAD;
        break;
    case MaintenanceClient::Uploading:
        state = FIRMWARE_UPLOAD;
        break;
    case MaintenanceClient::Flashing:
        state = FIRMWARE_INSTALL;
        // The signal needs the camera, so it must be emitted before targetDevice is cleared.
        emit deviceUpdated(targetDevice);
        selectedFirmware = nullptr;
        targetDevice = nullptr;
        // The camera has the image: no attempt follows.
        endAttempts();
        break;
    case MaintenanceClient::Booting:
        state = REBOOTING;
        etaSeconds = -1;
        // A new reboot phase begins; the flag from an earlier one would suppress the announcement
        // below.
        restartTold = false;
        break;
    // Error leaves state as it was, which lets the branches below see at which stage the client
    // gave up.
    default:
        break;
    }
    emit updateStateChanged(state);
    // Each stage moves at its own speed, so the estimate starts again with a fresh clock and a new
    // warm-up.
    etaWarmUp = true;
    etaSeconds = 0;
    etaClock.restart();
    // The channel's cycle of the last attempt ended without the image: the camera closed the connection, or
    // the channel gave the cycle up.
    if (lastAttemptOut && client->currentUploadMode() == MaintenanceClient::NoUpload &&
        (status == MaintenanceClient::NoUpdate || status == MaintenanceClient::Error)) {
        uploadFailed(status == MaintenanceClient::NoUpdate ? QNetworkReply::RemoteHostClosedError
                                                           : QNetworkReply::UnknownNetworkError);
    } else if (status == MaintenanceClient::Error &&
               (state == FIRMWARE_UPLOAD || state == FIRMWARE_INSTALL || state == REBOOTING)) {
        // The channel gave up a cycle that had the image on its way or being installed: the camera stopped
        // taking it, went, stopped reporting or did not restart.
        installFailed();
    } else if (status == MaintenanceClient::NoUpdate && before == REBOOTING && !restartTold) {
        // The camera went after it reported the finished installation, without its reboot notice: it
        // restarts all the same.
        restartTold = true;
        emit deviceRebooting();
    }
}

void FirmwareUpdater::cancelUpdate()
{
    connectivityTimer.stop();
    // A cancelled update hands the camera no further attempts; the next update starts its count afresh.
    endAttempts();
    dropImageDownload();
    // Called after endAttempts: with lastAttemptOut already cleared, a status change caused by the
    // cancel is not taken for a failed last attempt.
    client->cancelUpdate();
    progressPercent = 0;
    total = 0;
    etaSeconds = -1;
    state = NO_DOWNLOAD;
    emit updateStateChanged(state);
}

// --- the time left ---

int FirmwareUpdater::estimateSeconds(qint64 elapsedMs, qint64 progress, qint64 total, qint64 baseline, int current)
{
    // Uses the rate since the baseline. With 10000 ms elapsed, baseline 1000, progress 3000 and
    // total 9000, 2000 bytes were made and 6000 are left: 10000 * 6000 / 2000 / 1000 gives 30
    // seconds.
    const qint64 made = progress - baseline;
    // With an unknown total or nothing gained since the baseline there is no rate, so the previous
    // estimate stands; this also keeps the division below from meeting zero.
    if (total <= 0 || made <= 0 || elapsedMs < 0)
        return current;
    const qint64 left = total - progress;
    // Milliseconds times bytes needs 64 bits; a product beyond them is no time anyone waits for.
    if (left != 0 && elapsedMs > std::numeric_limits<qint64>::max() / (left < 0 ? -left : left))
        return std::numeric_limits<int>::max();
    // Multiplying first keeps the precision that integer division would lose. The result is
    // negative when progress has passed the total, hence the clamp at both ends of int.
    const qint64 seconds = elapsedMs * left / made / 1000;
    if (seconds > std::numeric_limits<int>::max())
        return std::numeric_limits<int>::max();
    if (seconds < std::numeric_limits<int>::min())
        return std::numeric_limits<int>::min();
    return int(seconds);
}

void FirmwareUpdater::checkEta(qlonglong progress, qlonglong size)
{
    // The first moments of a transfer say little about its speed. When the warm-up is over, the
    // bytes reached so far become the baseline, and the timer begins to publish the estimate.
    if (etaWarmUp && etaClock.isValid() && etaClock.elapsed() >= etaWarmUpMs) {
        etaWarmUp = false;
        etaBaseline = progress;
        if (!etaTimer.isActive())
            etaTimer.start();
    }
    // Read before the clock may be invalidated below, because the elapsed time of an invalid clock
    // is undefined.
    const qint64 elapsed = etaClock.isValid() ? etaClock.elapsed() : 0;
    // At the end the clock is invalidated, so that downloadProgressListener starts it anew for the
    // next download.
    if (progress == size)
        etaClock.invalidate();
    if (!etaWarmUp)
        etaSeconds = estimateSeconds(elapsed, progress, size, etaBaseline, etaSeconds);
}

void FirmwareUpdater::updateEta()
{
    // Publishes the value checkEta last stored and calculates nothing, so the display follows the
    // one-second timer and not the irregular arrival of progress signals.
    emit etaChanged(etaSeconds);
}
