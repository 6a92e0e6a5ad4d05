#pragma once

#include <QObject>
#include <QString>

// The process-wide downloader of cameras' calibration packages. Recording stand-in: a request is
// recorded in CloudCallLog and nothing is downloaded yet. GUI thread.
class CalibrationDownloader : public QObject
{
    Q_OBJECT
public:
    // Created without parent on the first call; every call ties its deletion to the application's quit.
    static CalibrationDownloader* instance();

public slots:
    void getLatestForDevice(QString deviceId, bool forcedUpdate);

private:
    CalibrationDownloader() = default;
};
