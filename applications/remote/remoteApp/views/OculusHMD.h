#pragma once

#include "HeadAngles.h"
#include "IHmd.h"

#include <QList>
#include <QMatrix4x4>
#include <QMutex>
#include <QQuickItem>
#include <QTimer>
#include <memory>

// The headset device QML sees as "OVRDevice": the back ends whose runtime is installed, the one
// that has a headset, and the head pose. Lives on the GUI thread, which polls the back ends every
// second, recentres and destroys it; the 360-degree view's render thread makes the back end ready,
// binds eye targets, tracks and submits. mutex (recursive) guards every member below it and every
// call of a back end; the render-thread operations nest inside it.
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

    // Render thread, GL context current: drops the found state without an active back end, else
    // initialises it once.
    void makeReady();
    QMatrix4x4 eyeProjection(int eye);
    void bindEyeTarget(int eye);
    void submitFrame();
    // Shuts the active back end down and drops it (the view goes away or is hidden).
    void releaseDevice();
    // The accumulated head angles in radians.
    double totalYaw() const;
    double totalPitch() const;
    double totalRoll() const;

    QList<std::shared_ptr<IHmd>> candidateBackEnds() const { return candidates; }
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
    void setDeviceFound(bool found);
    void disconnectDevice();

    QMatrix4x4 orientation;
    HeadAngles angles;
    bool initialised = false;
    bool found = false;
    QList<std::shared_ptr<IHmd>> candidates;
    std::shared_ptr<IHmd> active;
    mutable QRecursiveMutex mutex;
    QTimer pollTimer;
    int pollInterval = DefaultPollInterval;
};
