import QtQuick 2.4
import CaptureDevice 1.0
import "qrc:/"
import "qrc:/SorvantaStyles"

// One camera of the camera list: its name, a status icon (animated while joining), the status line
// and how many other clients the camera serves. The entry knows no camera manager: its host binds
// the camera's values and answers its two signals.
Item {
    id: root

    property alias headertext: headertext.text
    property int deviceStatus: -1
    property bool selected: false
    property int connectedAdditionalClients: 0

    signal connectionRequest
    signal openContextMenu(var selectedItem)

    width: parent ? parent.width : 0
    height: 62

    Rectangle {
        objectName: "selectionFrame"
        anchors.fill: parent
        color: "transparent"
        border.width: 1
        border.color: Style.color.activeMedium
        opacity: root.selected ? 1 : 0
        Behavior on opacity {
            NumberAnimation {
                duration: 100
            }
        }
    }

    Column {
        width: parent.width
        anchors.verticalCenter: parent.verticalCenter

        Row {
            Item {
                width: 30
                height: headertext.height

                Image {
                    id: icon
                    objectName: "statusIcon"
                    anchors.centerIn: parent
                }

                AnimatedSprite {
                    id: animatedIcon
                    objectName: "connectingSprite"
                    anchors.centerIn: parent
                    width: icon.width
                    height: icon.height
                    frameWidth: 16
                    frameHeight: 16
                    frameCount: 5
                    frameRate: 2
                    loops: AnimatedSprite.Infinite
                    running: false
                    opacity: 0
                    // Shown, even standing still, a sprite has its window drawn again frame after
                    // frame: it is only there while joining.
                    visible: opacity > 0
                    // Every way into or out of joining starts the ring on its first dot.
                    onSourceChanged: restart()
                }
            }

            SorvantaText {
                id: headertext
                objectName: "nameText"
                width: root.width * 0.9
                font.pixelSize: 16
                font.family: SorvantaFonts.boldText.name
                font.capitalization: Font.AllUppercase
            }
        }

        Row {
            spacing: 4

            Item {
                width: 30
                height: desctext.height
            }

            SorvantaText {
                id: desctext
                objectName: "statusText"
                // The indent and the spacing before the client count stay inside the entry.
                width: Math.min(implicitWidth, root.width - 30 - 4 - (extraClients.visible ? extraClients.width + 4 : 0))
                wrapMode: Text.Wrap
            }

            SorvantaText {
                id: extraClients
                objectName: "extraClientsText"
                text: qsTr("+%1 more").arg(root.connectedAdditionalClients)
                color: Style.color.activeMedium
                visible: root.connectedAdditionalClients > 0
            }
        }
    }

    MouseArea {
        id: itemMouseAreaRight
        objectName: "itemMouseAreaRight"
        anchors.fill: parent
        acceptedButtons: Qt.RightButton
        onClicked: root.openContextMenu(root)
    }

    MouseArea {
        id: itemMouseArea
        objectName: "itemMouseArea"
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton
        hoverEnabled: true
        enabled: [CaptureDevice.NewDevice, CaptureDevice.Available, CaptureDevice.Connecting,
                  CaptureDevice.Busy].indexOf(root.deviceStatus) >= 0
        onClicked: root.connectionRequest()
    }

    StateGroup {
        id: deviceStates
        states: [
            State {
                name: "new device"
                when: root.deviceStatus === CaptureDevice.NewDevice
                PropertyChanges { target: icon; source: "qrc:/images/icon-notification-add-device-16.png"; opacity: 1 }
                PropertyChanges { target: desctext; text: qsTr("New camera"); color: Style.color.activeMedium }
            },
            State {
                name: "available"
                when: root.deviceStatus === CaptureDevice.Available
                PropertyChanges { target: icon; source: "qrc:/images/icon-notification-notconnected-16.png"; opacity: 1 }
                PropertyChanges { target: desctext; text: qsTr("Not connected") }
            },
            State {
                name: "connected"
                when: root.deviceStatus === CaptureDevice.Connected
                PropertyChanges { target: icon; source: "qrc:/images/icon-notification-success-16.png"; opacity: 1 }
                PropertyChanges { target: desctext; text: qsTr("Connected"); color: Style.color.activeMedium }
            },
            State {
                name: "connecting"
                when: root.deviceStatus === CaptureDevice.Connecting
                PropertyChanges { target: icon; source: "qrc:/images/icon-notification-attempting-16.png"; opacity: 0 }
                PropertyChanges {
                    target: animatedIcon
                    source: "qrc:/images/icon-notification-attempting-sprite-16.png"
                    opacity: 1
                }
                PropertyChanges { target: desctext; text: qsTr("Connecting"); color: Style.color.activeMedium }
            },
            State {
                name: "not in reach"
                when: root.deviceStatus === CaptureDevice.NotInReach
                PropertyChanges { target: icon; source: "qrc:/images/icon-notification-warning-16.png"; opacity: 1 }
                PropertyChanges { target: desctext; text: qsTr("Not in reach"); opacity: Style.color.disabled }
                PropertyChanges { target: headertext; opacity: Style.color.disabled }
            },
            State {
                name: "busy"
                when: root.deviceStatus === CaptureDevice.Busy
                PropertyChanges { target: icon; source: "qrc:/images/icon-notification-warning-16.png"; opacity: 1 }
                PropertyChanges { target: desctext; text: qsTr("Not available. In use already") }
            }
        ]
    }

    StateGroup {
        id: interactionStates
        states: [
            State {
                name: "pressed"
                when: itemMouseArea.pressed
                PropertyChanges { target: root; opacity: Style.color.pressed }
            },
            State {
                name: "hoveringConnect"
                when: itemMouseArea.enabled && itemMouseArea.containsMouse
                      && (root.deviceStatus === CaptureDevice.NewDevice || root.deviceStatus === CaptureDevice.Available)
                PropertyChanges { target: headertext; font.underline: true }
            }
        ]
        transitions: Transition {
            from: "pressed"
            to: ""
            NumberAnimation {
                target: root
                property: "opacity"
                duration: 100
            }
        }
    }
}
