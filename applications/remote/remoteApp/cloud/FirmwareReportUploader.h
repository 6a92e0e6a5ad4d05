#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

// Fetches a camera's system report and uploads it with the user's description. Recording
// stand-in: each call is recorded in CloudCallLog and nothing is fetched or sent yet; the signals
// are those the camera manager forwards. Called on the GUI thread.
class FirmwareReportUploader : public QObject
{
    Q_OBJECT
public:
    enum ReportUploadState
    {
        UploadError = -1,
        NoUpload = 0,
        UploadInProgress = 1,
        UploadComplete = 2
    };
    Q_ENUM(ReportUploadState)

    explicit FirmwareReportUploader(QObject* parent = nullptr);
    ~FirmwareReportUploader() override;

    // The most recently made uploader still alive, so that its callers' wiring can be followed.
    static FirmwareReportUploader* latest();

signals:
    void fileUploadProgress(qlonglong bytesSent, qlonglong bytesTotal);
    void downloadProgress(qlonglong bytesReceived, qlonglong bytesTotal);
    void fileUploadStatusChanged(FirmwareReportUploader::ReportUploadState status);
    void reportFetched(QString reportId);

public slots:
    void fetchDeviceLog(QString fileName);
    void uploadCurrentWithDescription(QString desc, QString reporter);
    void cancelSendingCurrentReport();

private:
    static QPointer<FirmwareReportUploader>& latestInstance();
};
