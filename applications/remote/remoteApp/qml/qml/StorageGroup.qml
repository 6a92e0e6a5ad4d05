import QtQuick 2.4
import QtQuick.Controls 1.4
import CaptureDevice 1.0
import CameraManager 1.0
import "qrc:/"
import "qrc:/SorvantaStyles"

// The STORAGE group of the side panel: the camera's media module as a gauge with minutes or
// gigabytes left, its state in the header, the low-storage and storage-full notice, and formatting
// behind a confirmation (from the menu, or the Format button while the medium is unformatted). The
// header takes the storage's colour and the group opens itself when storage needs attention. The
// main window provides currentCameraFeatures.
SorvantaGroupHeader {
    id: storageGroup

    property bool connectionEstablished: false
    // How long the formatting or repairing face outlasts the camera's report of it.
    property int busyHoldInterval: 2500
    readonly property var _device: gCameraManager ? gCameraManager.activeCaptureDevice : null
    readonly property bool mediaPresent: !!_device && _device.mediaPresent
    readonly property bool mediaOk: mediaPresent && _device.mediaStatus === CaptureDevice.MediaOk
    readonly property bool mediaUnformatted: mediaPresent && _device.mediaStatus === CaptureDevice.MediaUnknown
    readonly property bool mediaFull: storageBar.availableCapacity === 0
    readonly property bool storageLevelLow: !storageBar.formatting && !storageBar.repairing && !storageBar.initialising
                                            && storageBar.storageDataReceived
                                            && storageBar.overrideValueState === storageBar.valueStateInvalid
                                            && storageBar.valueState === storageBar.valueStateCritical
                                            && mediaPresent && mediaOk
    readonly property bool storageLevelLowCapturing: storageLevelLow && !!_device && _device.capturing
    // Of one byte count, whole decimal gigabytes, cut toward zero.
    readonly property real _bytesPerGigabyte: 1000000000

    // Closes when disabled, opens when the storage turns critical or the medium is pulled.
    function checkGroupOpenStatus() {
        if (!enabled)
            isOpen = false
        else if (mode === attentionMode)
            isOpen = true
    }

    label: qsTr("STORAGE")
    enabled: !!(connectionEstablished && _device && currentCameraFeatures && currentCameraFeatures.mediaModule)
    onEnabledChanged: checkGroupOpenStatus()
    onModeChanged: checkGroupOpenStatus()

    Item {
        width: parent.width
        height: storageBar.height

        SorvantaStorageBar {
            id: storageBar
            objectName: "storageBar"

            property bool storageDataReceived: false
            property bool mediaPresentReceived: false

            anchors.horizontalCenter: parent.horizontalCenter
            showError: false
            formatting: !!storageGroup._device && (storageGroup._device.mediaStatus === CaptureDevice.MediaFormatting
                                                   || stallTimer.mode === CaptureDevice.MediaFormatting)
            repairing: !!storageGroup._device && (storageGroup._device.mediaStatus === CaptureDevice.MediaRepairing
                                                  || stallTimer.mode === CaptureDevice.MediaRepairing)

            states: [
                State {
                    name: "noMedia"
                    when: !!storageGroup._device && !storageGroup._device.mediaPresent
                    PropertyChanges {
                        target: storageBar
                        showError: true
                        errorText: ""
                        errorTitle: qsTr("NO MEDIA")
                    }
                },
                // A confirmed format shows at once, before the camera reports it.
                State {
                    name: "mediaUnformatted"
                    when: storageGroup.mediaUnformatted && !storageBar.formatting
                    PropertyChanges {
                        target: storageBar
                        showError: true
                        errorText: ""
                        errorTitle: qsTr("UNFORMATTED")
                    }
                }
            ]
        }

        SorvantaIconButton {
            id: menuButton
            objectName: "storageMenuButton"
            source: "qrc:/images/icon-list-menu.png"
            anchors.right: parent.right
            anchors.top: parent.top
            onClicked: storageContextMenu.popup()
        }

        // Holds the formatting or repairing face for a while after the camera's own report, and
        // shows a confirmed format at once.
        Timer {
            id: stallTimer

            property int mode: CaptureDevice.MediaOk

            interval: storageGroup.busyHoldInterval
            running: false
            repeat: false
            onTriggered: mode = CaptureDevice.MediaOk
        }

        Connections {
            target: gCameraManager
            function onActiveCaptureDeviceChanged() {
                storageBar.storageDataReceived = false
                storageBar.mediaPresentReceived = false
            }
        }

        // One storage report brings, in order: the status (on a change), presence, capacity,
        // progress (on a change) and time, so the flags are current for the capacity handlers.
        Connections {
            target: storageGroup._device
            ignoreUnknownSignals: true
            function onMediaStatusChanged() {
                var status = storageGroup._device.mediaStatus
                if (status === CaptureDevice.MediaRepairing)
                    stallTimer.mode = CaptureDevice.MediaRepairing
                else if (status === CaptureDevice.MediaFormatting)
                    stallTimer.mode = CaptureDevice.MediaFormatting
                else if (stallTimer.mode === CaptureDevice.MediaRepairing || stallTimer.mode === CaptureDevice.MediaFormatting)
                    stallTimer.restart()
            }
            function onMediaCapacityChanged(mediaFreeCapacity, mediaTotalCapacity) {
                if (!storageGroup.mediaOk || !storageGroup._device)
                    return
                storageBar.setCapacity(mediaFreeCapacity / storageGroup._bytesPerGigabyte,
                                       mediaTotalCapacity / storageGroup._bytesPerGigabyte)
                storageBar.storageDataReceived = true
            }
            function onMediaTimeCapacityChanged(mediaFreeTime, mediaTotalTime) {
                if (!storageGroup.mediaOk)
                    return
                storageBar.fullTime = mediaTotalTime / 60
                storageBar.availableTime = mediaFreeTime / 60
            }
            function onMediaPresentChanged() {
                if (storageGroup._device)
                    storageBar.mediaPresentReceived = true
            }
        }

        Menu {
            id: storageContextMenu
            objectName: "storageContextMenu"

            MenuItem {
                objectName: "storageFormatItem"
                text: qsTr("Format")
                enabled: storageGroup.mediaPresent && !!storageGroup._device && !storageGroup._device.capturing
                         && !storageBar.initialising
                onTriggered: formatDialog.open()
            }
        }

        SorvantaMessageDialog {
            id: formatDialog
            objectName: "storageFormatDialog"
            text: qsTr("Are you sure you want to format the Ixa Media Module?")
            informativeText: qsTr("All the captures will be erased.")
            icon: warningIcon
            buttons: [{ label: qsTr("Cancel"), type: rejectButton, default: true, defaultReject: true },
                      { label: qsTr("Format"), type: acceptButton }]

            // The only place a format is asked for.
            onAccept: {
                console.log("Starting formatting")
                stallTimer.mode = CaptureDevice.MediaFormatting
                gCameraManager.formatMedia()
            }

            // A dialog left open for a camera that went asks nothing of the next one.
            Connections {
                target: gCameraManager
                function onActiveCaptureDeviceChanged() {
                    if (!gCameraManager.activeCaptureDevice && formatDialog.visible)
                        formatDialog.close()
                }
            }
        }

        StateGroup {
            id: statusTextState
            states: [
                State {
                    name: "notConnected"
                    when: !storageGroup.connectionEstablished
                    PropertyChanges {
                        target: storageGroup
                        statusText: qsTr("NOT CONNECTED")
                    }
                },
                State {
                    name: "notSupported"
                    when: !!currentCameraFeatures && !currentCameraFeatures.mediaModule
                    PropertyChanges {
                        target: storageGroup
                        statusText: qsTr("Not Supported")
                    }
                },
                State {
                    name: "notPresent"
                    when: !!storageGroup._device && !storageGroup._device.mediaPresent
                    PropertyChanges {
                        target: storageGroup
                        statusText: qsTr("Not Present")
                    }
                },
                State {
                    name: "mediaUnformatted"
                    when: storageGroup.mediaUnformatted && !storageBar.formatting
                    PropertyChanges {
                        target: storageGroup
                        statusText: qsTr("Unformatted")
                    }
                },
                State {
                    name: "initialising"
                    when: storageBar.initialising
                    PropertyChanges {
                        target: storageGroup
                        statusText: qsTr("Initializing")
                    }
                },
                State {
                    name: "formatting"
                    when: storageBar.formatting
                    PropertyChanges {
                        target: storageGroup
                        statusText: qsTr("Formatting")
                    }
                },
                State {
                    name: "repairing"
                    when: storageBar.repairing
                    PropertyChanges {
                        target: storageGroup
                        statusText: qsTr("Repairing")
                    }
                },
                State {
                    name: "showTime"
                    when: storageGroup.enabled && storageBar.timeMode
                    PropertyChanges {
                        target: storageGroup
                        statusText: qsTr("%1 MINS").arg(storageBar.valueText)
                    }
                },
                State {
                    name: "showCapacity"
                    when: storageGroup.enabled && !storageBar.timeMode
                    PropertyChanges {
                        target: storageGroup
                        statusText: qsTr("%1 GB").arg(storageBar.valueText)
                    }
                }
            ]
        }

        StateGroup {
            id: modeStates
            states: [
                // Keeps the header's normal mode.
                State {
                    name: "notConnected"
                    when: !storageGroup.connectionEstablished
                },
                State {
                    name: "Critical"
                    when: storageGroup.storageLevelLow
                          || (storageBar.mediaPresentReceived && !!storageGroup._device && !storageGroup._device.mediaPresent)
                    PropertyChanges {
                        target: storageGroup
                        mode: storageGroup.attentionMode
                    }
                },
                State {
                    name: "Warning"
                    when: storageBar.valueState === storageBar.valueStateWarning
                    PropertyChanges {
                        target: storageGroup
                        mode: storageGroup.warningMode
                    }
                },
                State {
                    name: "Ok"
                    when: storageBar.valueState === storageBar.valueStateOk
                    PropertyChanges {
                        target: storageGroup
                        mode: storageGroup.activeMode
                    }
                }
            ]
        }
    }

    Item {
        id: noticeArea

        property int _topSpacing: 8

        width: parent.width
        height: (warningText.visible || formatButton.visible ? _topSpacing : 0) + (warningText.visible ? warningText.height : 0)
                + (formatButton.visible ? formatButton.height : 0)

        Behavior on height {
            NumberAnimation {
                duration: 200
                easing.type: Easing.InOutSine
            }
        }

        Text {
            id: warningText
            objectName: "storageWarningText"

            property string storageWarningText: storageGroup.mediaFull
                                                ? qsTr("Storage space is full.")
                                                : (storageGroup.storageLevelLowCapturing
                                                   ? qsTr("Low storage level. Please prepare to stop capturing and switch the media module.")
                                                   : qsTr("Low storage level."))

            anchors.horizontalCenter: parent.horizontalCenter
            anchors.top: parent.top
            anchors.topMargin: noticeArea._topSpacing
            width: parent.width * 0.8
            font.pixelSize: 12
            font.family: SorvantaFonts.regularText.name
            horizontalAlignment: Text.AlignHCenter
            color: Style.color.foreground
            wrapMode: Text.WordWrap
            // Follows the state of the storage while shown; a text given by the state would stay
            // as it was entered once the transition has run.
            text: storageWarningText
            opacity: 0
            visible: false

            states: State {
                name: "storageLow"
                when: storageGroup.storageLevelLow
                PropertyChanges {
                    target: warningText
                    visible: true
                    opacity: 1
                }
            }
            // Shown, then faded in; on the way back faded out, then hidden.
            transitions: Transition {
                from: ""
                to: "storageLow"
                reversible: true
                SequentialAnimation {
                    PropertyAction {
                        property: "visible"
                    }
                    NumberAnimation {
                        property: "opacity"
                        duration: 200
                        easing.type: Easing.InOutQuad
                    }
                }
            }
        }

        SorvantaButton {
            id: formatButton
            objectName: "storageFormatButton"
            text: qsTr("Format")
            visible: storageGroup.mediaUnformatted
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.top: parent.top
            anchors.topMargin: noticeArea._topSpacing
            onClicked: formatDialog.open()
        }
    }
}
