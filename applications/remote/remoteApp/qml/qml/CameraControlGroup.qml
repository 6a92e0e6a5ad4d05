import QtQuick 2.4
import QtQuick.Controls 1.4
import CaptureDevice 1.0
import CameraManager 1.0
import "qrc:/"
import "qrc:/SorvantaStyles"

// The side panel's group that runs the connected camera: BROADCAST switches it between standby and
// broadcasting, CAPTURE starts and stops a recording whose kind the time-lapse and bracketing
// toggles choose, and below them a line of notes and the capture clock. The buttons follow the
// camera's reports, also of a recording another client started, and refuse what its firmware,
// storage or battery does not allow.
SorvantaGroupHeader {
    id: root

    // The camera's connection state machine, whose states the buttons follow.
    required property QtObject cameraStateMachine
    // The camera's feature description (null without a camera): a camera without a media module
    // has no CAPTURE, and a toggle whose feature its firmware lacks says so.
    property var currentCameraFeatures: null
    // The time-lapse settings a time-lapse starts with: seconds between frames, frames in all.
    property real timelapseInterval: 0
    property int timelapseDuration: 0
    // The camera's battery is low: a camera with a medium may not start broadcasting.
    property bool batteryLevelLow: false
    property bool mediaFull: false
    property string displayName: _device ? _device.displayName : ""
    readonly property bool _timelapseRunning: _device ? _device.timelapseRunning : false
    property alias timelapseModeToggled: timelapseButton.toggled
    property alias bracketingModeToggled: bracketingButton.toggled
    // The camera records. The state machine counts a capture only while broadcasting, but CAPTURE
    // also starts one in standby, and that capture must read as running and be stoppable too.
    readonly property bool _cameraCapturing: root.cameraStateMachine.capturing
                                             || (root.cameraStateMachine.standby && _device !== null
                                                 && _device.capturing)
    readonly property string groupStatusText: {
        var capturing = root._cameraCapturing
        if (timelapseModeToggled)
            return capturing ? qsTr("taking time-lapse") : qsTr("time-lapse")
        if (bracketingModeToggled)
            return capturing ? qsTr("bracketing") : qsTr("bracket")
        return capturing ? qsTr("capturing") : qsTr("video")
    }
    // How long CAPTURE keeps its starting or stopping look after the camera's report, how long a start
    // that no report follows may take, and how long the frozen clock stays after a capture.
    property alias stallInterval: captureButton.stallInterval
    property alias startTimeout: captureButton.startTimeout
    property alias captureTimeHideInterval: captureTimeHideTimer.interval

    readonly property var _device: gCameraManager && gCameraManager.activeCaptureDevice
                                   ? gCameraManager.activeCaptureDevice : null

    label: qsTr("Camera mode")
    headerStatusObjectName: "cameraControlStatusText"

    Column {
        id: content
        width: parent.width

        Connections {
            target: root._device
            ignoreUnknownSignals: true
            function onTimelapseRunningChanged(timelapseRunning) {
                if (timelapseRunning)
                    timelapseButton.toggled = true
            }
            function onBracketingModeChanged(bracketingMode) {
                if (bracketingMode !== CaptureDevice.NoBracketing)
                    bracketingButton.toggled = true
            }
            function onCapturingChanged() {
                var device = root._device
                if (device.capturing) {
                    captureTimeHideTimer.stop()
                    captureTime.showTime = true
                    if (!device.timelapseRunning)
                        timelapseButton.toggled = false
                    if (device.bracketingMode === CaptureDevice.NoBracketing)
                        bracketingButton.toggled = false
                } else {
                    captureTimeHideTimer.restart()
                }
                captureButton.cameraCapturingChanged(device.capturing)
            }
        }

        Connections {
            target: gCameraManager
            function onActiveCaptureDeviceChanged() {
                if (gCameraManager.activeCaptureDevice)
                    return
                captureTime.showTime = false
                captureButton._startingCapturing = false
                captureButton._stoppingCapturing = false
                if (!root._timelapseRunning)
                    timelapseButton.toggled = false
                captureButton.initialize()
            }
        }

        Item {
            width: 1
            height: 24
        }

        SorvantaButton {
            id: broadcastButton
            objectName: "broadcastButton"
            anchors.horizontalCenter: parent.horizontalCenter
            manualtoggle: true
            togglable: false
            text: qsTr("BROADCASTING")
            mode: defaultmode

            onClicked: {
                if (root.cameraStateMachine.broadcasting)
                    gCameraManager.standByCamera()
                else if (root.cameraStateMachine.standby)
                    gCameraManager.powerCamera()
                else
                    console.error("Broadcasting button clicked on invalid state: cameraStateMachine state: "
                                  + root.cameraStateMachine.state)
            }
        }

        Item {
            id: captureButtonSpacing
            width: 1
            height: 20
        }

        Item {
            width: parent.width
            height: childrenRect.height
            anchors.horizontalCenter: parent.horizontalCenter

            CaptureButton {
                id: captureButton
                objectName: "captureButton"
                anchors.horizontalCenter: parent.horizontalCenter
                enabled: additionalInfoContainer.mediaPresent && !root.mediaFull
                capturing: root._cameraCapturing
                timelapseToggled: timelapseButton.toggled
                bracketingToggled: bracketingButton.toggled
                device: root._device
                timelapseInterval: root.timelapseInterval
                timelapseDuration: root.timelapseDuration
            }

            SorvantaIconButton {
                id: timelapseButton
                objectName: "timelapseButton"
                anchors.right: captureButton.left
                anchors.rightMargin: Style.margin.buttonVerticalSpacing
                anchors.verticalCenter: captureButton.verticalCenter
                source: toggled ? "qrc:/images/icon-timelapse-34-selected.png" : "qrc:/images/icon-timelapse-34.png"
                enabled: !root._cameraCapturing
                onClicked: root._toggleUnlessMissing(timelapseButton, "timelapse", qsTr("Timelapse"))
                onToggledChanged: {
                    if (toggled)
                        bracketingButton.toggled = false
                }
            }

            SorvantaIconButton {
                id: bracketingButton
                objectName: "bracketingButton"
                anchors.left: captureButton.right
                anchors.leftMargin: Style.margin.buttonVerticalSpacing
                anchors.verticalCenter: captureButton.verticalCenter
                source: toggled ? "qrc:/images/icon-bracketing-34-selected.png" : "qrc:/images/icon-bracketing-34.png"
                enabled: !root._cameraCapturing
                onClicked: root._toggleUnlessMissing(bracketingButton, "bracketing", qsTr("Bracketing"))
                onToggledChanged: {
                    if (toggled)
                        timelapseButton.toggled = false
                }
            }
        }

        // The notes line: no usable medium for the chosen kind of recording, the bracketing
        // parameters, or the label of a running time-lapse's clock.
        Item {
            id: additionalInfoContainer
            objectName: "additionalInfoContainer"
            width: parent.width
            height: infoSeparator.height + infoLabel.height
            opacity: 0

            readonly property bool mediaPresent: root._device !== null && root._device.mediaPresent
                                                 && root._device.mediaStatus === CaptureDevice.MediaOk

            // The first state whose condition holds, in one binding, so that a change between two
            // states runs their transition instead of passing the base state.
            state: !mediaPresent && (timelapseButton.toggled || bracketingButton.toggled) ? "mediaNotPresent"
                   : root._timelapseRunning ? "timelapseRunning"
                   : bracketingButton.toggled ? "bracketingToggled" : ""

            Item {
                id: infoSeparator
                width: 1
                height: 12
                anchors.horizontalCenter: parent.horizontalCenter
            }

            SorvantaDialogText {
                id: infoLabel
                objectName: "infoLabel"
                type: bt1
                color: Style.color.foregroundDarkT
                font.pixelSize: 14
                visible: false
                opacity: 0
                anchors.top: infoSeparator.bottom
                anchors.horizontalCenter: parent.horizontalCenter
                text: additionalInfoContainer.state === "mediaNotPresent" ? qsTr("No SSD found")
                      : additionalInfoContainer.state === "bracketingToggled" ? qsTr("1 s / 31 exp") : ""
            }

            SorvantaDialogText {
                id: timelapseSettingsLabel
                objectName: "timelapseSettingsLabel"
                type: bt1
                color: Style.color.foregroundDarkT
                font.pixelSize: 14
                visible: false
                opacity: 0
                anchors.top: infoSeparator.bottom
                anchors.horizontalCenter: parent.horizontalCenter
                text: root.timelapseDuration === 0 ? qsTr("Elapsed time") : qsTr("Estimated time left")
            }

            states: [
                State {
                    name: "mediaNotPresent"
                    PropertyChanges {
                        target: additionalInfoContainer
                        opacity: 1
                        visible: true
                        height: infoSeparator.height + infoLabel.height
                    }
                    PropertyChanges {
                        target: infoLabel
                        visible: true
                        opacity: 1
                    }
                },
                State {
                    name: "timelapseRunning"
                    PropertyChanges {
                        target: additionalInfoContainer
                        opacity: 1
                        height: infoSeparator.height + timelapseSettingsLabel.height
                    }
                    PropertyChanges {
                        target: timelapseSettingsLabel
                        visible: true
                        opacity: 1
                    }
                },
                State {
                    name: "bracketingToggled"
                    PropertyChanges {
                        target: additionalInfoContainer
                        opacity: 1
                        height: infoSeparator.height + infoLabel.height
                    }
                    PropertyChanges {
                        target: infoLabel
                        visible: true
                        opacity: 1
                    }
                }
            ]

            transitions: [
                Transition {
                    to: "bracketingToggled"
                    SequentialAnimation {
                        NumberAnimation {
                            targets: [additionalInfoContainer, infoLabel, timelapseSettingsLabel]
                            properties: "opacity, height"
                            duration: root.openDuration + 100
                            easing.type: Easing.InOutSine
                        }
                    }
                },
                Transition {
                    from: "bracketingToggled"
                    to: ""
                    SequentialAnimation {
                        NumberAnimation {
                            target: additionalInfoContainer
                            properties: "opacity, height"
                            duration: root.openDuration
                            easing.type: Easing.InOutSine
                        }
                    }
                },
                Transition {
                    to: "timelapseRunning"
                    SequentialAnimation {
                        NumberAnimation {
                            targets: [additionalInfoContainer, infoLabel, timelapseSettingsLabel]
                            properties: "opacity, height"
                            duration: root.openDuration + 100
                            easing.type: Easing.InOutSine
                        }
                    }
                },
                Transition {
                    from: "timelapseRunning"
                    to: ""
                    SequentialAnimation {
                        NumberAnimation {
                            target: additionalInfoContainer
                            properties: "opacity, height"
                            duration: Style.animations.disableAnimationDuration
                            easing.type: Easing.InOutSine
                        }
                    }
                },
                Transition {
                    to: "mediaNotPresent"
                    SequentialAnimation {
                        NumberAnimation {
                            targets: [additionalInfoContainer, infoLabel, timelapseSettingsLabel]
                            properties: "opacity, height"
                            duration: root.openDuration + 100
                            easing.type: Easing.InOutSine
                        }
                    }
                },
                Transition {
                    from: "mediaNotPresent"
                    to: ""
                    SequentialAnimation {
                        NumberAnimation {
                            targets: [additionalInfoContainer, infoLabel, timelapseSettingsLabel]
                            properties: "opacity, height"
                            duration: root.openDuration
                            easing.type: Easing.InOutSine
                        }
                    }
                }
            ]
        }

        // The capture clock: unfolds when the camera starts capturing, counts the capture time (the
        // time left of a time-lapse with a set duration), freezes at the end and folds away a minute
        // later, or at once when the camera is lost.
        Item {
            id: captureTime
            objectName: "captureTime"
            width: parent.width
            height: 0
            clip: true
            visible: false

            property bool showTime: false

            state: root._device === null ? "" : root._device.capturing ? "capturing" : showTime ? "stopped" : ""

            Timer {
                id: captureTimeHideTimer
                objectName: "captureTimeHideTimer"
                interval: 60000
                onTriggered: captureTime.showTime = false
            }

            SorvantaTimerLabel {
                id: captureTimerLabel
                objectName: "captureTimerLabel"
                textColor: Style.color.foregroundT
                highlightcolor: Style.color.foregroundT
                disabledColor: Style.color.foregroundDarkT
                enabled: false
                majorDigitFontSizeInPixels: 46
                smallDigitPadding: 4
                anchors.horizontalCenter: parent.horizontalCenter
                callback: root._device ? captureTimerLabel.getTime : null
                framesVisible: !timelapseButton.toggled

                // Frames to show: the time left of a time-lapse with a set duration, else the elapsed time.
                function getTime() {
                    var device = root._device
                    if (!device)
                        return 0
                    if (root._timelapseRunning && root.timelapseDuration !== 0) {
                        var left = device.timelapseCaptureTime - device.getCapturingTime()
                        return left > 0 ? left : 0
                    }
                    return device.getCapturingTime()
                }
            }

            states: [
                State {
                    name: "capturing"
                    PropertyChanges {
                        target: captureTime
                        visible: true
                        height: captureTimerLabel.height
                    }
                    PropertyChanges {
                        target: captureTimerLabel
                        enabled: true
                    }
                },
                State {
                    name: "stopped"
                    PropertyChanges {
                        target: captureTime
                        visible: true
                        height: captureTimerLabel.height
                    }
                }
            ]

            transitions: [
                Transition {
                    to: "capturing"
                    NumberAnimation {
                        target: captureTime
                        property: "height"
                        duration: Style.animations.disableAnimationDuration
                        easing.type: Easing.InOutSine
                    }
                },
                Transition {
                    to: ""
                    SequentialAnimation {
                        NumberAnimation {
                            target: captureTime
                            property: "height"
                            duration: Style.animations.disableAnimationDuration
                            easing.type: Easing.InOutSine
                        }
                        PropertyAction {
                            target: captureTime
                            property: "visible"
                        }
                    }
                },
                Transition {
                    to: "stopped"
                    SequentialAnimation {
                        PropertyAction {
                            target: captureTime
                            property: "visible"
                        }
                        NumberAnimation {
                            target: captureTime
                            property: "height"
                            duration: Style.animations.disableAnimationDuration
                            easing.type: Easing.InOutSine
                        }
                    }
                }
            ]
        }

        // Made when first needed: a window held from the start kept the program from ending.
        Loader {
            id: missingFeaturesDialog
            objectName: "missingFeaturesDialog"
            active: false
            sourceComponent: MissingFeaturesFromFirmware {}
        }

        // Feature and battery rules.
        StateGroup {
            states: [
                State {
                    name: "hidden"
                    when: root.currentCameraFeatures !== null && root.currentCameraFeatures !== undefined
                          && root.currentCameraFeatures.mediaModule === false
                    PropertyChanges {
                        target: captureButton
                        visible: false
                    }
                    PropertyChanges {
                        target: captureButtonSpacing
                        visible: false
                    }
                },
                State {
                    name: "battery low"
                    when: root._device !== null && root._device.mediaPresent && root.batteryLevelLow
                    PropertyChanges {
                        target: broadcastButton
                        enabled: false
                    }
                }
            ]
        }

        // BROADCAST's look.
        StateGroup {
            id: colorstate
            states: [
                State {
                    name: "not connected"
                    when: root.cameraStateMachine.notconnected
                    PropertyChanges {
                        target: broadcastButton
                        enabled: false
                        text: qsTr("BROADCAST")
                        hoverText: ""
                        mode: broadcastButton.defaultmode
                    }
                },
                State {
                    name: "connecting"
                    when: root.cameraStateMachine.connecting
                    PropertyChanges {
                        target: broadcastButton
                        enabled: false
                        text: qsTr("BROADCAST")
                        hoverText: ""
                        mode: broadcastButton.defaultmode
                        toggled: false
                    }
                },
                State {
                    name: "standby"
                    when: root.cameraStateMachine.standby
                    PropertyChanges {
                        target: broadcastButton
                        enabled: true
                        text: qsTr("BROADCAST")
                        hoverText: ""
                        mode: broadcastButton.defaultmode
                        toggled: true
                    }
                },
                State {
                    name: "broadcasting"
                    when: root.cameraStateMachine.broadcasting
                    PropertyChanges {
                        target: broadcastButton
                        enabled: true
                        text: qsTr("BROADCASTING")
                        hoverText: qsTr("STOP")
                        mode: broadcastButton.activemode
                        toggled: false
                    }
                },
                State {
                    name: "capturing"
                    when: root.cameraStateMachine.capturing
                    PropertyChanges {
                        target: broadcastButton
                        enabled: false
                        text: qsTr("BROADCASTING")
                        hoverText: ""
                        mode: broadcastButton.activemode
                        toggled: false
                    }
                }
            ]
        }
    }

    // A toggle whose feature the camera's firmware lacks says so instead of switching on; without a
    // camera there is nothing to check against.
    function _toggleUnlessMissing(toggle, feature, featureName) {
        if (root.currentCameraFeatures && !root.currentCameraFeatures[feature]) {
            missingFeaturesDialog.active = true
            missingFeaturesDialog.item.missingFeature = featureName
            missingFeaturesDialog.item.show()
            return
        }
        toggle.toggled = !toggle.toggled
    }
}
