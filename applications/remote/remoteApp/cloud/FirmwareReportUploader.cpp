/*
 * Fetches a camera's log over HTTP, stores it with a description as a folder in the cache, and
 * uploads both files through an uploader on a worker thread. A fetched report waits in current
 * until its description arrives; it is then stored again, queued from disk and sent, the log first
 * and the description after it. The start-up scan feeds folders left from earlier runs into the
 * same queue. A folder is deleted only after both its files are up, so a cancelled or failed
 * report stays for a later scan. While current is set, no queued report is started.
 */
#include "FirmwareReportUploader.h"

#include "AWSUploader.h"
#include "CloudLogging.h"
#include "CloudSettings.h"
#include "PlainFileName.h"
#include "ThreadWorkerDeletion.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>
#include <QSysInfo>
#include <algorithm>

namespace {
// Must end in ".log": queueReport recognises the description file by that ending.
const QString kDescriptionName = QStringLiteral("system.log");

// QSaveFile writes to a temporary file and replaces the target only in commit(), so a failed write
// leaves an earlier file as it was. Empty content counts as a failure, which means an empty camera
// log is not stored.
bool writeWhole(const QString& path, const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return false;
    return file.commit();
}
} // namespace

FirmwareReportUploader::FirmwareReportUploader(QObject* parent)
    : QObject(parent)
{
    // The uploader's error signal crosses threads, and a queued connection can carry only
    // registered argument types.
    qRegisterMetaType<QNetworkReply::NetworkError>("QNetworkReply::NetworkError");
    cacheRoot = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/firmware-logs");
    QDir().mkpath(cacheRoot);

    const QString component = QLatin1String(CloudSettings::firmwareReport);
    uploader = new AWSUploader(CloudSettings::distribution(component), CloudSettings::signature(component),
                               CloudSettings::defaultExpiry(), QString());
    uploader->moveToThread(&worker);
    deleteWhenThreadFinishes(worker, uploader);
    worker.setObjectName(QStringLiteral("report upload"));
    worker.start(QThread::InheritPriority);
    // The uploader emits on the worker thread, so these connections are queued and the slots run
    // on this object's thread; the report state needs no lock for them.
    connect(uploader, &AWSUploader::fileUploadSuccess, this, &FirmwareReportUploader::fileUploadComplete);
    connect(uploader, &AWSUploader::uploadError, this, &FirmwareReportUploader::fileUploadError);
    connect(uploader, &AWSUploader::uploadProgress, this, &FirmwareReportUploader::fileUploadProgress);

    // The camera is reached directly on its own network, whatever proxy the cloud transport turned on.
    accessManager = new QNetworkAccessManager(this);
    accessManager->setProxy(QNetworkProxy::NoProxy);

    cacheScan.setSingleShot(true);
    connect(&cacheScan, &QTimer::timeout, this, &FirmwareReportUploader::readCache);
    cacheScan.start(kCacheScanDelayMs);
    // Registered under both spellings, because queued calls look a type up by the name written in
    // the signature.
    qRegisterMetaType<FirmwareReportUploader::ReportUploadState>("ReportUploadState");
    qRegisterMetaType<FirmwareReportUploader::ReportUploadState>("FirmwareReportUploader::ReportUploadState");
}

FirmwareReportUploader::~FirmwareReportUploader()
{
    // The thread has to be finished before its QThread member is destroyed. Reports still queued
    // are not lost, as their folders remain on disk.
    worker.quit();
    worker.wait();
    dropReply();
}

void FirmwareReportUploader::setCacheScanDelay(int ms)
{
    // Restarts a scan that is still pending. Once it has run, only the interval changes and no
    // second scan is triggered.
    if (cacheScan.isActive())
        cacheScan.start(ms);
    else
        cacheScan.setInterval(ms);
}

QByteArray FirmwareReportUploader::descriptionHeader()
{
    // The arg() overload with several strings fills all places in one go, so a "%1" inside a
    // product name is not replaced in turn.
    return QStringLiteral("Application=%1;Version=%2;OS=%3;CPU=%4")
        .arg(QCoreApplication::applicationName(), QCoreApplication::applicationVersion(), QSysInfo::prettyProductName(),
             QSysInfo::currentCpuArchitecture())
        .toUtf8();
}

void FirmwareReportUploader::dropReply()
{
    if (!reply)
        return;
    // abort() emits the error and finished signals at once; still connected, they would report a
    // download failure nobody should hear of.
    disconnect(reply, nullptr, this, nullptr);
    reply->abort();
    reply->deleteLater();
    reply = nullptr;
}

void FirmwareReportUploader::fetchDeviceLog(QString fileName)
{
    if (!PlainFileName::isPlain(fileName)) {
        qCDebug(lcCloud).noquote() << QStringLiteral("Camera log name refused: ") + fileName;
        return;
    }
    downloadBuffer.clear();
    downloadFailed = false;
    const QString base =
        QSettings().value(QStringLiteral("camera/logBaseUrl"), QStringLiteral("http://192.168.0.1")).toString();
    const QString scheme = QUrl(base).scheme();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https")) {
        // Anything else (a "file:" URL) would send a local file up as the camera's log.
        qCDebug(lcCloud).noquote() << QStringLiteral("Camera log address refused: ") + base;
        return;
    }
    // The encoding keeps a space, '?' or '#' in the name part of the path: "a b.enc" is requested
    // as "a%20b.enc", and requestFinished decodes it back.
    QNetworkRequest request(
        QUrl(base + QStringLiteral("/logs/") + QString::fromLatin1(QUrl::toPercentEncoding(fileName))));
    // When no bytes move for this long, Qt aborts the request, which then arrives in requestError
    // like any other failure.
    request.setTransferTimeout(downloadDeadlineMs);
    // Only one download runs at a time; a new one replaces the one before, whose signals no longer
    // arrive.
    dropReply();
    reply = accessManager->get(request);
    connect(reply, &QNetworkReply::downloadProgress, this, &FirmwareReportUploader::downloadProgress);
    connect(reply, &QNetworkReply::readyRead, this, &FirmwareReportUploader::dataReadyForReading);
    connect(reply, &QNetworkReply::errorOccurred, this, &FirmwareReportUploader::requestError);
    connect(reply, &QNetworkReply::finished, this, &FirmwareReportUploader::requestFinished);
}

void FirmwareReportUploader::dataReadyForReading()
{
    if (reply)
        downloadBuffer.append(reply->readAll());
}

void FirmwareReportUploader::requestError(QNetworkReply::NetworkError err)
{
    qCDebug(lcCloud).noquote() << QStringLiteral("Camera log download failed: ") + QString::number(int(err));
    // The finished signal still follows; the flag tells requestFinished that the failure has
    // already been announced.
    downloadFailed = true;
    emit fileDownloadError();
}

void FirmwareReportUploader::requestFinished()
{
    if (!reply)
        return;
    // Takes the bytes that arrived after the last readyRead; the length check below needs them.
    dataReadyForReading();
    const QUrl url = reply->request().url();
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    // With a declared length of 1000 and 600 bytes received, the log is cut short even if Qt
    // reports no error. Without the header there is nothing to compare.
    const bool cutShort = length.isValid() && length.toLongLong() != downloadBuffer.size();
    const bool failed = downloadFailed || reply->error() != QNetworkReply::NoError || cutShort;
    reply->deleteLater();
    reply = nullptr;
    if (failed) {
        // A partial log is worth nothing to whoever reads the report: none is made.
        if (!downloadFailed)
            emit fileDownloadError();
        downloadBuffer.clear();
        return;
    }
    if (current)
        return; // the report before still waits for its description
    const QString logName = url.fileName(QUrl::FullyDecoded);
    if (!FirmwareReport::isCameraLogName(logName)) {
        // Stored, it would be a folder that no cache scan reads as a report: never sent, never told.
        qCDebug(lcCloud).noquote() << QStringLiteral("Camera log not taken, its name is not that of a camera log: ") +
                                          logName;
        downloadBuffer.clear();
        emit fileDownloadError();
        return;
    }
    current = std::make_unique<FirmwareReport>();
    current->logName = logName;
    current->logBytes = downloadBuffer;
    current->descriptionName = kDescriptionName;
    // A provisional description, so that the cached folder is already a complete report if the
    // user never enters one and a later scan picks it up.
    current->descriptionBytes = descriptionHeader();
    current->readNameFields();
    downloadBuffer.clear();
    // A failure is only logged here, because uploadCurrentWithDescription stores the report again
    // and tells the user if that fails too.
    if (!storeReport(*current))
        qCDebug(lcCloud) << "Storing firmware report failed";
    emit reportFetched(current->logName);
}

bool FirmwareReportUploader::storeReport(FirmwareReport& report)
{
    if (report.logName.isEmpty() || !PlainFileName::isPlain(report.logName))
        return false;
    // The folder name comes from the log's name, so storing the same report again overwrites its
    // files. The trailing separator lets file names be appended directly, here and in uploadFile.
    const QString folder =
        QDir::toNativeSeparators(cacheRoot + QLatin1Char('/') + report.folderName() + QLatin1Char('/'));
    if (!QDir().mkpath(folder))
        return false;
    report.folder = folder;
    if (!writeWhole(folder + report.logName, report.logBytes))
        return false;
    return writeWhole(folder + report.descriptionName, report.descriptionBytes);
}

void FirmwareReportUploader::uploadCurrentWithDescription(QString desc, QString reporter)
{
    if (!current)
        return;
    // Works on a copy, so that after a failed store current is still there with its log for
    // another try.
    FirmwareReport described = *current;
    described.descriptionBytes = descriptionHeader() + QStringLiteral("\nDescription: ").toUtf8() + desc.toUtf8() +
                                 QStringLiteral("\nReporter: ").toUtf8() + reporter.toUtf8();
    if (!storeReport(described)) {
        // Nothing will be sent: whoever shows the sending has to hear it, or it waits for good.
        qCDebug(lcCloud) << "Storing firmware report failed";
        emit fileUploadStatusChanged(SystemReportUpload::UploadError);
        return;
    }
    // Only this report goes now: the states its sender is shown are its own. Reports left over from a
    // cancel or a failure go at the next start's scan.
    const QString folder = described.folder;
    // Must come before startNextReport, which does nothing while current is set. The report
    // returns through the queue, read from its folder.
    current.reset();
    queueReport(folder);
    startNextReport();
}

// The folder stays on disk, and the number of the abandoned upload stays in unansweredUploads, so
// that a late answer is matched to it and ignored.
void FirmwareReportUploader::cancelSendingCurrentReport()
{
    // Its upload ends too, so that the uploader takes the next report's at once rather than dropping it
    // while this one still waits for a slow store.
    if (currentUpload != 0)
        QMetaObject::invokeMethod(uploader, "cancel", Qt::QueuedConnection);
    current.reset();
    busy = false;
    currentUpload = 0;
}

void FirmwareReportUploader::readCache()
{
    QDir root(cacheRoot);
    // Symbolic links are left out, so the scan, and the removal after sending, stay with real
    // folders of the cache.
    root.setFilter(QDir::Dirs | QDir::NoSymLinks | QDir::NoDotAndDotDot);
    root.setSorting(QDir::Name);
    for (const QString& name : root.entryList())
        queueReport(root.filePath(name));
    startNextReport();
}

void FirmwareReportUploader::queueReport(const QString& folderPath)
{
    QDir folder(folderPath);
    folder.setFilter(QDir::Files | QDir::NoDotAndDotDot);
    folder.setNameFilters({QStringLiteral("*.enc"), QStringLiteral("*.log")});
    folder.setSorting(QDir::Name);
    FirmwareReport report;
    report.folder = QDir::toNativeSeparators(folder.path() + QLatin1Char('/'));
    // Entries come sorted by name, so of several files with the same ending the last one is taken.
    for (const QString& file : folder.entryList()) {
        if (FirmwareReport::isCameraLogName(file))
            report.logName = file;
        else if (file.endsWith(QLatin1String(".log")))
            report.descriptionName = file;
    }
    if (report.logName.isEmpty()) {
        // Nothing in it can be sent as a report; it stays on disk as it is.
        qCDebug(lcCloud).noquote() << QStringLiteral("Report folder without a camera log left as it is: ") +
                                          folder.dirName();
        return;
    }
    report.readNameFields();
    // A report is known by its log's name; one already waiting is not added twice.
    const bool queued =
        std::any_of(queue.cbegin(), queue.cend(), [&](const FirmwareReport& r) { return r.logName == report.logName; });
    if (!queued)
        queue.append(report);
}

void FirmwareReportUploader::startNextReport()
{
    // current without busy is a fetched report still waiting for its description; starting another
    // would overwrite it.
    if (queue.isEmpty() || busy || current)
        return;
    busy = true;
    current = std::make_unique<FirmwareReport>(queue.takeFirst());
    // Sent before uploadFile, which may report an error at once; the other order would show
    // progress after the failure.
    emit fileUploadStatusChanged(SystemReportUpload::UploadInProgress);
    uploadFile(current->logName);
}

void FirmwareReportUploader::uploadFile(const QString& name)
{
    QFile file(current->folder + name);
    // A report without a description file arrives here with an empty name once its log is up, and
    // ends as failed with its folder kept.
    if (name.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        qCDebug(lcCloud).noquote() << QStringLiteral("Report file cannot be read: ") + current->folder + name;
        failCurrentReport();
        return;
    }
    // The number is noted before the call is queued, so every answer finds its entry. In
    // currentUpload, 0 means that no answer is awaited.
    currentUpload = ++lastUploadNumber;
    unansweredUploads.append(currentUpload);
    QMetaObject::invokeMethod(uploader, "upload", Qt::QueuedConnection, Q_ARG(QString, current->cloudPath(name)),
                              Q_ARG(QByteArray, file.readAll()));
}

// Matches answers to uploads by order, counting on one answer per upload; each call uses up an
// entry, so a slot may call it only once. If upload 1 is cancelled and 2 started, the list is 1,
// 2: the first answer takes 1, which is not current, and is ignored; the second takes 2 and
// counts.
bool FirmwareReportUploader::answersCurrentUpload()
{
    const quint64 answered = unansweredUploads.isEmpty() ? 0 : unansweredUploads.takeFirst();
    if (answered == 0 || answered != currentUpload || !current || !busy)
        return false;
    currentUpload = 0;
    return true;
}

// Leaves the folder for a later scan and does not go on to the next report; the queue waits until
// startNextReport is called again.
void FirmwareReportUploader::failCurrentReport()
{
    emit fileUploadStatusChanged(SystemReportUpload::UploadError);
    current.reset();
    busy = false;
    currentUpload = 0;
}

void FirmwareReportUploader::fileUploadComplete(QUrl url)
{
    // An answer for a report given up is nobody's.
    if (!answersCurrentUpload())
        return;
    // The answer names its file only through the URL, so the decoded last part is compared with
    // the two file names.
    const QString name = url.fileName(QUrl::FullyDecoded);
    if (name == current->logName)
        current->logUploaded = true;
    else if (name == current->descriptionName)
        current->descriptionUploaded = true;
    if (current->logUploaded && current->descriptionUploaded) {
        QDir(current->folder).removeRecursively();
        // Both are cleared before startNextReport, which would otherwise refuse to take the next
        // report.
        busy = false;
        current.reset();
        emit fileUploadStatusChanged(SystemReportUpload::UploadComplete);
        startNextReport();
        return;
    }
    // Reached after the log's answer, when only logUploaded is set; the description's answer then
    // completes the report above.
    uploadFile(current->descriptionName);
}

void FirmwareReportUploader::fileUploadError(QNetworkReply::NetworkError err)
{
    // Errors use up their entry as successes do, which keeps later answers matched to the right
    // uploads.
    if (!answersCurrentUpload())
        return;
    qCDebug(lcCloud).noquote() << QStringLiteral("Report upload failed: ") + QString::number(int(err));
    failCurrentReport();
}
