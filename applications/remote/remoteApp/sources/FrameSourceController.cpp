/*
 * Keeps a back end's device list and announces each change to it, registering the argument types
 * that queued delivery of the signals needs.
 */
#include "FrameSourceController.h"

FrameSourceController::FrameSourceController(QObject* parent)
    : QObject(parent)
{
    qRegisterMetaType<FrameDeviceSelector::FrameSourceDevicePtr>("FrameDeviceSelector::FrameSourceDevicePtr");
    qRegisterMetaType<FrameSourceDevice::DeviceType>("FrameSourceDevice::DeviceType");
}

void FrameSourceController::addDevice(int id, QString name, FrameSourceDevice::DeviceType type)
{
    auto device = FrameDeviceSelector::makeDevicePtr(new FrameSourceDevice(id, name, type, this));
    deviceList.push_back(device);
    emit deviceArrived(device);
}

void FrameSourceController::removeDevice(int id)
{
    for (auto it = deviceList.begin(); it != deviceList.end(); ++it) {
        if ((*it)->id() == id) {
            // Erased before the signal, so listeners find the device gone from devices(); erasing
            // invalidates the iterator, hence the return.
            deviceList.erase(it);
            emit deviceRemoved(id);
            return;
        }
    }
}
