#pragma once

// Registers the views' QML types ("CameraView", "MultiCameraViewManager" in "XVT" 1.0; "SorvantaView",
// "HMDWindow", "OculusHSWItem" and "OVRDevice" in "SorvantaView" 1.0) and
// loads the views' shader resources; the application calls it once before loading its QML.
void registerCameraViewTypes();
