#pragma once

#include "HeadsetState.h"
#include "IHmd.h"

#include <QList>
#include <QMatrix4x4>
#include <QQuickItem>
#include <QTimer>
#include <memory>

// The headset device QML sees as "OVRDevice": the back ends whose runtime is installed, the one
// that has a headset, and the head pose. Lives on the GUI thread, which polls the back ends every
// second, recentres and destroys it. The back ends and the pose live in a HeadsetState that the
// 360-degree view's nodes share (render thread: make ready, eye targets, tracking, submission), so
// that destroying the device in the middle of a frame leaves the node a detached state, not a
// dangling device; the state's recursive mutex guards them. Changes made on the render thread
// reach the notify signals through queued calls onto the GUI thread.
class OculusHMD : public QQuickItem
{
    Q_OBJECT
    Q_PROPERTY(QMatrix4x4 orientationMatrix READ orientationMatrix NOTIFY orientationMatrixChanged FINAL)
    Q_PROPERTY(double yaw READ yaw NOTIFY yawChanged FINAL)
    Q_PROPERTY(double pitch READ pitch NOTIFY pitchChanged FINAL)
    Q_PROPERTY(double roll READ roll NOTIFY rollChanged FINAL)
    Q_PROPERTY(bool deviceFound READ deviceFound NOTIFY deviceFoundChanged FINAL)
    Q_PROPERTY(bool hswShouldBeDisplayed READ hswShouldBeDisplayed NOTIFY hswShouldBeDisplayedChanged FINAL)

public:
    static constexpr int DefaultPollInterval = 1000;

    explicit OculusHMD(QQuickItem* parent = nullptr);
    ~OculusHMD() override;

    QMatrix4x4 orientationMatrix() const;
    // Degrees.
    double yaw() const;
    double pitch() const;
    double roll() const;
    bool deviceFound() const;
    bool hswShouldBeDisplayed() const { return false; }

    Q_INVOKABLE void recenterPose();
    Q_INVOKABLE bool isInMirroredMode() const { return true; }

    // The render-thread operations on the calling thread, with GL context current (the view nodes
    // call them through the shared state): makeReady drops the found state without an active back
    // end, else initialises it once.
    void makeReady();
    QMatrix4x4 eyeProjection(int eye);
    void bindEyeTarget(int eye);
    void submitFrame();
    // Ends the active back end's session (the view goes away, is hidden or changes windows); the
    // headset stays found, and the next frame initialises it again.
    void releaseDevice();
    // The accumulated head angles in radians.
    double totalYaw() const;
    double totalPitch() const;
    double totalRoll() const;

    // What the view nodes hold on to; outlives the device.
    std::shared_ptr<HeadsetState> headsetState() const { return state; }
    QList<std::shared_ptr<IHmd>> candidateBackEnds() const { return state->candidateBackEnds(); }
    std::shared_ptr<IHmd> activeBackEnd() const;
    bool isInitialised() const;
    // Milliseconds between polls, for the next one on; tests shorten it.
    void setPollInterval(int milliseconds);
    bool isPolling() const { return pollTimer.isActive(); }

public slots:
    void update();
    void updateHmdConnection();

signals:
    void orientationMatrixChanged();
    void yawChanged();
    void pitchChanged();
    void rollChanged();
    void deviceFoundChanged();
    void hswShouldBeDisplayedChanged();

private:
    // Emits the notify signals of what changed (GUI thread).
    void emitChanges(HeadsetState::Changes changes);

    std::shared_ptr<HeadsetState> state;
    QTimer pollTimer;
    int pollInterval = DefaultPollInterval;
};
