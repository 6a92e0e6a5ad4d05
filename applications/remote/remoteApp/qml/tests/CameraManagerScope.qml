import QtQuick 2.5
import "qrc:/qml"

// A document whose own gCameraManager is the one its components read: a stand-in for the states
// that the table tests set directly, or the rig's real manager on the real road. It holds the
// camera state machine and the status bar's connection line.
Item {
    property var gCameraManager: null
    property alias machine: machine
    property alias connectionStatus: connectionStatus

    width: 420
    height: 26

    CameraConnectionState {
        id: machine
    }

    Rectangle {
        anchors.fill: parent
        color: "#282828"
    }

    StatusBarConnectionStatus {
        id: connectionStatus
        x: 10
        width: parent.width - 20
        height: parent.height
    }
}
