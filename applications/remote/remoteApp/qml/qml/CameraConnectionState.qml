import QtQuick 2.4
import CameraManager 1.0

// Where the operator stands with the camera, in one named state and five flags of which exactly one
// is true, so that the panels read a flag instead of repeating the camera manager's conditions. The
// manager may report Connected before it names the camera, or drop the camera first: a missing
// camera counts as neither standing by nor broadcasting, so the group falls back to its base state
// instead of keeping the last state whose condition could no longer be read.
StateGroup {
    id: root

    property bool debug: true
    property bool notconnected: true
    property bool connecting: false
    property bool standby: false
    property bool broadcasting: false
    property bool capturing: false
    readonly property bool __hasCamera: !!gCameraManager && !!gCameraManager.activeCaptureDevice

    state: "notconnected"

    onStateChanged: {
        if (debug)
            console.log("CameraConnectionState new state: " + state)
        var trueFlags = Number(notconnected) + Number(connecting) + Number(standby) + Number(broadcasting)
                + Number(capturing)
        if (trueFlags !== 1)
            console.error("Invalid state in main state machine: " + state)
    }

    states: [
        State {
            name: "notconnected"
            when: !!gCameraManager && gCameraManager.connectionStatus === CameraManager.Disconnected
            PropertyChanges { target: root; notconnected: true }
        },
        State {
            name: "connecting"
            when: !!gCameraManager && gCameraManager.connectionStatus === CameraManager.Connecting
            PropertyChanges { target: root; notconnected: false; connecting: true }
        },
        State {
            name: "standby"
            when: !!gCameraManager && gCameraManager.connectionStatus === CameraManager.Connected && root.__hasCamera
                  && !gCameraManager.activeCaptureDevice.broadcasting
            PropertyChanges { target: root; notconnected: false; standby: true }
        },
        State {
            name: "broadcasting"
            when: !!gCameraManager && gCameraManager.connectionStatus === CameraManager.Connected && root.__hasCamera
                  && gCameraManager.activeCaptureDevice.broadcasting && !gCameraManager.activeCaptureDevice.capturing
            PropertyChanges { target: root; notconnected: false; broadcasting: true }
        },
        State {
            name: "capturing"
            when: !!gCameraManager && gCameraManager.connectionStatus === CameraManager.Connected && root.__hasCamera
                  && gCameraManager.activeCaptureDevice.broadcasting && gCameraManager.activeCaptureDevice.capturing
            PropertyChanges { target: root; notconnected: false; capturing: true }
        }
    ]

    // The newly set flag is a step of its own, after the flags of the state left are undone.
    transitions: [
        Transition {
            to: "connecting"
            SequentialAnimation { PropertyAction { target: root; property: "connecting" } }
        },
        Transition {
            to: "standby"
            SequentialAnimation { PropertyAction { target: root; property: "standby" } }
        },
        Transition {
            to: "broadcasting"
            SequentialAnimation { PropertyAction { target: root; property: "broadcasting" } }
        },
        Transition {
            to: "capturing"
            SequentialAnimation { PropertyAction { target: root; property: "capturing" } }
        }
    ]
}
