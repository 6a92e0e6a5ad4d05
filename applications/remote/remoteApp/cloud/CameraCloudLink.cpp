/*
 * Connects a camera manager's signals to the cloud services that act on them. Calibration
 * requests, connection counts and statistics are served from construction on. Activation records
 * and system reports go through two uploaders that makeUploaders() creates when the saved devices
 * are loaded. Until then their handlers find null pointers and drop the signal, so nothing is
 * queued for later. Report progress travels the other way, out through the manager's own signals.
 */
#include "CameraCloudLink.h"

#include "ActivationDataUploader.h"
#include "CalibrationDownloader.h"
#include "CameraManager.h"
#include "FirmwareReportUploader.h"
#include "FirmwareStatisticsHandler.h"
#include "SorvantaLogger.h"

CameraCloudLink::CameraCloudLink(CameraManager* cameraManager)
    : QObject(cameraManager)
    , manager(cameraManager)
{
    // Made with the manager rather than by the first camera found.
    CalibrationDownloader::instance();
    // Passing this as context ends the connection with this object. The false asks for an ordinary
    // fetch, not a forced one.
    connect(manager, &CameraManager::calibrationWanted, this,
            [](QString cameraSerial) { CalibrationDownloader::instance()->getLatestForDevice(cameraSerial, false); });
    connect(manager, &CameraManager::cameraConnected, this,
            [] { SorvantaLogger::appendLogData(QStringLiteral("connectedTimes"), 1); });
    connect(manager, &CameraManager::savedDevicesLoaded, this, &CameraCloudLink::makeUploaders);

    auto* statistics = new FirmwareStatisticsHandler(this);
    connect(manager, &CameraManager::statisticsReceived, statistics, &FirmwareStatisticsHandler::createLogItem);

    connect(manager, &CameraManager::activationInfoReceived, this,
            [this](QString deviceSerial, qlonglong activationDate, QString firmwareVersion, uint calibrationTimestamp) {
                // An activation record that arrives before the uploader exists is dropped, not
                // stored.
                if (activation)
                    activation->uploadData(deviceSerial, qulonglong(activationDate), firmwareVersion,
                                           calibrationTimestamp);
            });
    connect(manager, &CameraManager::deviceLogReady, this, [this](QString filename) {
        if (reports)
            reports->fetchDeviceLog(filename);
    });
    connect(manager, &CameraManager::firmwareReportSendRequested, this, [this](QString description, QString reporter) {
        if (reports)
            reports->uploadCurrentWithDescription(description, reporter);
    });
    connect(manager, &CameraManager::firmwareReportCancelRequested, this, [this] {
        if (reports)
            reports->cancelSendingCurrentReport();
    });
}

void CameraCloudLink::makeUploaders()
{
    // The signal may come more than once; the checks keep a living uploader and its work.
    if (!activation)
        activation = new ActivationDataUploader(this);
    if (!reports) {
        reports = new FirmwareReportUploader(this);
        // Bound to the creation of reports: connections vanish with the old uploader and must be
        // made for a new one, while repeating them for a living one would deliver each report
        // signal twice.
        relayReportProgress();
    }
}

void CameraCloudLink::relayReportProgress()
{
    connect(reports, &FirmwareReportUploader::fileUploadProgress, manager, &CameraManager::systemReportUploadProgress);
    connect(reports, &FirmwareReportUploader::downloadProgress, manager, &CameraManager::systemReportDownloadProgress);
    connect(reports, &FirmwareReportUploader::fileUploadStatusChanged, manager,
            &CameraManager::systemReportUploadStatusChanged);
    connect(reports, &FirmwareReportUploader::reportFetched, manager, &CameraManager::systemReportReadyForUpload);
    // The lambda uses this although the manager is the context, which holds because reports is a
    // child of this object and goes with it. The empty name goes with a status that means no
    // report will follow.
    connect(reports, &FirmwareReportUploader::fileDownloadError, manager,
            [this] { emit manager->systemReportReadyForDownload(kLogNotTaken, QString()); });
}
