import QtQml 2.2
import CaptureDevice 1.0

// A camera as the connection line and the state machine read it.
QtObject {
    property int status: CaptureDevice.NewDevice
    property string displayName: ""
    property bool broadcasting: false
    property bool capturing: false
}
