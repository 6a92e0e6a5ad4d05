/*
 * Enters the live sources' enums, pointer and metadata types in Qt's meta-type system and two
 * classes in QML, all under fixed strings.
 */
#include "LiveSourceTypes.h"

#include "FrameDeviceFacade.h"
#include "FrameDeviceSelector.h"
#include "FrameSourceControl.h"
#include "FrameSourceDevice.h"
#include "SdiProvider.h"

#include <QtQml>
#include <cstdint>

void registerLiveSourceTypes()
{
    qRegisterMetaType<FrameSourceDevice::Error>("FrameSourceDevice::Error");
    qRegisterMetaType<FrameSourceDevice::DeviceType>("FrameSourceDevice::DeviceType");
    qRegisterMetaType<FrameSourceDevice::SignalStatus>("FrameSourceDevice::SignalStatus");
    qRegisterMetaType<FrameSourceDevice::StreamType>("FrameSourceDevice::StreamType");
    qRegisterMetaType<FrameDeviceSelector::FrameSourceDevicePtr>("FrameDeviceSelector::FrameSourceDevicePtr");
    qRegisterMetaType<StreamingStatus>("StreamingStatus");
    // The registered name drops the class scope, so a queued connection finds this type only where
    // the signal spells its parameter SDIMetadata.
    qRegisterMetaType<SdiProvider::SDIMetadata>("SDIMetadata");
    qRegisterMetaType<uint64_t>("uint64_t");
    qmlRegisterType<FrameSourceControl>("XVT", 1, 0, "FrameSource");
    qmlRegisterUncreatableType<FrameDeviceFacade>("FrameDevice", 1, 0, "FrameDevice", QString());
}
