#pragma once

#include <QMetaType>
#include <memory>

class FrameSourceDevice;

// Owner of the live back ends and of the devices they announce. For now it carries the pointer
// type by which devices are held everywhere.
class FrameDeviceSelector
{
public:
    // Devices live on their back end's thread, while holders on other threads (the device thread,
    // queued signal arguments) may drop the last reference; the deleter defers the deletion to
    // the device's own thread.
    using FrameSourceDevicePtr = std::shared_ptr<FrameSourceDevice>;

    static FrameSourceDevicePtr makeDevicePtr(FrameSourceDevice* device);
};

Q_DECLARE_METATYPE(FrameDeviceSelector::FrameSourceDevicePtr)
