#include "RemoteProgram.h"

#include "CalibrationDownloader.h"
#include "CalibrationUpdater.h"
#include "CameraCloudLink.h"
#include "CameraManager.h"
#include "FirmwareUpdater.h"
#include "FrameSourceControl.h"
#include "RemoteStartup.h"
#include "SorvantaApplication.h"

#include <QQmlContext>

RemoteProgram::RemoteProgram(SorvantaApplication& app, const CameraManagerFactory& makeCameraManager)
    : application(app)
{
    QObject::connect(&qmlEngine, &QQmlApplicationEngine::objectCreated, &app,
                     &SorvantaApplication::rootContextObjectCreated);
    QQmlContext* context = qmlEngine.rootContext();
    context->setContextProperty(QStringLiteral("gApplicationBuildId"), RemoteStartup::buildId());

    manager = makeCameraManager();
    // The cloud services behind the manager, its child.
    new CameraCloudLink(manager);
    // Fetches the firmware manifest now when the computer is online.
    firmware = std::make_unique<FirmwareUpdater>();
    RemoteStartup::registerTypes();

    // The live sources follow the camera's connection and its Wi-Fi broadcasting.
    frameSources = std::make_unique<FrameSourceControl>();
    QObject::connect(manager, &CameraManager::connectionStatusChanged, frameSources.get(),
                     [control = frameSources.get()](CameraManager::ConnectionState state) {
                         control->deviceConnectionChanged(int(state));
                     });
    QObject::connect(manager, &CameraManager::broadcastingChanged, frameSources.get(),
                     &FrameSourceControl::broadcastingChanged);
    context->setContextProperty(QStringLiteral("gFrameSourceControl"), frameSources.get());

    guide = createGuideHelper(QString::fromLatin1(RemoteStartup::guideSection), &qmlEngine);
    context->setContextProperty(QStringLiteral("gCameraManager"), manager);
    context->setContextProperty(QStringLiteral("gFirmwareUpdater"), firmware.get());

    // Made by the camera's cloud link. Every later check of a camera asks the cloud, whatever is
    // installed: set before the document hands over the saved cameras.
    CalibrationDownloader* calibrationDownloader = CalibrationDownloader::instance();
    calibrationDownloader->setAlwaysFetch(true);
    calibration = std::make_unique<CalibrationUpdater>(calibrationDownloader, manager);
    // The engine must never take the downloader over.
    QQmlEngine::setObjectOwnership(calibrationDownloader, QQmlEngine::CppOwnership);
    context->setContextProperty(QStringLiteral("gCalibrationDownloader"), calibrationDownloader);
    context->setContextProperty(QStringLiteral("gCalibrationUpdater"), calibration.get());

    context->setContextProperty(QStringLiteral("gCursorHelper"), &cursorHelper);
}

RemoteProgram::~RemoteProgram() = default;

bool RemoteProgram::load(const QUrl& document)
{
    qmlEngine.load(document);
    if (!frameSourcesFollowDownloads) {
        frameSourcesFollowDownloads = true;
        QObject::connect(CalibrationDownloader::instance(), &CalibrationDownloader::fileDownloadComplete,
                         frameSources.get(), &FrameSourceControl::invalidateCacheForDevice);
    }
    // Once per run, so that the quit allows sleep once.
    if (!keepingAwake) {
        keepingAwake = true;
        sleepControl.preventSleep(QString::fromLatin1(RemoteStartup::sleepReason));
        QObject::connect(&application, &QCoreApplication::aboutToQuit, &sleepControl, &SleepCtrl::allowSleep);
    }
    return !qmlEngine.rootObjects().isEmpty();
}
