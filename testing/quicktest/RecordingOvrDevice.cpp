/*
 * Counts and announces each recentre before passing it to the base device.
 */
#include "RecordingOvrDevice.h"

RecordingOvrDevice::RecordingOvrDevice(QQuickItem* parent)
    : OculusHMD(parent)
{
}

void RecordingOvrDevice::recenterPose()
{
    ++recenterCount;
    emit recentersChanged();
    OculusHMD::recenterPose();
}
