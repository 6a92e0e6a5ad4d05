#pragma once

#include "CursorHelper.h"
#include "SorvantaQmlEngine.h"

#include <QUrl>
#include <functional>

class CameraManager;
class SorvantaApplication;

// The long-lived objects of a run: the QML engine with its splash screen, the camera manager and
// the objects published to the documents by name, made in their fixed order, and the main
// document. Made once by the start-up and never destroyed: end-of-run work lives in the
// application's aboutToQuit receivers. GUI thread.
class RemoteProgram
{
public:
    using CameraManagerFactory = std::function<CameraManager*()>;

    // Makes the engine (the splash shows), the camera manager, registers the types and publishes
    // the objects. The manager deletes itself at quit.
    RemoteProgram(SorvantaApplication& app, const CameraManagerFactory& makeCameraManager);

    // Loads the document synchronously; false when it created no root object.
    bool load(const QUrl& document);

    SorvantaQmlEngine& engine() { return qmlEngine; }
    CameraManager* cameraManager() const { return manager; }

private:
    SorvantaQmlEngine qmlEngine;
    CameraManager* manager = nullptr;
    CursorHelper cursorHelper;
};
