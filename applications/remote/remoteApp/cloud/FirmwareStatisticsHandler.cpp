/*
 * Names each stored item for the cloud, uploads it and removes it once its arrival is reported.
 * uploadNext picks the first sendable item; fileUploaded matches the answer to itemBeingSent,
 * drops the item and calls uploadNext again, so a waiting list empties itself step by step.
 */
#include "FirmwareStatisticsHandler.h"

#include "AWSUploader.h"
#include "AwsSimpleLogItem.h"
#include "CloudSettings.h"

#include <QDebug>
#include <QStandardPaths>

FirmwareStatisticsHandler::FirmwareStatisticsHandler(QObject* parent)
    : AwsLogHandler(QStandardPaths::writableLocation(QStandardPaths::DataLocation), QStringLiteral("fw-stats"), parent)
{
    const QString component = QLatin1String(CloudSettings::statistics);
    uploader = new AWSUploader(CloudSettings::distribution(component), CloudSettings::signature(component),
                               CloudSettings::defaultExpiry(), QString(), this);
    connect(uploader, &AWSUploader::fileUploadSuccess, this, &FirmwareStatisticsHandler::fileUploaded);
    connect(uploader, &AWSUploader::uploadError, this, &FirmwareStatisticsHandler::fileUploadError);
    check.setSingleShot(true);
    connect(&check, &QTimer::timeout, this, &FirmwareStatisticsHandler::checkUploadNeed);
    check.start(kCheckDelayMs);
}

void FirmwareStatisticsHandler::setCheckDelay(int ms)
{
    // Once the check has run, only the interval changes, so a late call does not run the check
    // again.
    if (check.isActive())
        check.start(ms);
    else
        check.setInterval(ms);
}

bool FirmwareStatisticsHandler::createLogItem(QByteArray data, QString filename)
{
    if (!AwsLogHandler::createLogItem(data, filename.remove(QLatin1Char(':'))))
        return false;
    uploadNext();
    return true;
}

void FirmwareStatisticsHandler::uploadNext()
{
    for (AwsSimpleLogItem* item : logItems()) {
        if (arrived.contains(item->fileName()))
            continue;
        // The name must split into exactly two parts at the underscore: "123_456.ixalog" becomes
        // the cloud path "123/456.ixalog", while "123.ixalog" or "1_2_3.ixalog" is passed over.
        const QStringList parts = item->fileName().split(QLatin1Char('_'), Qt::KeepEmptyParts);
        if (parts.size() != 2) {
            // Not one of ours: it stays on disk and does not hold up the others.
            continue;
        }
        itemBeingSent = item->fileName();
        QMetaObject::invokeMethod(uploader, "upload", Qt::QueuedConnection,
                                  Q_ARG(QString, parts.at(0) + QLatin1Char('/') + parts.at(1)),
                                  Q_ARG(QByteArray, readLogItem(item)));
        return;
    }
}

void FirmwareStatisticsHandler::checkUploadNeed()
{
    if (countItemFiles() > 1)
        uploadNext();
}

void FirmwareStatisticsHandler::fileUploaded(QUrl url)
{
    const QString segment = url.fileName(QUrl::FullyDecoded);
    // The URL's last segment is the part after the underscore, so "456.ixalog" matches the item
    // "123_456.ixalog". An answer that matches nothing leaves itemBeingSent as it is.
    if (itemBeingSent.isEmpty() || segment.isEmpty() || !itemBeingSent.endsWith(segment))
        return;
    const QString sent = itemBeingSent;
    itemBeingSent.clear();
    // Without this note uploadNext would pick the undeleted file again and send it in an endless
    // loop.
    if (!removeLogItem(sent))
        arrived.insert(sent);
    uploadNext();
}

void FirmwareStatisticsHandler::fileUploadError(QNetworkReply::NetworkError error)
{
    Q_UNUSED(error)
    // The item stays first and on disk; the next new item starts the chain again.
    itemBeingSent.clear();
}
