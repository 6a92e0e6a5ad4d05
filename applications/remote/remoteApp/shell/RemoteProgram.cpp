#include "RemoteProgram.h"

#include "CalibrationDownloader.h"
#include "CameraManager.h"
#include "RemoteStartup.h"
#include "SorvantaApplication.h"

#include <QQmlContext>

RemoteProgram::RemoteProgram(SorvantaApplication& app, const CameraManagerFactory& makeCameraManager)
{
    QObject::connect(&qmlEngine, &QQmlApplicationEngine::objectCreated, &app,
                     &SorvantaApplication::rootContextObjectCreated);
    QQmlContext* context = qmlEngine.rootContext();
    context->setContextProperty(QStringLiteral("gApplicationBuildId"), RemoteStartup::buildId());

    manager = makeCameraManager();
    RemoteStartup::registerTypes();

    context->setContextProperty(QStringLiteral("gCameraManager"), manager);

    // Made by the camera manager; the engine must never take it over.
    CalibrationDownloader* calibrationDownloader = CalibrationDownloader::instance();
    QQmlEngine::setObjectOwnership(calibrationDownloader, QQmlEngine::CppOwnership);
    context->setContextProperty(QStringLiteral("gCalibrationDownloader"), calibrationDownloader);

    context->setContextProperty(QStringLiteral("gCursorHelper"), &cursorHelper);
}

bool RemoteProgram::load(const QUrl& document)
{
    qmlEngine.load(document);
    return !qmlEngine.rootObjects().isEmpty();
}
