#include "CalibrationDownloader.h"

#include "CloudCallLog.h"

#include <QCoreApplication>
#include <QPointer>

CalibrationDownloader* CalibrationDownloader::instance()
{
    static QPointer<CalibrationDownloader> downloader;
    if (downloader.isNull())
        downloader = new CalibrationDownloader();
    if (QCoreApplication* app = QCoreApplication::instance())
        QObject::connect(app, &QCoreApplication::aboutToQuit, downloader.data(), &QObject::deleteLater,
                         Qt::UniqueConnection);
    return downloader;
}

void CalibrationDownloader::getLatestForDevice(QString deviceId, bool forcedUpdate)
{
    CloudCallLog::record(QStringLiteral("getLatestForDevice '%1' %2").arg(deviceId).arg(forcedUpdate));
}
