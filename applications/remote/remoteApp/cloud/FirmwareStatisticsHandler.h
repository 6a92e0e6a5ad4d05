#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

// Keeps camera statistics as log items for a later upload. Recording stand-in: each item is
// recorded in CloudCallLog (name and size) and nothing is stored yet. GUI thread.
class FirmwareStatisticsHandler : public QObject
{
    Q_OBJECT
public:
    explicit FirmwareStatisticsHandler(QObject* parent = nullptr);

    bool createLogItem(QByteArray data, QString filename);
};
