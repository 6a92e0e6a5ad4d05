import QtQuick 2.4
import QtQuick.Window 2.2
import SorvantaView 1.0
import "qrc:/SorvantaStyles"

// The 360-degree player: the live picture seen from inside the sphere, turned by dragging, and
// moved into a full-screen window on the headset's screen. It owns the headset device (unless one
// is given from outside) and the two pictures the viewer may draw into the view: the
// health-and-safety notice and the "Signal Lost" notice. Sets the cursor through gCursorHelper.
Item {
    id: root

    // The program's window, brought back to the front once the headset window has moved.
    required property var mainWindow
    // The camera hangs upside down: the view turns with it and the head tracker is inverted.
    property bool flipViews: false

    property bool viewInHMD: false
    property bool headTrackingEnabled: false
    property bool showHmdSignalWarning: false
    property bool showHSWOverlay: false
    property var provider
    property OVRDevice ovrDevice: useExternalOvrDevice ? externalOvrDevice : defaultOvrDeviceLoader.item
    property bool useExternalOvrDevice: false
    property OVRDevice externalOvrDevice: null
    property alias sorvantaView: sorvantaView
    // Milliseconds the displays get to settle after the lid opens before the headset window
    // moves again.
    property int displayChangeDelay: 3000

    signal doubleClicked()
    signal hmdDisconnected()
    signal lidClosed()
    signal lidOpened()

    function switchView() {
        root.viewInHMD = !root.viewInHMD
        // On Windows the viewer and the device serve the headset themselves.
        if (Qt.platform.os === "windows")
            return
        if (root.viewInHMD) {
            hmdWindow.moveToHmd()
            root.mainWindow.requestActivate()
            sorvantaView.parent = null
            sorvantaView.parent = hmdViewContainer
        } else {
            sorvantaView.parent = null
            sorvantaView.parent = viewContainer
            hmdWindow.hide()
        }
    }

    // A device type without these signals is asked nothing, so the engine warns of no missing
    // signal.
    function connectToOvrDeviceSignals() {
        if (!ovrDevice)
            return
        var forwarded = ["hmdDisconnected", "lidClosed", "lidOpened"]
        for (var i = 0; i < forwarded.length; ++i) {
            var name = forwarded[i]
            if (typeof ovrDevice[name] === "function" && typeof ovrDevice[name].connect === "function")
                ovrDevice[name].connect(root[name])
        }
    }

    clip: true

    // An external device may be missing; the lid's hooks reckon with that too.
    onViewInHMDChanged: {
        if (viewInHMD && ovrDevice)
            ovrDevice.recenterPose()
    }

    onOvrDeviceChanged: {
        if (ovrDevice !== null && ovrDevice !== undefined)
            connectToOvrDeviceSignals()
    }

    onLidClosed: {
        console.log("lid closed")
        if (!viewInHMD)
            switchView()
    }

    onLidOpened: {
        delayedDisplayChange.start()
        console.log("Waiting for displays...")
    }

    Timer {
        id: delayedDisplayChange
        interval: root.displayChangeDelay
        repeat: false
        onTriggered: {
            // A mirrored headset needs no move of its own.
            if (root.viewInHMD && !(root.ovrDevice && root.ovrDevice.isInMirroredMode())) {
                console.log("Waited for 3s to get displays ready")
                hmdWindow.moveToHmd()
                root.mainWindow.requestActivate()
            }
        }
    }

    Loader {
        id: defaultOvrDeviceLoader
        sourceComponent: defaultOvrDevice
        active: !root.useExternalOvrDevice
    }

    Component {
        id: defaultOvrDevice
        OVRDevice { id: ovrDevice }
    }

    Item {
        id: viewContainer
        anchors.fill: parent
        opacity: enabled ? 1 : 0

        SorvantaView {
            id: sorvantaView

            // In the player a square as large as the longer side, so that the sphere covers the
            // whole area; the root clips what stands out.
            anchors.centerIn: parent
            width: root.viewInHMD ? (parent ? parent.width : 0) : Math.max(viewContainer.width, viewContainer.height)
            height: root.viewInHMD ? (parent ? parent.height : 0) : Math.max(viewContainer.width, viewContainer.height)
            overlayDisparity: 30.0
            overlay: root.showHSWOverlay ? hSWOverlay : (root.showHmdSignalWarning ? hmdNotificationOverlay : null)
            headTracking: root.headTrackingEnabled
            smooth: true
            preview: !root.viewInHMD
            visible: true
            ovr: root.ovrDevice
            sorvantaProvider: root.provider
            roll: root.flipViews ? 180 : 0
            invertTracker: root.flipViews

            MouseArea {
                property real prevX
                property real prevY
                // An upside-down camera turns the other way under the same drag.
                property int rotateMultiplier: root.flipViews ? -1 : 1

                anchors.fill: parent
                hoverEnabled: true

                onEntered: gCursorHelper.setApplicationCursor("HandPan")
                onExited: gCursorHelper.setApplicationCursor("")
                onCanceled: gCursorHelper.setApplicationCursor("")
                onPressedChanged: {
                    if (pressed) {
                        prevX = mouseX
                        prevY = mouseY
                        gCursorHelper.setApplicationCursor("HandGrab")
                    } else {
                        gCursorHelper.setApplicationCursor("HandPan")
                    }
                }
                onPositionChanged: {
                    if (!pressed)
                        return
                    var dx = mouse.x - prevX
                    var dy = mouse.y - prevY
                    prevX = mouse.x
                    prevY = mouse.y
                    // 0.15 degrees a pixel; the remainder keeps the angle's sign.
                    var yaw = sorvantaView.yaw + 0.15 * dx * rotateMultiplier
                    var pitch = sorvantaView.pitch + 0.15 * dy * rotateMultiplier
                    sorvantaView.yaw = yaw % 360
                    sorvantaView.pitch = pitch % 360
                }
                onDoubleClicked: root.doubleClicked()
            }

            // Drawn by the viewer from its layer, never as an item of the player.
            Item {
                id: hmdNotificationOverlay
                width: 1024
                height: 1024
                visible: false
                layer.enabled: true
                layer.smooth: true

                Rectangle {
                    anchors.fill: parent
                    color: "#000"
                    opacity: 0.7
                }

                Column {
                    anchors.centerIn: parent

                    Image {
                        anchors.horizontalCenter: parent.horizontalCenter
                        source: "qrc:/images/icon-notification-warning.png"
                    }

                    Item {
                        width: 20
                        height: 20
                    }

                    Text {
                        id: hmdNotificationMessage
                        anchors.horizontalCenter: parent.horizontalCenter
                        text: "Signal Lost"
                        color: "#FFF"
                        font.pixelSize: 20
                        font.family: SorvantaFonts.regularText.name
                        font.capitalization: Font.AllUppercase
                    }
                }
            }

            SorvantaHSWOverlay {
                id: hSWOverlay
            }
        }
    }

    HMDWindow {
        id: hmdWindow
        objectName: "hmdWindow"

        Item {
            id: hmdViewContainer
            anchors.fill: parent
        }
    }
}
