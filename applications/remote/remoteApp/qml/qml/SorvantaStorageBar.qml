import QtQuick 2.4
import CaptureDevice 1.0
import CameraManager 1.0
import "qrc:/"
import "qrc:/SorvantaStyles"

// The storage group's gauge of the camera's media module: minutes or gigabytes left (a click
// switches), the ring filled by the free share of the capacity, warning at 20 % free and critical
// at 10 %; the progress of a format or repair, an initialising face, and an error face whose texts
// the group gives. The ring always fills by capacity; the minutes are only its text.
SorvantaCircleBar {
    id: root

    property bool timeMode: true
    property bool showError: false
    property string errorTitle: ""
    property string errorText: ""
    property bool formatting: false
    property bool repairing: false
    property bool initialising: !!gCameraManager && !!gCameraManager.activeCaptureDevice
                                && gCameraManager.activeCaptureDevice.mediaStatus === CaptureDevice.MediaInitialising
    property int progress: 0
    readonly property real _progressValue: progress / 100
    // The free share of the capacity. It is worked out only once both figures of a report are in
    // (setCapacity), so a report that changes both never shows the new free space against the old
    // total, a level that can be critical for a moment and open the group.
    property real _capacityValue: 0
    property bool __settingCapacity: false
    property int fullTime: 0
    property int fullCapacity: __fullCapacityGBs
    property int availableTime: 0
    property int availableCapacity: __availableCapacityGBs
    property var __fullCapacityGBs: 0
    property var __availableCapacityGBs: 0

    // Both figures of one report, in gigabytes.
    function setCapacity(available, full) {
        __settingCapacity = true
        availableCapacity = available
        fullCapacity = full
        __settingCapacity = false
        updateCapacityValue()
    }

    // A total of 0 or less counts as one gigabyte, so the share never divides by zero.
    function updateCapacityValue() {
        if (!__settingCapacity)
            _capacityValue = Math.max(0, Math.min(1, availableCapacity / (fullCapacity > 0 ? fullCapacity : 1)))
    }

    // The progress of an operation that ended is dropped; one still running keeps it.
    function resetProgress() {
        if (!formatting && !repairing)
            progress = 0
    }

    initialMode: timeMode
    modeToggleEnabled: !showError
    value: 1
    valueText: "-"
    valueWarningLevel: 0.2
    valueCriticalLevel: 0.1

    onAvailableCapacityChanged: updateCapacityValue()
    onFullCapacityChanged: updateCapacityValue()
    Component.onCompleted: updateCapacityValue()
    onFormattingChanged: resetProgress()
    onRepairingChanged: resetProgress()
    onClicked: switchModeAnimation.restart()

    // Progress counts only while the camera formats or repairs.
    Connections {
        target: gCameraManager ? gCameraManager.activeCaptureDevice : null
        ignoreUnknownSignals: true
        function onMediaProgressChanged() {
            var device = target
            if (device.mediaStatus === CaptureDevice.MediaFormatting || device.mediaStatus === CaptureDevice.MediaRepairing)
                root.progress = 100 * device.mediaProgress
        }
    }

    // The indicator moves at once; the texts change while they are faded out.
    SequentialAnimation {
        id: switchModeAnimation
        PropertyAction {
            target: root
            property: "initialMode"
            value: !root.timeMode
        }
        NumberAnimation {
            targets: [root.valueTextItem, root.textTextItem]
            property: "opacity"
            to: 0
            duration: 200
            easing.type: Easing.InOutQuad
        }
        PauseAnimation {
            duration: 100
        }
        PropertyAction {
            target: root
            property: "timeMode"
            value: !root.timeMode
        }
        ParallelAnimation {
            NumberAnimation {
                target: root.valueTextItem
                property: "opacity"
                to: 1
                duration: 200
                easing.type: Easing.InOutQuad
            }
            NumberAnimation {
                target: root.textTextItem
                property: "opacity"
                to: 0.3
                duration: 200
                easing.type: Easing.InOutQuad
            }
        }
    }

    // The first state whose condition holds is current: the error face wins over everything.
    StateGroup {
        id: storageState
        states: [
            State {
                name: "showError"
                when: root.showError
                PropertyChanges {
                    target: root
                    title: root.errorTitle
                    text: root.errorText
                    valueText: "-"
                    value: 0
                    valueWarningLevel: 1
                    valueCriticalLevel: 1
                }
            },
            State {
                name: "showTime"
                when: root.enabled && root.timeMode && !root.formatting && !root.repairing && !root.initialising
                PropertyChanges {
                    target: root
                    title: qsTr("STORAGE")
                    text: qsTr("MINS LEFT")
                    valueText: root.availableTime
                    value: root._capacityValue
                    valueWarningLevel: 0.2
                    valueCriticalLevel: 0.1
                }
            },
            State {
                name: "showCapacity"
                when: root.enabled && !root.timeMode && !root.formatting && !root.repairing && !root.initialising
                PropertyChanges {
                    target: root
                    title: qsTr("STORAGE")
                    text: qsTr("GB LEFT")
                    valueText: root.availableCapacity
                    value: root._capacityValue
                    valueWarningLevel: 0.2
                    valueCriticalLevel: 0.1
                }
            },
            State {
                name: "formatting"
                when: root.enabled && root.formatting
                PropertyChanges {
                    target: root
                    title: qsTr("FORMATTING")
                    text: ""
                    valueText: qsTr("%1%").arg((root._value * 100).toFixed(0))
                    value: root._progressValue
                    valueWarningLevel: 0
                    valueCriticalLevel: -1
                    overrideValueState: root.valueStateCritical
                }
            },
            State {
                name: "repairing"
                when: root.enabled && root.repairing
                PropertyChanges {
                    target: root
                    title: qsTr("REPAIRING")
                    text: ""
                    valueText: qsTr("%1%").arg((root._value * 100).toFixed(0))
                    value: root._progressValue
                    valueWarningLevel: 0
                    valueCriticalLevel: -1
                    overrideValueState: root.valueStateCritical
                }
            },
            State {
                name: "initialising"
                when: root.enabled && root.initialising
                PropertyChanges {
                    target: root
                    title: qsTr("INITIALIZING")
                    text: ""
                    valueText: "-"
                    value: 0
                    valueWarningLevel: 1
                    valueCriticalLevel: -1
                }
            }
        ]
        transitions: [
            // The ring jumps to the progress of a starting operation instead of sweeping there,
            // and then follows it smoothly.
            Transition {
                to: "formatting,repairing"
                SequentialAnimation {
                    PropertyAction {
                        target: root
                        property: "valueTransitionEnabled"
                        value: false
                    }
                    PropertyAction {
                        target: root
                        properties: "value,valueCriticalLevel,valueWarningLevel"
                    }
                    PropertyAction {
                        target: root
                        property: "valueTransitionEnabled"
                        value: true
                    }
                }
            },
            Transition {
                PropertyAction {
                    target: root
                    properties: "value,valueCriticalLevel,valueWarningLevel,overrideValueState"
                }
            }
        ]
    }
}
