#include "FirmwareReportUploader.h"

#include "CloudCallLog.h"

FirmwareReportUploader::FirmwareReportUploader(QObject* parent)
    : QObject(parent)
{
    latestInstance() = this;
}

FirmwareReportUploader::~FirmwareReportUploader() = default;

FirmwareReportUploader* FirmwareReportUploader::latest()
{
    return latestInstance();
}

QPointer<FirmwareReportUploader>& FirmwareReportUploader::latestInstance()
{
    static QPointer<FirmwareReportUploader> uploader;
    return uploader;
}

void FirmwareReportUploader::fetchDeviceLog(QString fileName)
{
    CloudCallLog::record(QStringLiteral("fetchDeviceLog %1").arg(fileName));
}

void FirmwareReportUploader::uploadCurrentWithDescription(QString desc, QString reporter)
{
    // The description and the reporter's name are the user's words: recorded by length only.
    CloudCallLog::record(QStringLiteral("uploadCurrentWithDescription %1 %2").arg(desc.size()).arg(reporter.size()));
}

void FirmwareReportUploader::cancelSendingCurrentReport()
{
    CloudCallLog::record(QStringLiteral("cancelSendingCurrentReport"));
}
