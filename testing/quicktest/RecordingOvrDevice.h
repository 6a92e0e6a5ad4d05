#pragma once

#include "OculusHMD.h"

// The real headset device as the QML type RecordingOvrDevice of IxaTesting, counting the recentres
// it is asked for before it does them: without a headset here a recentre changes nothing else that
// a test could see. GUI thread.
class RecordingOvrDevice : public OculusHMD
{
    Q_OBJECT
    Q_PROPERTY(int recenters READ recenters NOTIFY recentersChanged)

public:
    explicit RecordingOvrDevice(QQuickItem* parent = nullptr);

    int recenters() const { return recenterCount; }

    // Found by QML ahead of the device's own, which it calls.
    Q_INVOKABLE void recenterPose();

signals:
    void recentersChanged();

private:
    int recenterCount = 0;
};
