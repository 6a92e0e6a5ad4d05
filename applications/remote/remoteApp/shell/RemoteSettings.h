#pragma once

#include "SorvantaSettings.h"

#include <QPointer>

class CameraManager;

// The main window's common settings, which also keep the camera manager's known cameras across
// runs: given a manager it reads the saved cameras into it, and at quit it writes the manager's
// known cameras back (the array "captureDevices" at the top level of the store) before the
// pending common settings. GUI thread only.
class RemoteSettings : public SorvantaSettings
{
    Q_OBJECT
    Q_PROPERTY(CameraManager* camManager READ cameraManager WRITE setCameraManager NOTIFY cameraManagerChanged)

public:
    explicit RemoteSettings(QObject* parent = nullptr);

    CameraManager* cameraManager() const { return m_cameraManager; }

signals:
    void cameraManagerChanged(CameraManager* cameraManager);

public slots:
    void saveCaptureDevices();
    void setCameraManager(CameraManager* cameraManager);

private:
    void readCaptureDevices();

    // Not owned; the manager deletes itself at quit.
    QPointer<CameraManager> m_cameraManager;
};
