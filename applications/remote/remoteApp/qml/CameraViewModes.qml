import QtQuick 2.4
import XVT 1.0

// The camera view's six view modes as named states, and the animated transitions between them.
// None has a condition: only the camera view's operations change the mode, by writing a state name,
// and the order of the transitions decides which one serves a change. The items that the modes show,
// hide and move are the camera view's, handed in by it.
Item {
    id: viewModeState

    // The names of the states and the flags derived from them.
    required property QtObject viewMode
    required property Item cameraViewContainer
    required property Item multiCameraView
    required property Item singleCameraView
    required property Item sorvantaPlayer
    required property Item hmdNotification
    required property Item viewControls
    property var multiCameraViewManager
    // Milliseconds of every animated transition.
    property int animationDuration: 400

    // The enlarged sensor's picture item.
    readonly property Item selectedView: multiCameraView.selectedCameraView ? multiCameraView.selectedCameraView.view
                                                                             : null
    property var _transitions: []
    property bool transitionRunning: {
        for (var i = 0; i < _transitions.length; ++i) {
            if (_transitions[i].running)
                return true
        }
        return false
    }

    // A step to the neighbouring sensor has put the old one back in its cell: the new one may
    // be shown now.
    signal nextCameraDue()

    state: viewMode.multiCameraFisheyeModeState

    Component.onCompleted: {
        var all = []
        for (var i = 0; i < transitions.length; ++i)
            all.push(transitions[i])
        _transitions = all
    }

    Timer {
        id: cameraChangeTimer
        interval: 0
        repeat: false
        running: false
        onTriggered: viewModeState.nextCameraDue()
    }

    states: [
        State {
            name: viewMode.multiCameraStitchPreviewModeState
            PropertyChanges {
                target: multiCameraView
                visible: true
                opacity: 1
                singleView: false
                stitchPreviewEnabled: 1
            }
            PropertyChanges { target: viewModeState.selectedView; opacity: 0 }
            PropertyChanges {
                target: viewModeState.multiCameraViewManager
                enabled: true
                activeCameras: MultiCameraViewManager.AllCameras
            }
            PropertyChanges { target: sorvantaPlayer; visible: false; opacity: 0 }
            PropertyChanges { target: viewControls; y: viewControls.multiCameraY }
        },
        State {
            name: viewMode.multiCameraFisheyeModeState
            PropertyChanges {
                target: multiCameraView
                visible: true
                opacity: 1
                singleView: false
                stitchPreviewEnabled: 0
            }
            PropertyChanges {
                target: viewModeState.multiCameraViewManager
                enabled: true
                activeCameras: MultiCameraViewManager.AllCameras
            }
            PropertyChanges { target: sorvantaPlayer; visible: false; opacity: 0 }
            PropertyChanges { target: viewControls; y: viewControls.multiCameraY }
        },
        State {
            name: viewMode.singleCameraFisheyeModeState
            PropertyChanges {
                target: multiCameraView
                visible: false
                opacity: 0
                singleView: true
                stitchPreviewEnabled: 0
            }
            ParentChange {
                target: viewModeState.selectedView
                parent: singleCameraView
                x: 0
                y: 0
                width: singleCameraView.width
                height: singleCameraView.height
            }
            PropertyChanges { target: viewModeState.selectedView; opacity: 1 }
            PropertyChanges { target: singleCameraView; visible: true }
            PropertyChanges {
                target: viewModeState.multiCameraViewManager
                enabled: true
                activeCameras: viewModeState.selectedView.camera
            }
            PropertyChanges { target: sorvantaPlayer; visible: false; opacity: 0 }
            PropertyChanges { target: viewControls; y: viewControls.bottomY }
        },
        State {
            name: viewMode.nextCameraState
            PropertyChanges {
                target: multiCameraView
                visible: false
                opacity: 0
                singleViewInstant: true
                stitchPreviewEnabled: 0
            }
            PropertyChanges { target: singleCameraView; visible: true }
            PropertyChanges { target: viewModeState.multiCameraViewManager; enabled: true }
            PropertyChanges { target: sorvantaPlayer; visible: false }
            PropertyChanges { target: viewControls; y: viewControls.bottomY }
        },
        State {
            name: viewMode.sorvantaModeState
            PropertyChanges {
                target: multiCameraView
                visible: false
                opacity: 0
                singleView: true
                stitchPreviewEnabled: 0
            }
            ParentChange {
                target: viewModeState.selectedView
                parent: singleCameraView
                x: 0
                y: 0
                width: singleCameraView.width
                height: singleCameraView.height
            }
            PropertyChanges { target: viewModeState.selectedView; opacity: 0 }
            PropertyChanges { target: singleCameraView; visible: false }
            PropertyChanges {
                target: viewModeState.multiCameraViewManager
                enabled: false
                activeCameras: viewModeState.selectedView.camera
            }
            PropertyChanges { target: sorvantaPlayer; visible: true }
            PropertyChanges { target: viewControls; y: viewControls.bottomY }
        },
        State {
            name: viewMode.hmdModeState
            PropertyChanges {
                target: multiCameraView
                visible: false
                opacity: 0
                stitchPreviewEnabled: 0
            }
            PropertyChanges { target: singleCameraView; visible: false }
            PropertyChanges { target: viewModeState.multiCameraViewManager; enabled: false }
            PropertyChanges { target: sorvantaPlayer; visible: true }
            PropertyChanges {
                target: hmdNotification
                visible: !hmdNotification.viewerMirrors
                opacity: 1
            }
            PropertyChanges { target: viewControls; y: viewControls.bottomY }
        }
    ]

    transitions: [
        Transition {
            from: viewMode.multiCameraFisheyeModeState
            to: viewMode.singleCameraFisheyeModeState
            SequentialAnimation {
                PropertyAction { target: singleCameraView; property: "visible" }
                PropertyAction { target: multiCameraView; property: "singleView" }
                PropertyAction { target: viewModeState.multiCameraViewManager; property: "activeCameras" }
                ParallelAnimation {
                    NumberAnimation {
                        target: viewControls
                        property: "y"
                        duration: viewModeState.animationDuration
                        easing.type: Easing.InOutSine
                    }
                    NumberAnimation {
                        target: multiCameraView
                        property: "opacity"
                        duration: viewModeState.animationDuration
                        easing.type: Easing.InOutSine
                    }
                    ParentAnimation {
                        target: viewModeState.selectedView
                        via: cameraViewContainer
                        NumberAnimation {
                            properties: "x,y,width,height"
                            duration: viewModeState.animationDuration
                            easing.type: Easing.InOutSine
                        }
                    }
                }
                PropertyAction { target: multiCameraView; property: "visible" }
            }
        },
        Transition {
            from: viewMode.singleCameraFisheyeModeState
            to: viewMode.multiCameraFisheyeModeState
            SequentialAnimation {
                PropertyAction { target: multiCameraView; property: "visible" }
                PropertyAction { target: viewModeState.multiCameraViewManager; property: "activeCameras" }
                ParallelAnimation {
                    NumberAnimation {
                        target: multiCameraView
                        property: "opacity"
                        duration: viewModeState.animationDuration
                        easing.type: Easing.InOutSine
                    }
                    NumberAnimation {
                        target: viewControls
                        property: "y"
                        duration: viewModeState.animationDuration
                        easing.type: Easing.InOutSine
                    }
                    ParentAnimation {
                        target: viewModeState.selectedView
                        via: cameraViewContainer
                        NumberAnimation {
                            properties: "x,y,width,height"
                            duration: viewModeState.animationDuration
                            easing.type: Easing.InOutSine
                        }
                    }
                }
                PropertyAction { target: singleCameraView; property: "visible" }
            }
        },
        Transition {
            from: viewMode.singleCameraFisheyeModeState
            to: viewMode.nextCameraState
            ScriptAction { script: cameraChangeTimer.restart() }
        },
        Transition {
            from: viewMode.singleCameraFisheyeModeState
            to: viewMode.sorvantaModeState
            SequentialAnimation {
                PropertyAction { target: viewModeState.multiCameraViewManager; property: "enabled" }
                PropertyAction {
                    target: sorvantaPlayer.sorvantaView
                    property: "yaw"
                    value: sorvantaPlayer.targetYaw
                }
                PropertyAction {
                    target: sorvantaPlayer.sorvantaView
                    property: "pitch"
                    value: sorvantaPlayer.targetPitch
                }
                PropertyAction { target: sorvantaPlayer; property: "visible" }
                NumberAnimation {
                    targets: [sorvantaPlayer, viewModeState.selectedView]
                    property: "opacity"
                    duration: viewModeState.animationDuration
                    easing.type: Easing.InOutSine
                }
                PropertyAction { target: singleCameraView; property: "visible" }
            }
        },
        Transition {
            from: viewMode.sorvantaModeState
            to: viewMode.singleCameraFisheyeModeState
            SequentialAnimation {
                PropertyAction { target: viewModeState.multiCameraViewManager; property: "activeCameras" }
                PropertyAction { target: viewModeState.multiCameraViewManager; property: "enabled" }
                NumberAnimation {
                    targets: [sorvantaPlayer, viewModeState.selectedView]
                    property: "opacity"
                    duration: viewModeState.animationDuration
                    easing.type: Easing.InOutSine
                }
                PropertyAction { target: sorvantaPlayer; property: "visible" }
            }
        },
        Transition {
            from: viewMode.sorvantaModeState
            to: viewMode.multiCameraFisheyeModeState
            SequentialAnimation {
                ParentAnimation { target: viewModeState.selectedView }
                PropertyAction { target: viewModeState.multiCameraViewManager; property: "activeCameras" }
                PropertyAction { target: viewModeState.multiCameraViewManager; property: "enabled" }
                PropertyAction { target: multiCameraView; property: "visible" }
                NumberAnimation {
                    targets: [sorvantaPlayer, multiCameraView]
                    property: "opacity"
                    duration: viewModeState.animationDuration
                    easing.type: Easing.InOutSine
                }
                PropertyAction { target: sorvantaPlayer; property: "visible" }
            }
        },
        Transition {
            from: "*"
            to: viewMode.hmdModeState
            reversible: true
            SequentialAnimation {
                PropertyAction { target: hmdNotification; property: "visible" }
                PropertyAction { target: sorvantaPlayer.sorvantaView; property: "pitch"; value: 0 }
                PropertyAction { target: viewModeState.multiCameraViewManager; property: "enabled" }
                PropertyAction { target: sorvantaPlayer; property: "visible" }
            }
        },
        Transition {
            from: viewMode.multiCameraStitchPreviewModeState
            to: viewMode.sorvantaModeState
            SequentialAnimation {
                PropertyAction {
                    target: sorvantaPlayer.sorvantaView
                    property: "yaw"
                    value: sorvantaPlayer.targetYaw
                }
                PropertyAction {
                    target: sorvantaPlayer.sorvantaView
                    property: "pitch"
                    value: sorvantaPlayer.targetPitch
                }
                PropertyAction { target: sorvantaPlayer; property: "visible" }
                NumberAnimation {
                    targets: [sorvantaPlayer, multiCameraView]
                    property: "opacity"
                    duration: viewModeState.animationDuration
                    easing.type: Easing.InOutSine
                }
                PropertyAction { target: multiCameraView; properties: "stitchPreviewEnabled,visible" }
            }
        },
        Transition {
            from: viewMode.sorvantaModeState
            to: viewMode.multiCameraStitchPreviewModeState
            SequentialAnimation {
                PropertyAction { target: multiCameraView; property: "stitchPreviewEnabled" }
                NumberAnimation {
                    targets: [sorvantaPlayer, multiCameraView]
                    property: "opacity"
                    duration: viewModeState.animationDuration
                    easing.type: Easing.InOutSine
                }
                PropertyAction { target: sorvantaPlayer; property: "visible" }
            }
        },
        Transition {
            from: viewMode.multiCameraStitchPreviewModeState
            to: viewMode.singleCameraFisheyeModeState
            SequentialAnimation {
                PropertyAction { target: singleCameraView; property: "visible" }
                ParentAnimation { target: viewModeState.selectedView }
                NumberAnimation {
                    targets: [viewModeState.selectedView, multiCameraView]
                    property: "opacity"
                    duration: viewModeState.animationDuration
                    easing.type: Easing.InOutSine
                }
                PropertyAction { target: multiCameraView; properties: "stitchPreviewEnabled,visible" }
            }
        },
        // The way back of the one before, its steps in reverse order: run reversed by the
        // engine, a number animation would end at the value it started from.
        Transition {
            from: viewMode.singleCameraFisheyeModeState
            to: viewMode.multiCameraStitchPreviewModeState
            SequentialAnimation {
                PropertyAction { target: multiCameraView; properties: "stitchPreviewEnabled,visible" }
                NumberAnimation {
                    targets: [viewModeState.selectedView, multiCameraView]
                    property: "opacity"
                    duration: viewModeState.animationDuration
                    easing.type: Easing.InOutSine
                }
                ParentAnimation { target: viewModeState.selectedView }
                PropertyAction { target: singleCameraView; property: "visible" }
            }
        },
        Transition {
            from: viewMode.multiCameraFisheyeModeState
            to: viewMode.multiCameraStitchPreviewModeState
            SequentialAnimation {
                NumberAnimation {
                    target: multiCameraView
                    property: "stitchPreviewEnabled"
                    duration: viewModeState.animationDuration
                    easing.type: Easing.InOutSine
                }
                PropertyAction { target: viewModeState.selectedView; property: "opacity" }
            }
        },
        // The way back of the one before, as above.
        Transition {
            from: viewMode.multiCameraStitchPreviewModeState
            to: viewMode.multiCameraFisheyeModeState
            SequentialAnimation {
                PropertyAction { target: viewModeState.selectedView; property: "opacity" }
                NumberAnimation {
                    target: multiCameraView
                    property: "stitchPreviewEnabled"
                    duration: viewModeState.animationDuration
                    easing.type: Easing.InOutSine
                }
            }
        }
    ]
}
