#pragma once

#include "MaintenanceClient.h"

#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>

class CalibrationDownloader;
class CameraManager;

// Offers and pushes the newest calibration package the calibration downloader knows for the active
// camera, through a maintenance channel of its own, with the upload's progress and outcome.
// Everything runs on the GUI thread. The lock is held while a push is prepared and is taken before the
// downloader's own.
class CalibrationUpdater : public QObject
{
    Q_OBJECT
    Q_PROPERTY(uint uploadProgress READ uploadProgress NOTIFY uploadProgressChanged)
public:
    CalibrationUpdater(CalibrationDownloader* downloader, CameraManager* manager, QObject* parent = nullptr);
    ~CalibrationUpdater() override;

    MaintenanceClient* maintenanceClient() const { return client; }

public slots:
    void pushCalibrationToDevice(QString deviceId);
    bool updateAvailable(QString deviceId, uint calibtimestamp);
    uint uploadProgress();
    void cancelUpdate();
    QString getReleaseNote(QString deviceId);

signals:
    void uploadStarted();
    void deviceRebooting();
    void calibrationUpdated();
    void calibrationUpdateFailed();
    // cancelUpdate stopped a push under way: nothing reaches the camera.
    void uploadCancelled();
    void uploadProgressChanged(uint progress);

private slots:
    void getProgressChangedFromClient();
    void updateStatusChanged(MaintenanceClient::updateState state);

private:
    QMutex lock;
    // Neither is owned: the downloader and the manager delete themselves at the quit, before the
    // documents that may still ask this object go.
    QPointer<CalibrationDownloader> calibrationDownloader;
    QPointer<CameraManager> cameraManager;
    MaintenanceClient* client;
    uint progress = 0;
};
