import QtQuick 2.5
import CameraManager 1.0
import CaptureDevice 1.0
import "qrc:/"
import "qrc:/SorvantaStyles"

// The problem report about the connected camera: a confirmation, the camera's system log made and
// fetched, the operator's comment and e-mail address, the upload with its progress and the outcome.
// The camera manager and its report uploader do the work. The windows exist only while the loader
// is active, so every report starts from their initial values.
Loader {
    id: root

    property CaptureDevice targetDevice: gCameraManager ? gCameraManager.activeCaptureDevice : null
    readonly property string __displayName: targetDevice ? targetDevice.displayName : ""
    property string sharedTitle: qsTr("Report a problem with the device")
    // The least time the sending dialog stays before the outcome is shown.
    property int minTimeForVisualisation: 2500
    // How long the busy window waits for the camera's log. The camera makes its log within seconds
    // and the download of a few megabytes over its Wi-Fi takes well under a minute; a wait beyond
    // two minutes means a camera that will not answer, and the window has no control of its own.
    property int creatingDeadline: 120000

    active: false
    sourceComponent: rootItem

    function open() {
        active = true
    }

    onStatusChanged: {
        if (status === Loader.Ready)
            item.open()
    }

    onTargetDeviceChanged: {
        if (!targetDevice && status === Loader.Ready)
            item.showError()
    }

    Component {
        id: rootItem

        Item {
            id: dialogRoot

            function open() {
                createReportRoot.open()
            }

            // The camera is gone or will not make its log: only before the log is there.
            function showError() {
                if (createReportRoot.visible) {
                    createReportRoot.close()
                    cannotCreateReportDialog.open()
                } else if (creatingReport.visible) {
                    creatingReport.close()
                    cannotCreateReportDialog.open()
                }
            }

            function chooseNextStep() {
                if (sendReportRoot.uploadStatus === CameraManager.UploadComplete) {
                    sendReportRoot.close()
                    sendingReportSuccess.open()
                } else if (sendReportRoot.uploadStatus === CameraManager.UploadError) {
                    sendReportRoot.close()
                    sendingReportFailed.open()
                }
            }

            Connections {
                target: gCameraManager
                function onSystemReportReadyForUpload(reportId) {
                    busyTimer.stop()
                    creatingReport.loadingValue = 100
                    creatingReport.close()
                    getUserFeedbackRoot.open()
                }
                // A refusal of the camera, or a log that did not become a report.
                function onSystemReportReadyForDownload(status, filename) {
                    if (status !== 0 && creatingReport.visible)
                        dialogRoot.showError()
                }
                function onSystemReportUploadProgress(bytesSent, bytesTotal) {
                    if (bytesTotal == 0)
                        return
                    sendReportRoot.progress = Math.ceil(100 * bytesSent / bytesTotal)
                }
                function onSystemReportUploadStatusChanged(status) {
                    if (status === CameraManager.NoUpload)
                        return
                    sendReportRoot.uploadStatus = status
                }
            }

            SorvantaMessageDialog {
                id: createReportRoot
                objectName: "createReportRoot"
                manualClose: true
                title: root.sharedTitle
                text: qsTr("Create system report from \n%1?").arg(root.__displayName)
                informativeText: qsTr("This process will take a moment, please be patient and \ndo not disconnect the camera")
                buttons: [
                    { type: rejectButton, label: qsTr("Cancel"), defaultReject: true },
                    { type: acceptButton, label: qsTr("Get system report"), default: true, defaultAccept: true }
                ]
                onReject: {
                    close()
                    root.active = false
                }
                onAccept: {
                    gCameraManager.requestDeviceLogs()
                    close()
                    creatingReport.show()
                }
            }

            SorvantaApplicationWindow {
                id: creatingReport
                objectName: "creatingReport"
                property int loadingValue: 0
                property alias timer: busyTimer
                modality: Qt.ApplicationModal
                contentHeight: contents.height

                onVisibleChanged: {
                    if (visible) {
                        loadingValue = 0
                        busyTimer.restart()
                        creatingBound.restart()
                    } else {
                        busyTimer.stop()
                        creatingBound.stop()
                    }
                }

                Timer {
                    id: creatingBound
                    interval: root.creatingDeadline
                    onTriggered: dialogRoot.showError()
                }

                Item {
                    id: contents
                    width: parent.width
                    height: childrenRect.height

                    SorvantaDialogText {
                        id: topic
                        type: h2
                        width: parent.width
                        anchors.baseline: parent.top
                        anchors.baselineOffset: 20
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.WordWrap
                        text: qsTr("Creating system report from \n%1...").arg(root.__displayName)
                    }
                    Column {
                        anchors.top: topic.bottom
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.leftMargin: Style.margin.dialogMarginLeft
                        anchors.rightMargin: Style.margin.dialogMarginRight
                        spacing: 10

                        Item {
                            width: 1
                            height: 10
                        }
                        SorvantaProgressBar {
                            id: loadingBar
                            objectName: "loadingBar"
                            width: parent.width
                            minimumValue: 0
                            maximumValue: 100
                            value: creatingReport.loadingValue
                            Behavior on value {
                                NumberAnimation { duration: 100 }
                            }
                            Timer {
                                id: busyTimer
                                interval: 100
                                repeat: true
                                onTriggered: creatingReport.loadingValue = (creatingReport.loadingValue + 1) % 100
                            }
                        }
                        SorvantaDialogText {
                            type: bt1
                            width: parent.width
                            horizontalAlignment: Text.AlignHCenter
                            text: qsTr("This process will take a moment, please be patient")
                        }
                        Item {
                            width: 1
                            height: 10
                        }
                    }
                }
            }

            SorvantaMessageDialog {
                id: getUserFeedbackRoot
                objectName: "getUserFeedbackRoot"
                title: root.sharedTitle
                text: qsTr("Created system report from \n%1").arg(root.__displayName)
                buttons: [
                    { type: rejectButton, label: qsTr("Cancel"), defaultReject: true },
                    { type: acceptButton, label: qsTr("Send to Quelm"), default: true, defaultAccept: true }
                ]
                onReject: {
                    gCameraManager.cancelCurrentFirmwareReport()
                    root.active = false
                }
                onAccept: {
                    gCameraManager.sendCurrentFirmwareReport(descriptionText.text, reporterEmail.text)
                    sendReportRoot.open()
                }

                Column {
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.leftMargin: Style.margin.dialogMarginLeft
                    anchors.rightMargin: Style.margin.dialogMarginRight
                    spacing: 4

                    SorvantaDialogText {
                        id: comments
                        type: bt2
                        text: qsTr("Comments")
                    }
                    SorvantaDialogTextArea {
                        id: descriptionText
                        objectName: "descriptionText"
                        width: parent.width
                        height: 130
                    }
                    Item {
                        id: separator
                        width: 1
                        height: 20
                    }
                    SorvantaDialogText {
                        id: email
                        type: bt2
                        text: qsTr("Your E-mail")
                    }
                    SorvantaDialogTextField {
                        id: reporterEmail
                        objectName: "reporterEmail"
                        width: 240
                    }
                }
            }

            SorvantaMessageDialog {
                id: sendReportRoot
                objectName: "sendReportRoot"
                property int progress: 0
                property int uploadStatus: CameraManager.NoUpload
                property bool __minTimePassed: false
                readonly property int minTimeForVisualisation: root.minTimeForVisualisation
                title: root.sharedTitle
                text: qsTr("Sending to Quelm...")
                buttons: [{ type: acceptButton, label: qsTr("Cancel"), default: true, defaultAccept: true }]

                onVisibleChanged: {
                    if (visible) {
                        progress = 0
                        __minTimePassed = false
                        minStartTimer.restart()
                    }
                }
                onUploadStatusChanged: {
                    if (__minTimePassed)
                        dialogRoot.chooseNextStep()
                }
                onAccept: {
                    gCameraManager.cancelCurrentFirmwareReport()
                    root.active = false
                }

                Column {
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.leftMargin: Style.margin.dialogMarginLeft
                    anchors.rightMargin: Style.margin.dialogMarginRight

                    SorvantaProgressBar {
                        objectName: "progress"
                        width: parent.width
                        minimumValue: 0
                        maximumValue: 100
                        value: sendReportRoot.progress
                        visible: sendReportRoot.progress !== 0
                        Behavior on value {
                            NumberAnimation { duration: Math.max(0, sendReportRoot.minTimeForVisualisation - 500) }
                        }
                    }
                    Timer {
                        id: minStartTimer
                        interval: sendReportRoot.minTimeForVisualisation
                        onTriggered: {
                            sendReportRoot.__minTimePassed = true
                            dialogRoot.chooseNextStep()
                        }
                    }
                }
            }

            SorvantaMessageDialog {
                id: sendingReportSuccess
                objectName: "sendingReportSuccess"
                icon: successIcon
                text: qsTr("System report has been sent")
                buttons: [{ type: acceptButton, label: qsTr("OK"), default: true, defaultAccept: true }]
                onAccept: root.active = false
            }

            SorvantaMessageDialog {
                id: sendingReportFailed
                objectName: "sendingReportFailed"
                icon: criticalIcon
                text: qsTr("Sorry. Send to Quelm failed")
                informativeText: qsTr("The report will be sent automatically next time \n you re-start the application")
                buttons: [{ type: acceptButton, label: qsTr("OK"), default: true, defaultAccept: true }]
                onAccept: {
                    root.active = false
                    gCameraManager.cancelCurrentFirmwareReport()
                }
            }

            SorvantaMessageDialog {
                id: cannotCreateReportDialog
                objectName: "cannotCreateReportDialog"
                title: root.sharedTitle
                icon: criticalIcon
                text: qsTr("Could not create report")
                informativeText: qsTr("Please check your are still connected to the camera")
                buttons: [{ type: acceptButton, label: qsTr("Close"), default: true, defaultAccept: true }]
                onAccept: {
                    gCameraManager.cancelCurrentFirmwareReport()
                    root.active = false
                }
            }
        }
    }
}
