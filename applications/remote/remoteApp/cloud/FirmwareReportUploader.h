#pragma once

#include "FirmwareReport.h"
#include "SystemReportUpload.h"

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QString>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <memory>

class AWSUploader;
class QNetworkAccessManager;

// A camera's system report: the camera's own log, fetched over HTTP from the camera ("camera/logBaseUrl",
// directly, never through a proxy), and a description file with the application, the system and the user's
// words. Both wait in a cache folder of their own until they have reached the cloud, the log first; reports
// go one at a time, and those left over (failed or given up) are sent again 3 seconds after the next start.
// A report the user completes goes alone, so the states shown while it is sent are its own. Every report
// taken for sending ends in UploadComplete or UploadError, except one given up by cancelSendingCurrentReport,
// whose upload is aborted and whose outcome is nobody's.
// This object, the camera download and the report state live on the GUI thread; the uploader runs on a worker
// thread of its own, reached by queued calls, its results and progress come back queued. Nothing is locked.
class FirmwareReportUploader : public QObject
{
    Q_OBJECT
public:
    // Declared beside the camera manager, which passes the states on.
    using ReportUploadState = SystemReportUpload::ReportUploadState;

    static constexpr int kCacheScanDelayMs = 3000;
    static constexpr int kDownloadDeadlineMs = 30000;

    explicit FirmwareReportUploader(QObject* parent = nullptr);
    ~FirmwareReportUploader() override;

    QString cacheFolder() const { return cacheRoot; }
    // "Application=...;Version=...;OS=...;CPU=...": the first line of every description file.
    static QByteArray descriptionHeader();

    // For tests: shorter timers. A pending cache scan is rescheduled.
    void setCacheScanDelay(int ms);
    void setDownloadDeadline(int ms) { downloadDeadlineMs = ms; }

    // Downloads the camera's log of that name (a plain file name; anything else is refused).
    void fetchDeviceLog(QString fileName);

signals:
    void downloadProgress(qlonglong bytesReceived, qlonglong bytesTotal);
    // The camera's log did not become a report: its download failed, or the cache could not take it back
    // under its name. No report is made of it.
    void fileDownloadError();
    void fileUploadProgress(qlonglong bytesSent, qlonglong bytesTotal);
    void fileUploadStatusChanged(FirmwareReportUploader::ReportUploadState status);
    void reportFetched(QString reportId);

public slots:
    void uploadCurrentWithDescription(QString desc, QString reporter);
    void cancelSendingCurrentReport();

private slots:
    void readCache();
    void fileUploadComplete(QUrl url);
    void fileUploadError(QNetworkReply::NetworkError err);
    void requestFinished();
    void dataReadyForReading();
    void requestError(QNetworkReply::NetworkError err);

private:
    bool storeReport(FirmwareReport& report);
    // Reads a report back from its cache folder and queues it, unless one of its camera log is queued.
    void queueReport(const QString& folderPath);
    void startNextReport();
    void uploadFile(const QString& name);
    // The current report cannot go now: UploadError, and its folder stays for a later scan.
    void failCurrentReport();
    // Takes the oldest unanswered upload off; true when it was the current report's.
    bool answersCurrentUpload();
    void dropReply();

    QString cacheRoot;
    QThread worker;
    AWSUploader* uploader = nullptr;                // runs on worker, deleted when it finishes
    QNetworkAccessManager* accessManager = nullptr; // child, GUI thread
    QNetworkReply* reply = nullptr;                 // the camera download in progress
    QByteArray downloadBuffer;
    bool downloadFailed = false;
    std::unique_ptr<FirmwareReport> current;
    QList<FirmwareReport> queue;
    bool busy = false;
    // Every upload handed to the uploader is answered once, in the order they were handed over (a cancel
    // reaches it before the next upload): the numbers of those not yet answered, and the one of the current
    // report's file, 0 when none of its files is on its way.
    quint64 lastUploadNumber = 0;
    QList<quint64> unansweredUploads;
    quint64 currentUpload = 0;
    QTimer cacheScan;
    int downloadDeadlineMs = kDownloadDeadlineMs;
};
