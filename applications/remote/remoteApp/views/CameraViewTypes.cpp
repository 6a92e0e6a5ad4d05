#include "CameraViewTypes.h"

#include "CameraView.h"
#include "HMDWindow.h"
#include "MultiCameraViewManager.h"
#include "OculusHMD.h"
#include "OculusHSWItem.h"
#include "SorvantaProvider.h"
#include "SorvantaView.h"

#include <QtQml>

void registerCameraViewTypes()
{
    // The resources live in a static library, so nothing loads them before this call.
    Q_INIT_RESOURCE(views);
    Q_INIT_RESOURCE(hsw_notice);
    // The source id's change signal carries it under this name.
    qRegisterMetaType<u_int8_t>("u_int8_t");
    // Known to QML without a name of its own, so that the views' provider properties take one.
    qmlRegisterAnonymousType<SorvantaProvider>("XVT", 1);
    qmlRegisterType<CameraView>("XVT", 1, 0, "CameraView");
    qmlRegisterType<MultiCameraViewManager>("XVT", 1, 0, "MultiCameraViewManager");
    qmlRegisterType<SorvantaView>("SorvantaView", 1, 0, "SorvantaView");
    qmlRegisterType<HMDWindow>("SorvantaView", 1, 0, "HMDWindow");
    qmlRegisterType<OculusHSWItem>("SorvantaView", 1, 0, "OculusHSWItem");
    qmlRegisterType<OculusHMD>("SorvantaView", 1, 0, "OVRDevice");
}
