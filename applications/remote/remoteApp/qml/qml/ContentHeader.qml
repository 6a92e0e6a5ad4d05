import QtQuick 2.4
import XVT 1.0
import CameraManager 1.0
import "qrc:/"
import "qrc:/SorvantaStyles"

// The strip above the preview: what is monitored and how while a picture arrives, or why none
// does, from gFrameSourceControl and gCameraManager.
SorvantaContentHeader {
    id: root

    // The camera's connection state machine, and the application update notice, while which an
    // unsupported signal needs no word of its own.
    required property QtObject cameraStateMachine
    required property var updateAvailableNotification

    readonly property string __warningIcon: "qrc:/images/icon-notification-warning-16.png"
    readonly property var __activeDevice: !!gFrameSourceControl ? gFrameSourceControl.activeFrameDevice : null
    readonly property var __captureDevice: gCameraManager ? gCameraManager.activeCaptureDevice : null
    readonly property int __deviceCount: !!gFrameSourceControl ? gFrameSourceControl.frameDevices.length : 0
    readonly property bool __streaming: !!gFrameSourceControl
                                        && gFrameSourceControl.signalStatus === FrameSource.Streaming
    property bool __noSignal: !!gFrameSourceControl && gFrameSourceControl.signalStatus === FrameSource.NoSignal
    property bool _unsupportedSignal: !!gFrameSourceControl
                                      && gFrameSourceControl.signalStatus === FrameSource.UnsupportedSignal
    property bool __noSignalbutAvailableSources: !__activeDevice && __deviceCount > 1 && __noSignal
    readonly property bool __broadcastingOrCapturing: root.cameraStateMachine.broadcasting || root.cameraStateMachine.capturing
    readonly property bool __otherCameraMonitored: __streaming
                                                   && gFrameSourceControl.streamType !== FrameSource.PlaybackStream
                                                   && gFrameSourceControl.deviceSerial !== "" && !!__captureDevice
                                                   && __captureDevice.cameraSerial !== gFrameSourceControl.deviceSerial

    // The serials come from the camera and the stream; the message is rich text.
    function __escaped(text) {
        return String(text).replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;")
    }

    // Without the live-source control a label still bound to these shows nothing.
    function formatDeviceText() {
        if (!gFrameSourceControl)
            return ""
        if (gFrameSourceControl.deviceSerial !== "")
            return qsTr("Quelm Ixa %1").arg(gFrameSourceControl.deviceSerial)
        if (__streaming && gFrameSourceControl.streamType === FrameSource.LiveStream)
            return ""
        return qsTr("External Storage")
    }

    function formatPlaybackStateText() {
        if (!gFrameSourceControl)
            return ""
        if (__streaming && gFrameSourceControl.stillImageRequested)
            return gFrameSourceControl.activeDeviceIsWifi ? qsTr("WIFI ON HOLD") : qsTr("SDI ON HOLD")
        if (__streaming && gFrameSourceControl.streamType === FrameSource.LiveStream)
            return gFrameSourceControl.activeDeviceIsWifi ? qsTr("WIFI LIVE") : qsTr("SDI LIVE")
        return qsTr("PLAYBACK")
    }

    function __warn(title, message, duration) {
        showLabel("", title, __warningIcon)
        showMessage(message, duration)
    }

    function __showLive(icon) {
        var device = Qt.binding(function() { return root.formatDeviceText() })
        var state = Qt.binding(function() { return root.formatPlaybackStateText() })
        if (icon === undefined)
            showLabel(device, state)
        else
            showLabel(device, state, icon)
    }

    Timer {
        id: startupDelayTimer
        interval: 3000
        running: true
    }

    // The first state whose condition holds wins; entering one shows its label and message once.
    StateGroup {
        id: labelState
        objectName: "labelState"

        states: [
            State {
                name: "startupHold"
                when: !root.__activeDevice && startupDelayTimer.running
            },
            State {
                name: "noSdiDriver"
                when: !gFrameSourceControl
                StateChangeScript {
                    script: root.__warn(qsTr("NO SDI ADAPTER"),
                                        qsTr("You need to install an SDI Adapter to preview over SDI"))
                }
            },
            State {
                name: "unsupportedSignalDuringUpdateNotification"
                when: root._unsupportedSignal && root.updateAvailableNotification.visible
                StateChangeScript { script: root.__warn(qsTr("UNSUPPORTED SIGNAL"), "") }
            },
            State {
                name: "unsupportedSignal"
                when: root._unsupportedSignal && !root.updateAvailableNotification.visible
                StateChangeScript {
                    script: root.__warn(qsTr("UNSUPPORTED SIGNAL"),
                                        qsTr("Monitoring signal not supported. Its format is newer than this Ixa Remote. Please update Ixa Remote from Ixa website."))
                }
            },
            State {
                name: "noSdiAdapter"
                when: !root.__activeDevice && root.__deviceCount === 0
                StateChangeScript {
                    script: root.__warn(qsTr("NO MONITORING SIGNAL"),
                                        qsTr("To monitor, please connect to the camera via WiFi or check that your SDI adapter is properly attached."))
                }
            },
            State {
                name: "noSignalbutAvailableSources"
                when: root.__noSignalbutAvailableSources
                StateChangeScript {
                    script: root.__warn(qsTr("NO MONITORING SIGNAL"),
                                        qsTr("To monitor, please select the source channel from the toolbar."))
                }
            },
            State {
                name: "noSignalFromSdi"
                when: root.__noSignal && !!root.__activeDevice && root.__activeDevice.type === FrameSource.BlackMagic
                StateChangeScript {
                    script: root.__warn(qsTr("NO MONITORING SIGNAL"),
                                        qsTr("To monitor over SDI, please check that your camera is broadcasting and connected to a SDI adapter."))
                }
            },
            // The camera's Wi-Fi preview, chosen or only listed (it is listed on connection and
            // chosen by the operator), has nothing to show until the camera broadcasts.
            State {
                name: "noSignalFromWifi"
                when: root.__noSignal && root.cameraStateMachine.standby
                      && (!!root.__activeDevice ? root.__activeDevice.type === FrameSource.Wifi
                                                : gFrameSourceControl.wifiSourceAvailable)
                StateChangeScript {
                    script: root.__warn(qsTr("NO MONITORING SIGNAL"),
                                        qsTr("No WiFi signal. Please set camera to broadcasting."))
                }
            },
            State {
                name: "noSignalSdiAvailable"
                when: root.__noSignal && !root.__activeDevice && gFrameSourceControl.sdiSourceAvailable
                      && (!root.__captureDevice || root.cameraStateMachine.standby)
                StateChangeScript {
                    script: root.__warn(qsTr("NO MONITORING SIGNAL"),
                                        qsTr("To monitor over SDI, please select SDI source from the toolbar."))
                }
            },
            State {
                name: "noSignalBroadcastingWifiAvailable"
                when: root.__noSignal && !root.__activeDevice && gFrameSourceControl.wifiSourceAvailable
                      && root.__broadcastingOrCapturing
                StateChangeScript {
                    script: root.__warn(qsTr("NO MONITORING SIGNAL"),
                                        qsTr("To monitor over WIFI, please select WIFI source from the toolbar."))
                }
            },
            State {
                name: "noSignalConnected"
                when: root.__noSignal && !!root.__captureDevice && root.__broadcastingOrCapturing
                StateChangeScript {
                    script: root.__warn(qsTr("NO MONITORING SIGNAL"),
                                        qsTr("To monitor, please check that your camera is broadcasting."))
                }
            },
            State {
                name: "sdiSignalFromWrongCamera"
                when: root.__otherCameraMonitored
                StateChangeScript {
                    script: {
                        root.__showLive(root.__warningIcon)
                        root.showMessage(qsTr("Controlled camera (%1) and monitored camera (%2) do not match.")
                                         .arg(root.__escaped(root.__captureDevice.cameraSerial))
                                         .arg(root.__escaped(gFrameSourceControl.deviceSerial)), 10000)
                    }
                }
            },
            State {
                name: "switchingSource"
                when: !!root.__activeDevice && gFrameSourceControl.signalStatus === FrameSource.Buffering
                StateChangeScript {
                    script: {
                        root.showLabel("", qsTr("SWITCHING MONITORING SOURCE..."))
                        root.showMessage("")
                    }
                }
            },
            State {
                name: "streaming"
                when: root.__streaming
                StateChangeScript {
                    script: {
                        root.__showLive()
                        root.showMessage("")
                    }
                }
            }
        ]
    }

    // The accent line: active only for the live picture of the controlled camera.
    StateGroup {
        id: modeState

        states: [
            State {
                name: "live"
                when: root.__streaming && gFrameSourceControl.streamType === FrameSource.LiveStream
                      && !!gCameraManager && gCameraManager.connectionStatus === CameraManager.Connected
                      && !!root.__captureDevice
                      && root.__captureDevice.cameraSerial === gFrameSourceControl.deviceSerial
                      && !gFrameSourceControl.stillImageRequested
                PropertyChanges { target: root; mode: root.modeActive }
            },
            State {
                name: "playback"
                when: root.__streaming && gFrameSourceControl.streamType === FrameSource.PlaybackStream
                      && !gFrameSourceControl.stillImageRequested
                PropertyChanges { target: root; mode: root.modeRemote }
            },
            State {
                name: "still"
                when: root.__streaming && gFrameSourceControl.stillImageRequested
                PropertyChanges { target: root; mode: root.modeNone }
            }
        ]
    }
}
