#pragma once

#include "SelectedSources.h"

#include <QMap>
#include <QMutex>
#include <QPointer>
#include <QQuickItem>

class CameraView;
class SorvantaProvider;

// Ties the camera views to a provider: tells it which cameras to deliver, lets it choose the frame
// set to show before every rendered frame and asks the views to repaint when it has new frames.
// The GUI thread runs the setters, newFramesAvailable and the queries; the window's render thread
// runs prepareNodes. mutex (not recursive) guards the selection, the views, refresh pending and
// enabled; it is taken before the provider's mutex, and no signal is emitted while it is held.
class MultiCameraViewManager : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(SorvantaProvider* provider READ provider WRITE setProvider NOTIFY providerChanged)
    Q_PROPERTY(int activeCameras READ activeCameras WRITE setActiveCameras NOTIFY activeCamerasChanged)
    Q_PROPERTY(bool enabled READ enabled WRITE setEnabled NOTIFY enabledChanged)

public:
    enum Camera
    {
        None = 0,
        Camera1 = 1,
        Camera2 = 2,
        Camera3 = 4,
        Camera4 = 8,
        Camera5 = 16,
        Camera6 = 32,
        Camera7 = 64,
        Camera8 = 128,
        AllCameras = 255
    };
    Q_ENUM(Camera)

    explicit MultiCameraViewManager(QQuickItem* parent = nullptr);

    SorvantaProvider* provider() const { return currentProvider; }
    int activeCameras() const { return cameras; }
    bool enabled() const;

    Q_INVOKABLE static MultiCameraViewManager::Camera convertSourceId(int sourceId);
    Q_INVOKABLE double yaw(int sourceId) const;
    Q_INVOKABLE double pitch(int sourceId) const;
    Q_INVOKABLE double roll(int sourceId) const;

    // The selection last handed to the provider.
    SelectedSources selection() const;
    // The view registered for a source id, null when none or destroyed.
    CameraView* cameraView(quint8 sourceId) const;

signals:
    void providerChanged(SorvantaProvider* provider);
    void activeCamerasChanged(int arg);
    void enabledChanged(bool enabled);

public slots:
    void setProvider(SorvantaProvider* provider);
    void setActiveCameras(int activeCameras);
    void setCameraView(uint sourceId, CameraView* view);
    void setEnabled(bool enabled);
    void forceRefresh();

private slots:
    void prepareNodes();
    void connectToWindowSignals();
    void newFramesAvailable();

private:
    void applyActiveCameras();
    template <typename Field>
    double geometryValue(int sourceId, Field field) const;

    SorvantaProvider* currentProvider = nullptr;
    SelectedSources selected;
    int cameras = 0;
    mutable QMutex mutex;
    QMap<quint8, QPointer<CameraView>> views;
    bool refreshPending = true;
    bool isEnabled_ = false;
};
