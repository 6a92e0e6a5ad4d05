#include "FrameDeviceSelector.h"

#include "FrameSourceDevice.h"

FrameDeviceSelector::FrameSourceDevicePtr FrameDeviceSelector::makeDevicePtr(FrameSourceDevice* device)
{
    return FrameSourceDevicePtr(device, [](FrameSourceDevice* d) { d->deleteLater(); });
}
