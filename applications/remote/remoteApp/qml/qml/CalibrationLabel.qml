import QtQuick 2.5
import CaptureDevice 1.0
import "qrc:/"
import "qrc:/SorvantaStyles"

// One line telling which calibration a camera carries and, while a calibration update runs, its
// stage. The stages follow the process-wide updater and camera manager whatever camera is shown.
SorvantaLabelAnimator {
    id: itemRoot

    property CaptureDevice device: null
    // The camera's calibration stamp as local yyyyMMddhhmm, empty when it has none.
    property string label: ""
    // 0 none, 1 uploading, 2 camera restarting, 3 update applied.
    property int upgradeState: 0
    // How long a finished update's stage stays before the calibration shows again.
    property int statusResetInterval: 10000

    readonly property string __staticText: {
        if (label === "")
            return qsTr("(unknown)")
        if (!device)
            return label
        return label.match(/.{1,4}/g).join(" ")
    }
    readonly property color __staticColor: label !== "" && device ? Style.color.dialogForegroundDark
                                                                  : Style.color.dialogForegroundMedium

    onDeviceChanged: {
        if (!device) {
            upgradeState = 0
            label = qsTr("(no camera selected)")
            return
        }
        label = Qt.binding(function() {
            if (!device || device.calibration === 0)
                return ""
            return Qt.formatDateTime(new Date(device.calibration * 1000), "yyyyMMddhhmm")
        })
    }

    function __pushEnded() {
        statusResetTimer.stop()
        upgradeState = 0
    }

    Timer {
        id: statusResetTimer
        interval: itemRoot.statusResetInterval
        onTriggered: itemRoot.upgradeState = 0
    }

    Connections {
        target: gCalibrationUpdater
        function onUploadStarted() { itemRoot.upgradeState = 1 }
        // A push that did not happen leaves the camera's calibration as it was.
        function onCalibrationUpdateFailed() { itemRoot.__pushEnded() }
        function onUploadCancelled() { itemRoot.__pushEnded() }
        function onDeviceRebooting() {
            itemRoot.upgradeState = 2
            statusResetTimer.start()
        }
    }

    Connections {
        target: gCameraManager
        function onCalibrationUpdated() {
            itemRoot.upgradeState = 3
            statusResetTimer.start()
        }
    }

    states: [
        State {
            name: "default"
            when: itemRoot.upgradeState === 0
            StateChangeScript { script: itemRoot.showLabel(staticLabel, {}) }
        },
        State {
            name: "uploading"
            when: itemRoot.upgradeState === 1
            StateChangeScript { script: itemRoot.showLabel(loadingAnimationLabel, { text: qsTr("Uploading") }) }
        },
        State {
            name: "rebooting"
            when: itemRoot.upgradeState === 2
            StateChangeScript {
                script: itemRoot.showLabel(loadingAnimationLabel, { text: qsTr("Restarting camera") })
            }
        },
        State {
            name: "updated"
            when: itemRoot.upgradeState === 3
            StateChangeScript { script: itemRoot.showLabel(loadingAnimationLabel, { text: qsTr("Applying update") }) }
        }
    ]

    Component {
        id: staticLabel
        FocusScope {
            id: scope
            // The label's values, followed for as long as the scope is shown.
            property string text: itemRoot.__staticText
            property color color: itemRoot.__staticColor
            property bool enableCopy: !!itemRoot.device
            implicitWidth: childrenRect.width
            implicitHeight: childrenRect.height
            onActiveFocusChanged: {
                if (!activeFocus)
                    statusText.focus = false
            }

            Row {
                spacing: 4
                TextEdit {
                    id: statusText
                    objectName: "statusText"
                    readOnly: true
                    selectByMouse: true
                    selectByKeyboard: true
                    mouseSelectionMode: TextEdit.SelectWords
                    selectionColor: Style.color.dialogActive
                    selectedTextColor: Style.color.dialogForegroundBright
                    activeFocusOnPress: true
                    text: scope.text
                    color: scope.color
                    enabled: scope.enableCopy
                    font: SorvantaFonts.dialogBT2
                    onActiveFocusChanged: {
                        if (!activeFocus)
                            deselect()
                    }
                }
                SorvantaDialogText {
                    objectName: "lastSeenText"
                    type: bt1
                    color: Style.color.dialogForegroundMedium
                    text: qsTr("(last seen)")
                    enabled: !!itemRoot.device && itemRoot.device.calibration !== 0
                    visible: enabled && itemRoot.device !== gCameraManager.activeCaptureDevice
                }
            }
        }
    }

    Component {
        id: loadingAnimationLabel
        Row {
            property string text: ""
            SorvantaDialogText {
                objectName: "loadingText"
                type: bt2
                text: parent.text
            }
            SorvantaDialogText {
                id: animationDot
                objectName: "animationDot"
                type: bt2
                text: ""
            }
            Timer {
                interval: 600
                running: true
                repeat: true
                onTriggered: animationDot.text = animationDot.text.length >= 3 ? "" : animationDot.text + "."
            }
        }
    }
}
