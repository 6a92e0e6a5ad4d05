/*
 * Keeps the best known calibration record of each device in latest and fetches packages that are
 * not on disk. getLatestForDevice answers from that map or requests a manifest; the completed
 * manifest is merged into the map and queues downloadCalibration, and a rescan of the folder then
 * marks the package installed. Devices that asked while offline, or whose manifest failed, wait
 * for the next connection. The map and the lists are guarded by one lock, and signals raised under
 * it are collected as Emissions and sent after its release, so receivers can call back in.
 */
#include "CalibrationDownloader.h"

#include "ApplicationVersion.h"
#include "AwsCloudfrontDownloader.h"
#include "AwsDownload.h"
#include "CalibrationData.h"
#include "CalibrationManifest.h"
#include "CloudLogging.h"
#include "CloudSettings.h"
#include "PlainFileName.h"
#include "RemoteFileName.h"
#include "Runtime.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QPointer>
#include <QSettings>

// The network configuration classes that isOnline relies on are deprecated in Qt.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

CalibrationDownloader* CalibrationDownloader::instance()
{
    static QMutex creation;
    // Becomes null when the object is deleted, so a later call creates a new one instead of
    // returning a dangling pointer.
    static QPointer<CalibrationDownloader> downloader;
    QMutexLocker locker(&creation);
    if (downloader.isNull())
        downloader = new CalibrationDownloader();
    // Tried on every call, because the first one may come before the application object exists;
    // the unique connection keeps repeats from adding up.
    if (QCoreApplication* app = QCoreApplication::instance())
        QObject::connect(app, &QCoreApplication::aboutToQuit, downloader.data(), &QObject::deleteLater,
                         Qt::UniqueConnection);
    return downloader;
}

CalibrationDownloader::CalibrationDownloader()
    : QObject(nullptr)
    , distribution(CloudSettings::distribution(QLatin1String(CloudSettings::calibration)))
    , maxVersion(CalibrationData::maxSupportedVersion())
    , folder(Runtime::calibrationDirectory())
{
    // Needed for the queued connection to manifestDownloadError, which has to copy the error code
    // into an event.
    qRegisterMetaType<QNetworkReply::NetworkError>("QNetworkReply::NetworkError");
    const QString component = QLatin1String(CloudSettings::calibration);
    // Stores into the same folder that scanLocalFiles reads, so a finished package is found by the
    // next scan. It has no parent; the destructor deletes it at a chosen point.
    downloader = new AwsCloudfrontDownloader(distribution, CloudSettings::signature(component),
                                             CloudSettings::defaultExpiry(), component, folder);
    {
        QMutexLocker locker(&lock);
        scanLocalFiles();
    }
    // An overrides file can replace the manifest's file name, provided it has both this
    // component's group and the key; otherwise the preset name stays.
    const QString overrides = AwsCloudfrontBase::overridesFilePath();
    if (QFileInfo::exists(overrides)) {
        QSettings settings(overrides, QSettings::IniFormat);
        if (settings.childGroups().contains(component, Qt::CaseSensitive) &&
            settings.contains(component + QStringLiteral("/DEFAULT_FILE")))
            manifestFile = settings.value(component + QStringLiteral("/DEFAULT_FILE")).toString();
    }
    networkNotifier = NetworkNotifier::instance();
    connect(networkNotifier, &NetworkNotifier::networkStateChanged, this, &CalibrationDownloader::connectivityChanged,
            Qt::QueuedConnection);
}

CalibrationDownloader::~CalibrationDownloader()
{
    // Guarded pointers, because deleting the downloader also deletes some of these downloads.
    // Their entries turn null, and deleting null does nothing, so no download is freed twice.
    QList<QPointer<AwsDownload>> downloads;
    {
        QMutexLocker locker(&lock);
        for (AwsDownload* download : qAsConst(manifestDownloads) + qAsConst(activeDownloads)) {
            download->abort();
            downloads.append(download);
        }
        manifestDownloads.clear();
        activeDownloads.clear();
    }
    // The downloader deletes the downloads still in flight; the others are this object's.
    delete downloader;
    for (const QPointer<AwsDownload>& download : qAsConst(downloads))
        delete download.data();
}

// To be called after the lock is released; the signals go out in the order they were collected.
void CalibrationDownloader::emitAll(const Emissions& emissions)
{
    for (const auto& emission : emissions)
        emission();
}

void CalibrationDownloader::setAlwaysFetch(bool on)
{
    QMutexLocker locker(&lock);
    alwaysFetch = on;
}

QString CalibrationDownloader::releaseNotesPath(const QString& package) const
{
    const QString name = RemoteFileName::plainLastSegment(package);
    if (name.isEmpty())
        return QString();
    // Cuts at the first dot, not the last: "a.b.zip" leads to "a.txt". A name without a dot is
    // kept whole, since left(-1) returns the full string.
    const QString base = name.left(name.indexOf(QLatin1Char('.')));
    if (!PlainFileName::isPlain(base + QStringLiteral(".txt")) || base.isEmpty())
        return QString();
    return QDir::toNativeSeparators(folder + base + QStringLiteral(".txt"));
}

// --- the calibration folder ---

void CalibrationDownloader::scanLocalFiles()
{
    // The caller holds the lock. The sorting matters: among files of equal format version for one
    // device, the later name wins below.
    const QStringList names =
        QDir(folder).entryList({QStringLiteral("dev_calib_*.zip")}, QDir::Files, QDir::Name | QDir::IgnoreCase);
    for (const QString& name : names) {
        const CalibrationManifest::NameParts parts = CalibrationManifest::parseFileName(name);
        // A package in a format newer than this program supports is passed over, so it cannot
        // displace a usable one.
        if (parts.formatVersion > maxVersion)
            continue;
        CalibrationFileInfo record;
        record.deviceId = parts.deviceId;
        record.formatVersion = parts.formatVersion;
        record.stamp = parts.stamp;
        record.package = name;
        record.installed = true;
        record.status = CalibrationFileInfo::Known;
        QFile notes(releaseNotesPath(name));
        if (notes.exists() && notes.open(QIODevice::ReadOnly | QIODevice::Text))
            record.releaseNotes = QString::fromUtf8(notes.readAll());
        // Only the format version is compared, and a tie goes to the file on disk. That is how a
        // finished download becomes installed: a manifest record of version 2 is replaced by the
        // scanned file of version 2, while a file of version 1 would leave it in place.
        auto held = latest.find(record.deviceId);
        if (held == latest.end() || record.formatVersion >= held->formatVersion)
            latest.insert(record.deviceId, record);
    }
}

void CalibrationDownloader::writeReleaseNotes(const CalibrationFileInfo& record) const
{
    if (record.releaseNotes.isEmpty())
        return;
    const QString path = releaseNotesPath(record.package);
    // Notes already on disk are kept. NewOnly below holds to this even if the file appears between
    // the check and the open.
    if (path.isEmpty() || QFileInfo::exists(path))
        return;
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::NewOnly))
        return;
    file.write(record.releaseNotes.toUtf8());
}

// --- asking the cloud ---

bool CalibrationDownloader::isOnline()
{
    // The caller holds the lock. A reported connection decides at once; only while the state is
    // unknown are Qt's active configurations asked, and any other state counts as offline.
    if (lastNetworkState == NetworkNotifier::CONNECTED)
        return true;
    return lastNetworkState == NetworkNotifier::UNKNOWN &&
           !configurationManager.allConfigurations(QNetworkConfiguration::Active).isEmpty();
}

void CalibrationDownloader::getLatestForDevice(QString deviceId, bool forcedUpdate)
{
    Emissions emissions;
    {
        QMutexLocker locker(&lock);
        // A forced request comes first and skips both the installed and the online check, so it
        // goes out even when offline and then fails through manifestDownloadError.
        if (alwaysFetch || forcedUpdate) {
            if (!forcedDevices.contains(deviceId))
                forcedDevices.append(deviceId);
            fetchManifest(deviceId);
        } else if (latest.value(deviceId).installed) {
            emissions.push_back([this, deviceId] { emit noDownloadRequired(deviceId); });
        } else if (!isOnline()) {
            // The caller is told of the failure now, but the device is remembered and
            // connectivityChanged requests its manifest once connected.
            waitingDevices.append(deviceId);
            emissions.push_back([this, deviceId] { emit error(deviceId, QNetworkReply::HostNotFoundError); });
        } else {
            fetchManifest(deviceId);
        }
    }
    emitAll(emissions);
}

uint CalibrationDownloader::latestUpdateTimestamp(QString deviceId)
{
    QMutexLocker locker(&lock);
    return latest.value(deviceId).stamp;
}

bool CalibrationDownloader::calibrationAvailable(QString deviceId)
{
    QMutexLocker locker(&lock);
    // A record known only from a manifest is not enough; its package must have been found on disk.
    return latest.contains(deviceId) && latest.value(deviceId).installed;
}

CalibrationFileInfo CalibrationDownloader::latestInfo(const QString& deviceId)
{
    QMutexLocker locker(&lock);
    return latest.value(deviceId);
}

bool CalibrationDownloader::isUpdateAvailable(const QString& deviceId, uint stamp)
{
    QMutexLocker locker(&lock);
    const auto it = latest.constFind(deviceId);
    // A record whose manifest failed or is being retried offers no update. The comparison is
    // strict: with a held stamp of 100, asking with 99 gives true and with 100 false.
    return it != latest.constEnd() && it->status == CalibrationFileInfo::Known && it->stamp > stamp;
}

void CalibrationDownloader::connectivityChanged(NetworkNotifier::NetworkState s)
{
    Emissions emissions;
    {
        QMutexLocker locker(&lock);
        if (int(s) != lastNetworkState) {
            // Stored before isOnline is called, because isOnline reads it.
            lastNetworkState = s;
            const bool online = isOnline();
            emissions.push_back([this, online] { emit onlineStateChanged(online); });
            if (s == NetworkNotifier::CONNECTED) {
                // The loop ends even if requests fail: a failed device rejoins the list through a
                // queued call, not while this runs.
                while (!waitingDevices.isEmpty())
                    fetchManifest(waitingDevices.takeFirst());
            }
        }
        if (!isOnline()) {
            // Runs on repeated offline reports too. Aborting only queues work on the reply's
            // thread, so the list does not change during the loop.
            for (AwsDownload* download : qAsConst(activeDownloads)) {
                const QString id = download->identifier();
                emissions.push_back([this, id] { emit error(id, QNetworkReply::HostNotFoundError); });
                // Its own failure follows through downloadError.
                download->abort();
            }
        }
    }
    emitAll(emissions);
}

void CalibrationDownloader::fetchManifest(const QString& deviceId)
{
    // The caller holds the lock. A failed record is marked as retrying, which keeps
    // isUpdateAvailable false for it in the meantime.
    auto it = latest.find(deviceId);
    if (it != latest.end() && it->status == CalibrationFileInfo::ManifestFailed)
        it->status = CalibrationFileInfo::Retrying;
    // The device id is both the folder in the path and the identifier, from which the completion
    // handlers learn whose manifest it was.
    AwsDownload* download = downloader->downloadData(deviceId + QLatin1Char('/') + manifestFile, deviceId);
    if (!download || manifestDownloads.contains(download))
        return;
    manifestDownloads.append(download);
    // Queued, so that the handlers, which take the lock, run from the event loop and not inside
    // this call, where it is already held.
    const auto type = Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection);
    connect(download, &AwsDownload::finished, this, &CalibrationDownloader::manifestDownloadComplete, type);
    connect(download, &AwsDownload::downloadError, this, &CalibrationDownloader::manifestDownloadError, type);
}

// --- the manifest ---

std::pair<CalibrationFileInfo, bool> CalibrationDownloader::parseManifest(const QByteArray& data) const
{
    return CalibrationManifest::read(data, maxVersion,
                                     ApplicationVersion::parse(QCoreApplication::applicationVersion()));
}

void CalibrationDownloader::mergeManifest(const QByteArray& data)
{
    // Parsed before locking; only the change to the map needs the lock. A true second value ends
    // the merge with the map untouched.
    const auto parsed = parseManifest(data);
    if (parsed.second)
        return;
    CalibrationFileInfo result = parsed.first;
    // A manifest that offers nothing acceptable names no camera.
    if (result.isEmpty())
        return;
    result.status = CalibrationFileInfo::Known;
    // Stays false until a scan finds the package in the folder.
    result.installed = false;
    QMutexLocker locker(&lock);
    auto held = latest.find(result.deviceId);
    // A held record that is not older survives with its installed flag, so a manifest repeating
    // what is on disk causes no new download.
    if (held == latest.end() || held->isOlderThan(result))
        latest.insert(result.deviceId, result);
}

void CalibrationDownloader::manifestDownloadComplete(AwsDownload* download)
{
    if (!download)
        return;
    const QString deviceId = download->identifier();
    // Called before the lock is taken here, because it takes the lock itself.
    mergeManifest(download->data());
    Emissions emissions;
    {
        QMutexLocker locker(&lock);
        // Looked up by the requested device, not by the one the manifest names. If the manifest
        // was rejected, an earlier record of the device can still be found and acted on.
        const auto it = latest.constFind(deviceId);
        if (it == latest.constEnd()) {
            emissions.push_back([this, deviceId] { emit error(deviceId, QNetworkReply::ContentNotFoundError); });
        } else {
            const CalibrationFileInfo record = *it;
            if (!record.installed && !record.package.isEmpty()) {
                // Queued because downloadCalibration takes the lock and emits signals, neither of
                // which belongs under the lock held here.
                QMetaObject::invokeMethod(this, "downloadCalibration", Qt::QueuedConnection,
                                          Q_ARG(QString, record.package), Q_ARG(QString, deviceId));
            } else {
                // The record is installed or names no package, so there is nothing to fetch; the
                // caller hears this as content not found.
                emissions.push_back([this, deviceId] { emit error(deviceId, QNetworkReply::ContentNotFoundError); });
            }
            // Written before the package arrives: the later scan builds a fresh record and takes
            // its notes from this file, so the manifest's text would otherwise be lost with the
            // old record.
            writeReleaseNotes(record);
        }
        forcedDevices.removeOne(deviceId);
        manifestDownloads.removeOne(download);
    }
    download->deleteLater();
    emitAll(emissions);
}

void CalibrationDownloader::manifestDownloadError(QNetworkReply::NetworkError err)
{
    auto* download = qobject_cast<AwsDownload*>(sender());
    if (!download)
        return;
    QString deviceId;
    {
        QMutexLocker locker(&lock);
        manifestDownloads.removeOne(download);
        deviceId = download->identifier();
        // Puts the device back in line, once, so the next change to connected requests its
        // manifest again.
        if (!waitingDevices.contains(deviceId))
            waitingDevices.append(deviceId);
        auto it = latest.find(deviceId);
        // Keeps the record but stops isUpdateAvailable from offering it while its manifest is in
        // doubt.
        if (it != latest.end())
            it->status = CalibrationFileInfo::ManifestFailed;
        qCCritical(lcCloud).noquote() << "IXA CalibrationDownloader: " + download->timingReport();
    }
    emit error(deviceId, err);
    download->deleteLater();
}

// --- the packages ---

void CalibrationDownloader::downloadCalibration(QString calfile, QString id)
{
    const QString name = RemoteFileName::lastSegment(calfile);
    // Checked before the name is joined to the folder below.
    if (!CalibrationManifest::isPackageName(name)) {
        qCDebug(lcCloud).noquote() << "IXA CalibrationDownloader: refusing package name" << name;
        return;
    }
    const QFileInfo local(QDir::toNativeSeparators(folder + name));
    if (local.exists() && local.size() > 0) {
        qCDebug(lcCloud).noquote() << "Calibration file already exists in filesystem " + calfile;
        return;
    }
    AwsDownload* download = downloader->downloadFile(calfile, id);
    if (!download)
        return;
    {
        QMutexLocker locker(&lock);
        if (activeDownloads.contains(download))
            return;
        activeDownloads.append(download);
        // Connecting after the start loses nothing, because the completion reaches the download as
        // a queued call on its own thread.
        connect(download, &AwsDownload::finished, this, &CalibrationDownloader::downloadFinished, Qt::UniqueConnection);
        connect(download, &AwsDownload::downloadError, this, &CalibrationDownloader::downloadError,
                Qt::UniqueConnection);
    }
    // Sent after the lock is released, since a receiver that reads the list again goes through
    // downloadCount and downloadAt, which take it.
    emit downloadsChanged();
    emit downloadAdded(download);
}

void CalibrationDownloader::downloadFinished(AwsDownload* download)
{
    Emissions emissions;
    bool known = false;
    {
        QMutexLocker locker(&lock);
        // The file is in place before finished is emitted, so scanning first lets receivers of
        // fileDownloadComplete find the device installed.
        scanLocalFiles();
        // False for a download that clearDownloads has dropped. Its file is still picked up by the
        // scan above, but no signals follow and it is not deleted here.
        if (activeDownloads.removeOne(download)) {
            known = true;
            const QString id = download->identifier();
            emissions.push_back([this, id] { emit fileDownloadComplete(id); });
            emissions.push_back([this] { emit downloadsChanged(); });
            emissions.push_back([this, download] { emit downloadRemoved(download); });
            qCDebug(lcCloud).noquote() << "IXA CalibrationDownloader: " + download->timingReport();
        }
        // The summary is logged once no package download is left, not after each one.
        if (activeDownloads.isEmpty()) {
            qCDebug(lcCloud) << "----------- Latest calibration files -------------- Status ----";
            for (const CalibrationFileInfo& record : qAsConst(latest))
                qCDebug(lcCloud).noquote()
                    << record.package + QStringLiteral("  ") +
                           (record.installed ? QStringLiteral("installed") : QStringLiteral("not installed"));
        }
    }
    emitAll(emissions);
    // Deferred because this slot can run inside the download's own finished signal, and receivers
    // of downloadRemoved were just given the pointer.
    if (known)
        download->deleteLater();
}

void CalibrationDownloader::downloadError(QNetworkReply::NetworkError err)
{
    auto* download = qobject_cast<AwsDownload*>(sender());
    if (!download)
        return;
    QString id;
    {
        QMutexLocker locker(&lock);
        // The record in latest is left alone: still not installed, so a later getLatestForDevice
        // starts again from the manifest.
        activeDownloads.removeOne(download);
        id = download->identifier();
        qCCritical(lcCloud).noquote() << "IXA CalibrationDownloader: " + download->timingReport();
    }
    emit error(id, err);
    emit downloadsChanged();
    emit downloadRemoved(download);
    download->deleteLater();
}

// --- the list for QML ---

QQmlListProperty<AwsDownload> CalibrationDownloader::downloads()
{
    // The callbacks are static, so the object travels in the property's data pointer and each
    // callback casts it back.
    return QQmlListProperty<AwsDownload>(this, this, &CalibrationDownloader::appendDownload,
                                         &CalibrationDownloader::downloadCount, &CalibrationDownloader::downloadAt,
                                         &CalibrationDownloader::clearDownloads);
}

int CalibrationDownloader::downloadCount(QQmlListProperty<AwsDownload>* list)
{
    auto* self = static_cast<CalibrationDownloader*>(list->data);
    QMutexLocker locker(&self->lock);
    return self->activeDownloads.size();
}

AwsDownload* CalibrationDownloader::downloadAt(QQmlListProperty<AwsDownload>* list, int index)
{
    auto* self = static_cast<CalibrationDownloader*>(list->data);
    QMutexLocker locker(&self->lock);
    // The list can shrink between reading the count and fetching an entry, so an index past the
    // end gives null.
    return index >= 0 && index < self->activeDownloads.size() ? self->activeDownloads.at(index) : nullptr;
}

void CalibrationDownloader::appendDownload(QQmlListProperty<AwsDownload>* list, AwsDownload* download)
{
    auto* self = static_cast<CalibrationDownloader*>(list->data);
    QMutexLocker locker(&self->lock);
    // Null is ignored. An entry added here is not connected to the completion handlers, unlike one
    // from downloadCalibration.
    if (download)
        self->activeDownloads.append(download);
}

void CalibrationDownloader::clearDownloads(QQmlListProperty<AwsDownload>* list)
{
    auto* self = static_cast<CalibrationDownloader*>(list->data);
    QMutexLocker locker(&self->lock);
    // Empties the list only; the downloads are neither aborted nor deleted.
    self->activeDownloads.clear();
}

QT_WARNING_POP
