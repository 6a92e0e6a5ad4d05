#include "ActivationDataUploader.h"

#include "CloudCallLog.h"

ActivationDataUploader::ActivationDataUploader(QObject* parent)
    : QObject(parent)
{
}

void ActivationDataUploader::uploadData(QString deviceSerial, qulonglong activationDate, QString firmwareVersion,
                                        uint calibrationTimestamp)
{
    CloudCallLog::record(QStringLiteral("uploadData %1 %2 %3 %4")
                             .arg(deviceSerial)
                             .arg(activationDate)
                             .arg(firmwareVersion)
                             .arg(calibrationTimestamp));
}
