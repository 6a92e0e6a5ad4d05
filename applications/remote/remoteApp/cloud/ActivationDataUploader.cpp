/*
 * Delivers activation records to the cloud and keeps them on disk until they arrive. uploadData
 * builds a record, queues it and writes it to a cache file; uploadNext takes one record at a time
 * into current, and send hands it to the uploader on the worker thread. Its queued signals come
 * back here: success removes the file and moves on, failure starts the retry timer until the
 * retries are used up. Cached files return to the queue through readCache, after a start delay and
 * whenever the network connects. busy stays set from taking a record until its outcome is settled,
 * retries included.
 */
#include "ActivationDataUploader.h"

#include "AWSUploader.h"
#include "CloudLogging.h"
#include "CloudSettings.h"
#include "ThreadWorkerDeletion.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <iterator>

namespace {
// Fills the record and drives its validation.
const char* const kKeys[] = {"serial", "activationDate", "firmware", "calibration", "version", "time", "remoteVersion"};
// Stored in each new record under "version".
constexpr int kRecordVersion = 2;
} // namespace

ActivationDataUploader::ActivationDataUploader(QObject* parent)
    : QObject(parent)
{
    qRegisterMetaType<QNetworkReply::NetworkError>("QNetworkReply::NetworkError");
    qRegisterMetaType<NetworkNotifier::NetworkState>("NetworkNotifier::NetworkState");

    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    accessManager = new QNetworkAccessManager(this);
    connect(accessManager, &QNetworkAccessManager::networkAccessibleChanged, this,
            &ActivationDataUploader::accessChanged, Qt::QueuedConnection);
    QT_WARNING_POP

    const QString activation = QLatin1String(CloudSettings::activation);
    // Created without a parent, since a QObject that has one cannot be moved to another thread.
    uploader = new AWSUploader(CloudSettings::distribution(activation), CloudSettings::signature(activation),
                               CloudSettings::defaultExpiry(), QString());
    uploader->moveToThread(&worker);
    deleteWhenThreadFinishes(worker, uploader);
    worker.setObjectName(QStringLiteral("activation upload"));
    worker.start(QThread::InheritPriority);

    cacheRoot = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (!QDir(cacheRoot).exists()) {
        qCDebug(lcCloud) << "folder does not exist";
        QDir().mkpath(cacheRoot);
    }

    // Single shot: each failure starts it anew, so the wait is counted from the last failed
    // attempt.
    retryTimer.setSingleShot(true);
    retryTimer.setInterval(kRetryIntervalMs);
    connect(&retryTimer, &QTimer::timeout, this, &ActivationDataUploader::retryUpload, Qt::QueuedConnection);
    connect(uploader, &AWSUploader::fileUploadSuccess, this, &ActivationDataUploader::fileUploadComplete,
            Qt::QueuedConnection);
    connect(uploader, &AWSUploader::uploadError, this, &ActivationDataUploader::fileUploadError, Qt::QueuedConnection);
    connect(NetworkNotifier::instance(), &NetworkNotifier::networkStateChanged, this,
            &ActivationDataUploader::networkStateChanged, Qt::QueuedConnection);

    cacheScan.setSingleShot(true);
    connect(&cacheScan, &QTimer::timeout, this, &ActivationDataUploader::readCache);
    cacheScan.start(kCacheScanDelayMs);
}

ActivationDataUploader::~ActivationDataUploader()
{
    // The thread must have ended before the members go: destroying a QThread that still runs
    // aborts the program.
    worker.quit();
    worker.wait();
}

void ActivationDataUploader::setCacheScanDelay(int ms)
{
    // A pending scan is restarted and waits ms from now. Once it has fired only the interval is
    // stored, so no second scan is triggered.
    if (cacheScan.isActive())
        cacheScan.start(ms);
    else
        cacheScan.setInterval(ms);
}

QString ActivationDataUploader::cacheName(const QJsonDocument& record)
{
    const QJsonValue time = record.object().value(QLatin1String("time"));
    if (!time.isString())
        return QString();
    const QDateTime when = QDateTime::fromString(time.toString(), Qt::ISODate);
    if (!when.isValid())
        return QString();
    // The name is the record's time in milliseconds since the epoch: "1970-01-01T00:00:10Z" gives
    // "10000.log". A record without a readable time has no name and is therefore not cached.
    return QString::number(when.toMSecsSinceEpoch()) + QStringLiteral(".log");
}

QString ActivationDataUploader::cachePath(const QJsonDocument& record) const
{
    const QString name = cacheName(record);
    return name.isEmpty() ? QString() : QDir::toNativeSeparators(cacheRoot + QLatin1Char('/') + name);
}

QByteArray ActivationDataUploader::complemented(const QByteArray& bytes)
{
    // Inverting each bit is its own inverse, so the same function serves writing and reading: '{'
    // (0x7B) is stored as 0x84 and comes back as 0x7B.
    QByteArray result(bytes);
    for (char& c : result)
        c = char(~c);
    return result;
}

bool ActivationDataUploader::isValid(const QJsonDocument& record)
{
    if (!record.isObject())
        return false;
    const QJsonObject o = record.object();
    // Every key has to be present, though remoteVersion is tested for nothing else.
    for (const char* key : kKeys)
        if (!o.contains(QLatin1String(key)))
            return false;
    // Anchored with \A and \z so that the whole text must match: "PC12345678" passes, while a
    // ninth digit or a trailing line break fails, which $ would let through.
    static const QRegularExpression serialPattern(QStringLiteral("\\APC[0-9]{8}\\z"));
    const auto nonEmptyString = [&](const char* key) {
        const QJsonValue v = o.value(QLatin1String(key));
        return v.isString() && !v.toString().isEmpty();
    };
    const auto nonZeroNumber = [&](const char* key) {
        const QJsonValue v = o.value(QLatin1String(key));
        return v.isDouble() && v.toDouble() != 0.0;
    };
    if (!nonEmptyString("serial") || !nonEmptyString("firmware") || !nonEmptyString("time"))
        return false;
    if (!serialPattern.match(o.value(QLatin1String("serial")).toString()).hasMatch())
        return false;
    if (!QDateTime::fromString(o.value(QLatin1String("time")).toString(), Qt::ISODate).isValid())
        return false;
    if (!nonZeroNumber("activationDate") || !nonZeroNumber("calibration"))
        return false;
    const QJsonValue version = o.value(QLatin1String("version"));
    // Accepts whole numbers other than zero that fit an int: 2 passes, while 2.5, 0 and the string
    // "2" fail.
    return version.isDouble() && version.toInt(0) != 0 && double(version.toInt(0)) == version.toDouble();
}

void ActivationDataUploader::writeCache(const QJsonDocument& record)
{
    const QString path = cachePath(record);
    if (path.isEmpty())
        return;
    // QSaveFile writes to a temporary file and puts it in place at commit, so a failed write
    // leaves an earlier file whole. A failure is only logged; the record is still held in memory.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(complemented(record.toJson(QJsonDocument::Compact))) < 0 ||
        !file.commit())
        qCDebug(lcCloud).noquote() << QStringLiteral("Caching activation data failed: ") + path;
}

void ActivationDataUploader::uploadData(QString deviceSerial, qulonglong activationDate, QString firmwareVersion,
                                        uint calibrationTimestamp)
{
    const QString time = now().toString(Qt::ISODate);
    // In the order of kKeys, since the loop below pairs the two arrays by index; a key added to
    // one needs its value at the same place in the other.
    const QJsonValue values[] = {deviceSerial,
                                 double(activationDate),
                                 firmwareVersion,
                                 double(calibrationTimestamp),
                                 kRecordVersion,
                                 time,
                                 QCoreApplication::applicationVersion()};
    QJsonObject o;
    for (size_t i = 0; i < std::size(kKeys); ++i)
        o.insert(QLatin1String(kKeys[i]), values[i]);
    const QJsonDocument record(o);
    queue.append(record);
    // Cached before sending, so the record survives if the program ends before the upload does.
    writeCache(record);
    uploadNext();
}

void ActivationDataUploader::uploadNext()
{
    // The gate for one upload at a time. Calling it while one runs is harmless: the queue is
    // looked at again once that upload has succeeded.
    if (busy || queue.isEmpty())
        return;
    busy = true;
    current = queue.takeFirst();
    send();
}

void ActivationDataUploader::retryUpload()
{
    // current and busy are unchanged since the failure, so the same record goes out again and
    // newer ones wait behind it.
    ++retries;
    send();
}

void ActivationDataUploader::send()
{
    if (current.isNull())
        return;
    const QJsonObject o = current.object();
    if (!o.contains(QLatin1String("serial")) || !o.contains(QLatin1String("time")) || !isValid(current)) {
        // Never sent; a cache file it has stays where it is.
        current = QJsonDocument();
        // Cleared first, or uploadNext would return at once. The two methods call each other until
        // a valid record is found or the queue is empty.
        busy = false;
        uploadNext();
        return;
    }
    // The object's path is serial and time, as in "PC12345678/1970-01-01T00:00:10Z"; a retry sends
    // to the same path.
    const QString path =
        o.value(QLatin1String("serial")).toString() + QLatin1Char('/') + o.value(QLatin1String("time")).toString();
    // Queued, so upload runs on the worker thread, where the uploader and its replies live; the
    // record is passed as plain JSON, without the inversion used for the cache.
    QMetaObject::invokeMethod(uploader, "upload", Qt::QueuedConnection, Q_ARG(QString, path),
                              Q_ARG(QByteArray, current.toJson(QJsonDocument::Compact)));
}

void ActivationDataUploader::fileUploadComplete(QUrl url)
{
    Q_UNUSED(url)
    const QString name = cacheName(current);
    // The file is found by the name derived from current, so this has to happen before current is
    // cleared.
    if (!name.isEmpty() && QFile::remove(cachePath(current)))
        qCDebug(lcCloud).noquote() << QStringLiteral("Log file %1 removed").arg(name);
    // Two records made within one second share a cache name: the one still waiting keeps its file.
    for (const QJsonDocument& waiting : qAsConst(queue))
        if (!name.isEmpty() && cacheName(waiting) == name)
            writeCache(waiting);
    current = QJsonDocument();
    busy = false;
    retries = 0;
    uploadNext();
}

void ActivationDataUploader::fileUploadError(QNetworkReply::NetworkError error)
{
    qCDebug(lcCloud).noquote() << QStringLiteral("Uploading activation data failed: ") + QString::number(int(error));
    // No record is being sent, so there is nothing to retry.
    if (current.isNull())
        return;
    // The first attempt is not counted: a record is sent at most kMaxRetries + 1 times before it
    // is given up.
    if (retries < kMaxRetries) {
        retryTimer.start();
        return;
    }
    // Given up for now: the record waits in its cache file for the next scan.
    writeCache(current);
    current = QJsonDocument();
    busy = false;
    // uploadNext is not called here, so waiting records stay queued until a new record, or a scan
    // that adds one, calls it.
    retries = 0;
}

void ActivationDataUploader::readCache()
{
    QDir dir(cacheRoot);
    dir.setFilter(QDir::Files | QDir::NoSymLinks | QDir::NoDotAndDotDot);
    dir.setNameFilters({QStringLiteral("*.log")});
    // By name means oldest first as long as the millisecond counts have equally many digits.
    dir.setSorting(QDir::Name);
    for (const QString& name : dir.entryList()) {
        QFile file(dir.filePath(name));
        const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        QJsonParseError parsed;
        // A file that cannot be opened counts as empty, and empty input is a parse error, so it is
        // skipped like a damaged one and stays on disk.
        const QJsonDocument record = QJsonDocument::fromJson(complemented(bytes), &parsed);
        if (parsed.error != QJsonParseError::NoError || record.isNull())
            continue;
        // Records are compared by content, so one still waiting from an earlier scan is not queued
        // twice.
        if (!queue.contains(record)) {
            queue.append(record);
            // The first record added starts sending if nothing runs; the following calls return at
            // the busy test.
            uploadNext();
        }
    }
}

void ActivationDataUploader::networkStateChanged(NetworkNotifier::NetworkState state)
{
    if (state != NetworkNotifier::CONNECTED)
        return;
    qCDebug(lcCloud) << "network state changed. Reading cached files for upload";
    readCache();
}

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED
void ActivationDataUploader::accessChanged(QNetworkAccessManager::NetworkAccessibility accessible)
{
    // Only logged; the rescan of the cache hangs on NetworkNotifier's signal, not on this one.
    qCDebug(lcCloud).noquote() << QStringLiteral("Network accessibility changed ") + QString::number(int(accessible));
}
QT_WARNING_POP
