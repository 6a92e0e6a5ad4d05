import QtQuick 2.4
import CaptureDevice 1.0
import "qrc:/"

// CAPTURE: starts a recording of the kind the time-lapse and bracketing toggles choose, or stops the
// running one. From a click until the camera's report, and for the stall time after it, the button
// shows that it is starting or stopping and ignores clicks; its ten looks follow the camera's
// reports, also of a recording another client started.
SorvantaButton {
    id: captureButton

    // The camera records.
    property bool capturing: false
    // The kind of recording the toggles beside the button choose.
    property bool timelapseToggled: false
    property bool bracketingToggled: false
    // The connected camera, whose exposure decides whether bracketing can start.
    property var device: null
    // The time-lapse settings: seconds between frames, and frames in all (0: no end).
    property real timelapseInterval: 0
    property int timelapseDuration: 0
    readonly property int _FPS: 30
    // How long the button keeps its starting or stopping look after the camera's report, and how
    // long a start that no report follows may take.
    property alias stallInterval: stallTimer.interval
    property alias startTimeout: startTimeoutTimer.interval
    manualtoggle: true
    togglable: false
    text: qsTr("CAPTURE")
    mode: defaultmode

    property bool _initializing: false
    property bool _startingCapturing: false
    property bool _stoppingCapturing: false

    function startTimelapse() {
        gCameraManager.startTimelapse(Math.round(timelapseInterval * _FPS), timelapseDuration)
        return true
    }
    function startBracketing() {
        var exposure = device ? device.exposure : null
        if (!exposure || exposure.autoexposure !== 0)
            return false
        gCameraManager.setBracketingMode(CaptureDevice.FastBracketing)
        return true
    }
    function startNormalCapture() {
        gCameraManager.startCapture()
        return true
    }
    function initialize() {
        _initializing = true
        stallTimer.restart()
    }

    // The camera reported a start or an end of its recording: an end keeps the stopping look, and
    // either keeps the look for the stall time.
    function cameraCapturingChanged(nowCapturing) {
        if (!nowCapturing)
            _stoppingCapturing = true
        startTimeoutTimer.stop()
        stallTimer.restart()
    }

    Timer {
        id: stallTimer
        interval: 2000
        onTriggered: {
            captureButton._initializing = false
            captureButton._startingCapturing = false
            captureButton._stoppingCapturing = false
        }
    }

    // A start that the camera never answers (a refused time-lapse, an old protocol, a silent camera)
    // would otherwise leave CAPTURE ignoring clicks until the camera is lost.
    Timer {
        id: startTimeoutTimer
        interval: 10000
        onTriggered: captureButton._startingCapturing = false
    }

    onClicked: {
        if (_startingCapturing || _stoppingCapturing || _initializing)
            return
        if (captureButton.capturing) {
            _stoppingCapturing = true
            gCameraManager.stopCapture()
            return
        }
        var started = timelapseToggled ? startTimelapse() : bracketingToggled ? startBracketing() : startNormalCapture()
        if (started) {
            _startingCapturing = true
            startTimeoutTimer.restart()
        }
    }

    // The first look whose condition holds, in one binding: a look left before the next is
    // entered would pass the button's own look and slide its caption twice.
    state: _stoppingCapturing ? "stoppingCapturing"
           : _startingCapturing ? (timelapseToggled ? "startingTimelapse"
                                   : bracketingToggled ? "startingBracketing" : "startingCapturing")
           : !capturing ? (timelapseToggled ? "standby-timelapse" : bracketingToggled ? "standby-bracketing" : "standby")
           : timelapseToggled ? "capturing-timelapse"
           : bracketingToggled ? "capturing-bracketing" : "capturing"
    states: [
        State {
            name: "stoppingCapturing"
            PropertyChanges {
                target: captureButton
                text: qsTr("STOPPING")
                mode: captureButton.defaultmode
                toggled: false
                enabled: false
            }
        },
        State {
            name: "startingTimelapse"
            extend: "startingCapturing"
            PropertyChanges {
                target: captureButton
                text: qsTr("TAKING TIME-LAPSE")
            }
        },
        State {
            name: "startingBracketing"
            extend: "startingCapturing"
            PropertyChanges {
                target: captureButton
                text: qsTr("BRACKETING")
            }
        },
        State {
            name: "startingCapturing"
            PropertyChanges {
                target: captureButton
                text: qsTr("CAPTURING")
                mode: captureButton.attentionmode
                toggled: true
            }
        },
        State {
            name: "standby-timelapse"
            extend: "standby"
            PropertyChanges {
                target: captureButton
                text: qsTr("TIME-LAPSE")
            }
        },
        State {
            name: "standby-bracketing"
            extend: "standby"
            PropertyChanges {
                target: captureButton
                text: qsTr("BRACKET")
            }
        },
        State {
            name: "standby"
            PropertyChanges {
                target: captureButton
                mode: captureButton.defaultmode
                toggled: false
            }
        },
        State {
            name: "capturing-timelapse"
            extend: "capturing"
            PropertyChanges {
                target: captureButton
                text: qsTr("TAKING TIME-LAPSE")
            }
        },
        State {
            name: "capturing-bracketing"
            extend: "capturing"
            PropertyChanges {
                target: captureButton
                text: qsTr("BRACKETING")
            }
        },
        State {
            name: "capturing"
            PropertyChanges {
                target: captureButton
                text: qsTr("CAPTURING")
                hoverText: qsTr("STOP")
                mode: captureButton.attentionmode
                toggled: true
            }
        }
    ]
}
