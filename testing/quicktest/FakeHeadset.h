#pragma once

#include <QObject>
#include <memory>

class FakeHmd;

// A plugged, tracked fake headset behind the Oculus runtime for the QML tests, as the QML type
// FakeHeadset of IxaTesting. While runtimeInstalled is true the runtime is there (a headset device
// made afterwards finds the headset at its next poll); false, or the object's end, takes every
// runtime away again. GUI thread; the fake guards what the render thread reads.
class FakeHeadset : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool runtimeInstalled READ runtimeInstalled WRITE setRuntimeInstalled NOTIFY runtimeInstalledChanged)

public:
    explicit FakeHeadset(QObject* parent = nullptr);
    ~FakeHeadset() override;

    bool runtimeInstalled() const { return installed; }
    void setRuntimeInstalled(bool value);

    // The head's orientation the runtime reports from now on, in degrees.
    Q_INVOKABLE void setHeadTurn(double yawDegrees, double pitchDegrees, double rollDegrees);

signals:
    void runtimeInstalledChanged();

private:
    std::shared_ptr<FakeHmd> hmd;
    bool installed = false;
};
