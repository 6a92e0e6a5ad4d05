import QtQuick 2.5
import CaptureDevice 1.0
import CameraManager 1.0
import "qrc:/"
import "qrc:/SorvantaStyles"

// Offers to join a camera whose network has just appeared and that the program has never seen.
// The main window owns one instance for the whole run, so the operator's choices in the boxes
// carry from one camera to the next; cameras found while it shows wait in the queue, which the
// main window works through after Close.
SorvantaMessageDialog {
    id: root

    // The common settings, whose allowWifiPopup the box for always showing this prompt writes.
    required property var remoteSettings
    property var device: null
    readonly property string deviceName: device ? device.displayName : ""
    property var queue: []

    function queueContains(candidate) {
        for (var i = 0; i < queue.length; ++i) {
            if (queue[i] === candidate)
                return true
        }
        return candidate === device
    }

    function deviceDisappeared(gone) {
        if (gone === device) {
            close()
            return
        }
        for (var i = 0; i < queue.length; ++i) {
            if (queue[i] === gone) {
                var rest = queue.slice()
                rest.splice(i, 1)
                queue = rest
                return
            }
        }
    }

    objectName: "deviceFoundDialog"
    text: qsTr("New camera found")
    icon: warningIcon
    informativeText: qsTr("Would you like to connect to %1?<br/>You can also close this window and connect later.").arg(deviceName)
    buttons: [
        { type: rejectButton, label: qsTr("Close"), defaultReject: true },
        { type: acceptButton, label: qsTr("Connect Now"), default: true, defaultAccept: true }
    ]

    onAccept: {
        device.autoConnect = autoConnectCheckbox.checked
        gCameraManager.connectToCaptureDevice(device)
        queue = []
    }

    Item {
        id: spacing
        width: 1
        height: 10
    }

    Column {
        anchors.top: spacing.bottom
        width: parent.width
        spacing: 18

        SorvantaDialogText {
            type: bt2
            lineHeight: 14
            lineHeightMode: Text.FixedHeight
            text: qsTr("ⓘ Connecting to an IXA camera will disconnect you from any other Wi-Fi<br/>")
                  + qsTr(" network and discontinue Internet connectivity through Wi-Fi.")
        }

        SorvantaDialogCheckBox {
            id: autoConnectCheckbox
            objectName: "autoConnectCheckbox"
            checked: true
            text: qsTr("Automatically connect to this camera in the future")
            informativeText: qsTr("(you can change this in Network Settings)")
        }

        SorvantaDialogCheckBox {
            id: showThisCheckbox
            objectName: "showThisCheckbox"
            checked: root.remoteSettings.allowWifiPopup
            text: qsTr("Always show this dialog when a new camera is found")
            onClicked: root.remoteSettings.allowWifiPopup = checked
        }
    }
}
