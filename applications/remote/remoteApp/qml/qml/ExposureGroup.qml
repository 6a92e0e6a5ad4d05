import QtQuick 2.4
import QtQuick.Controls 1.4
import QtQuick.Dialogs 1.2
import XVT 1.0
import CaptureDevice 1.0
import CameraManager 1.0
import "qrc:/"
import "qrc:/SorvantaStyles"

// The side panel's EXPOSURE group: the shutter time in effect in its header while the camera
// broadcasts, the manual exposure page, and a note for firmware without automatic exposure. It
// reads currentCameraFeatures from its host's scope.
SorvantaGroupHeader {
    id: root

    readonly property bool autoExposureSupported: typeof currentCameraFeatures !== "undefined"
                                                  && !!currentCameraFeatures
                                                  && currentCameraFeatures.autoExposure === true
    readonly property bool isBracketing: !!gCameraManager && !!gCameraManager.activeCaptureDevice
                                         && gCameraManager.activeCaptureDevice.bracketingMode
                                            !== CaptureDevice.NoBracketing

    label: qsTr("EXPOSURE")
    enabled: !!gCameraManager && gCameraManager.connectionStatus === CameraManager.Connected
             && !!gCameraManager.activeCaptureDevice && gCameraManager.activeCaptureDevice.broadcasting
    // A camera without a list of shutter speeds has no time to show.
    statusText: {
        if (!enabled)
            return " "
        var denominator = manualExposureTab.getExposureValue()
        return denominator ? qsTr("1/%1").arg(denominator) : " "
    }
    // The header's own mode constants, the same as every group's, so that the group does not
    // depend on the camera control group standing beside it.
    mode: enabled ? activeMode : normalMode
    headerStatusObjectName: "exposureStatusText"
    height: childrenRect.height

    onEnabledChanged: {
        if (!enabled)
            root.isOpen = false
    }

    ManualExposureTab {
        id: manualExposureTab
        objectName: "manualExposureTab"
        enabled: !root.isBracketing
    }

    Column {
        id: upColumn
        width: parent.width
        spacing: 20

        Item {
            id: aeNotSupported
            objectName: "aeNotSupported"
            width: parent.width
            height: 0
            visible: false

            Text {
                id: aeNotSupportedText
                text: qsTr("Auto exposure not supported by the current camera firmware. Please update firmware from Preferences.")
                width: 0.8 * parent.width
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.top: parent.top
                anchors.topMargin: 26
                font.pixelSize: 12
                font.family: SorvantaFonts.regularText.name
                color: Style.color.foreground
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
            }

            states: [
                State {
                    name: "notsupported"
                    when: !root.autoExposureSupported
                    PropertyChanges {
                        target: aeNotSupported
                        visible: true
                        opacity: 1
                        height: aeNotSupportedText.height + aeNotSupportedText.anchors.topMargin
                    }
                },
                State {
                    name: "supported"
                    when: root.autoExposureSupported
                    PropertyChanges {
                        target: aeNotSupported
                        visible: false
                        opacity: 0
                        height: 0
                    }
                }
            ]
            transitions: Transition {
                from: "supported"
                to: "notsupported"
                reversible: true
                SequentialAnimation {
                    PropertyAction {
                        target: aeNotSupported
                        property: "visible"
                    }
                    NumberAnimation {
                        target: aeNotSupported
                        properties: "height,opacity"
                        duration: 200
                        easing.type: Easing.InOutSine
                    }
                }
            }
        }
    }
}
