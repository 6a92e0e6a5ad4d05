#include "FirmwareStatisticsHandler.h"

#include "CloudCallLog.h"

FirmwareStatisticsHandler::FirmwareStatisticsHandler(QObject* parent)
    : QObject(parent)
{
}

bool FirmwareStatisticsHandler::createLogItem(QByteArray data, QString filename)
{
    CloudCallLog::record(QStringLiteral("createLogItem %1 %2").arg(filename).arg(data.size()));
    return true;
}
