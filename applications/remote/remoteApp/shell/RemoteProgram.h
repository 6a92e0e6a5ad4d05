#pragma once

#include "CursorHelper.h"
#include "IxaGuideHelper.h"
#include "SleepCtrl.h"
#include "SorvantaQmlEngine.h"

#include <QUrl>
#include <functional>
#include <memory>

class CalibrationUpdater;
class CameraManager;
class FirmwareUpdater;
class FrameSourceControl;
class SorvantaApplication;

// The long-lived objects of a run: the QML engine with its splash screen, the camera manager, the
// firmware and calibration updaters, the guide helper and the objects published to the documents
// by name, made in their fixed order, the main document and the sleep control. Made once by the start-up and never
// destroyed, so neither are the updaters it holds: end-of-run work lives in the application's aboutToQuit receivers.
// GUI thread.
class RemoteProgram
{
public:
    using CameraManagerFactory = std::function<CameraManager*()>;

    // Makes the engine (the splash shows), the camera manager with the cloud services behind it
    // and the firmware updater, registers
    // the types, has the process-wide calibration downloader ask the cloud for every camera, makes
    // the calibration updater on it and publishes the objects. The manager and the downloader
    // delete themselves at quit; the updaters stay.
    RemoteProgram(SorvantaApplication& app, const CameraManagerFactory& makeCameraManager);
    ~RemoteProgram();
    RemoteProgram(const RemoteProgram&) = delete;
    RemoteProgram& operator=(const RemoteProgram&) = delete;

    // Loads the document synchronously, then keeps the machine out of idle sleep until the
    // application quits (allowed again by the last aboutToQuit receiver, after the settings are
    // saved). False when the document created no root object.
    bool load(const QUrl& document);

    SorvantaQmlEngine& engine() { return qmlEngine; }
    CameraManager* cameraManager() const { return manager; }
    FirmwareUpdater* firmwareUpdater() const { return firmware.get(); }
    CalibrationUpdater* calibrationUpdater() const { return calibration.get(); }
    FrameSourceControl* frameSourceControl() const { return frameSources.get(); }
    IxaGuideHelper* guideHelper() const { return guide.get(); }
    SleepCtrl* sleepController() { return &sleepControl; }

private:
    // Declared before the engine, so that they outlast the documents that use them.
    std::unique_ptr<FirmwareUpdater> firmware;
    std::unique_ptr<CalibrationUpdater> calibration;
    std::unique_ptr<FrameSourceControl> frameSources;
    std::unique_ptr<IxaGuideHelper> guide;
    SorvantaQmlEngine qmlEngine;
    CameraManager* manager = nullptr;
    CursorHelper cursorHelper;
    SleepCtrl sleepControl;
    SorvantaApplication& application;
    bool keepingAwake = false;
    bool frameSourcesFollowDownloads = false;
};
