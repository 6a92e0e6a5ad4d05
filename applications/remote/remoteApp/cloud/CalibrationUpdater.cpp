/*
 * Joins the calibration downloader, the active camera and a maintenance client into one update
 * sequence. updateAvailable() decides whether a package may be offered, and
 * pushCalibrationToDevice() looks the record up again and hands its file name and numbers to the
 * client. From then on the client's signals drive the object: progress is cached and announced, an
 * error becomes a failed update, and a reboot is passed on. The news that the calibration was
 * updated comes from the camera manager instead.
 */
#include "CalibrationUpdater.h"

#include "CalibrationDownloader.h"
#include "CameraManager.h"
#include "CaptureDevice.h"
#include "CloudLogging.h"
#include "RemoteFileName.h"

#include <QDebug>
#include <QMutexLocker>

CalibrationUpdater::CalibrationUpdater(CalibrationDownloader* downloader, CameraManager* manager, QObject* parent)
    : QObject(parent)
    , calibrationDownloader(downloader)
    , cameraManager(manager)
    , client(new MaintenanceClient())
{
    connect(client, &MaintenanceClient::deviceRebooting, this, &CalibrationUpdater::deviceRebooting);
    connect(client, &MaintenanceClient::uploadProgressChanged, this, &CalibrationUpdater::getProgressChangedFromClient);
    connect(client, &MaintenanceClient::updateStatusChanged, this, &CalibrationUpdater::updateStatusChanged);
    if (manager)
        connect(manager, &CameraManager::calibrationUpdated, this, &CalibrationUpdater::calibrationUpdated);
}

CalibrationUpdater::~CalibrationUpdater()
{
    // Created without a parent, so it has to be deleted here.
    delete client;
}

bool CalibrationUpdater::updateAvailable(QString deviceId, uint calibtimestamp)
{
    if (!calibrationDownloader || !calibrationDownloader->isUpdateAvailable(deviceId, calibtimestamp))
        return false;
    const CaptureDevice* active = cameraManager ? cameraManager->activeCaptureDevice() : nullptr;
    if (!active)
        return false;
    // The range of the camera that would take the package.
    const uint version = calibrationDownloader->latestInfo(deviceId).formatVersion;
    // Both ends are inclusive: a camera that supports 3 to 7 is offered version 7 but not version
    // 8.
    return active->maxSupportedCalibration() >= version && active->minSupportedCalibration() <= version;
}

void CalibrationUpdater::pushCalibrationToDevice(QString deviceId)
{
    bool sent = false;
    {
        QMutexLocker locker(&lock);
        const CalibrationFileInfo record =
            calibrationDownloader ? calibrationDownloader->latestInfo(deviceId) : CalibrationFileInfo();
        const CaptureDevice* active = cameraManager ? cameraManager->activeCaptureDevice() : nullptr;
        // Only a package in the folder, and only to the camera it was made for.
        if (!record.isEmpty() && record.installed && active && active->cameraSerial() == deviceId) {
            // The record's package may be a path in the distribution, while the client is given
            // the bare file name.
            sent = client->calibrationUpdate(RemoteFileName::lastSegment(record.package), record.deviceId,
                                             record.formatVersion, record.stamp);
        } else {
            qCDebug(lcCloud).noquote() << "No calibration package to push to" << deviceId;
        }
    }
    // Emitted once the locker is gone: the mutex is not recursive, so a receiver that pushed again
    // from here would otherwise block on it. A refused push also announces its start first, so
    // listeners see a start followed by a failure.
    emit uploadStarted();
    if (!sent)
        emit calibrationUpdateFailed();
}

uint CalibrationUpdater::uploadProgress()
{
    return progress;
}

void CalibrationUpdater::cancelUpdate()
{
    // The client says NoUpdate only when it stopped a cycle; once the camera has the whole package it goes on
    // installing it, and the push ends by the camera's own reports.
    bool stopped = false;
    // The lambda writes to a local variable, so it works only for a state the client emits during
    // cancelUpdate() itself. If several arrive, the last one decides.
    const QMetaObject::Connection watch =
        connect(client, &MaintenanceClient::updateStatusChanged, this,
                [&stopped](MaintenanceClient::updateState state) { stopped = state == MaintenanceClient::NoUpdate; });
    client->cancelUpdate();
    // Has to happen before the return, or a later status change would write to a variable that no
    // longer exists.
    disconnect(watch);
    if (stopped)
        emit uploadCancelled();
}

QString CalibrationUpdater::getReleaseNote(QString deviceId)
{
    return calibrationDownloader ? calibrationDownloader->latestInfo(deviceId).releaseNotes : QString();
}

void CalibrationUpdater::getProgressChangedFromClient()
{
    const uint current = uint(client->uploadProgress());
    // Repeated values are dropped, so the property's change signal fires only when the cached
    // number differs.
    if (current == progress)
        return;
    progress = current;
    emit uploadProgressChanged(progress);
}

void CalibrationUpdater::updateStatusChanged(MaintenanceClient::updateState state)
{
    qCDebug(lcCloud).noquote() << "Update status changed " + QString::number(int(state));
    // The other states are only logged here; listeners that need them have to connect to the
    // client.
    if (state == MaintenanceClient::Error)
        emit calibrationUpdateFailed();
}
