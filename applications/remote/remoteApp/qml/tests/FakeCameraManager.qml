import QtQml 2.2
import CameraManager 1.0

// The camera manager's members that the main window's state machine and connection line read, for
// the combinations the real manager passes through too briefly to hold (Offline, Connected without a
// camera, a camera capturing without broadcasting).
QtObject {
    property int connectionStatus: CameraManager.Scanning
    property var activeCaptureDevice: null
    property var captureDevices: []
    property bool wifiPowerStatus: true
    signal activeClientConnectionsChanged(int connections)
    signal joinFailed(string reason)
}
