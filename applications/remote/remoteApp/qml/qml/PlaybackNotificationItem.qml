import QtQuick 2.4
import QtQuick.Controls 1.3
import XVT 1.0
import CameraManager 1.0
import "qrc:/"
import "qrc:/SorvantaStyles"

// The SDI card while recorded material plays back: always headed "PLAYBACK", with the camera that
// recorded the clip and, behind a fold-out, the clip's date and time and the picture's exposure
// and illuminant. The message's subtitle carries the stream timestamp; it shows only as the date
// and time lines, which stay empty when the subtitle is no date (a refresh without a timestamp).
NotificationItem {
    id: root

    property int openDuration: 300
    property bool detailsOpen: false
    property var timestamp: new Date()

    readonly property bool _hasSource: typeof gFrameSourceControl !== "undefined" && gFrameSourceControl !== null
    readonly property bool _timestampValid: root.timestamp instanceof Date && !isNaN(root.timestamp.getTime())

    function formatDeviceIdText() {
        if (_hasSource && gFrameSourceControl.deviceSerial !== "")
            return qsTr("Quelm Ixa %1").arg(gFrameSourceControl.deviceSerial)
        return qsTr("External Storage")
    }

    function show(messageItem) {
        headertext = qsTr("PLAYBACK")
        statustext = messageItem.subtitle
        timestamp = new Date(messageItem.subtitle)
        timeOut = messageItem.timeOut
        icon = messageItem.icon
        mode = messageItem.mode
        ellipsis = messageItem.ellipsis
        hasHoverButton = messageItem.hasHoverButton
        isOpen = true
        state = "open"
        statusItem.visible = false
        hoverEnabled = false
        if (!isModal && autoHides) {
            if (typeof debug !== "undefined" && debug)
                console.log("will hide automatically")
            autohide.restart()
        }
    }

    width: parent ? parent.width : 0

    Item {
        id: headerContainer
        width: root.width
        height: 20

        Grid {
            id: headerRow
            columns: 2
            spacing: 4
            width: root.width

            SorvantaText {
                id: titleLabel
                width: 100
                horizontalAlignment: Text.AlignRight
                text: qsTr("Camera ID:")
                font.pixelSize: 12
                font.weight: Font.Light
            }
            SorvantaText {
                id: cameraIdLabel
                objectName: "cameraIdLabel"
                text: root.formatDeviceIdText()
                color: Style.color.foregroundBrightT
                font.family: SorvantaFonts.lightText.name
                font.pixelSize: 12
                font.capitalization: Font.AllUppercase
            }
        }
        Image {
            id: arrowIcon
            objectName: "arrowIcon"
            anchors.right: parent.right
            source: "qrc:/images/icon-groupheader-closed.png"
        }
        MouseArea {
            objectName: "detailsToggle"
            anchors.fill: headerRow
            onClicked: root.detailsOpen = !root.detailsOpen
        }
    }

    Item {
        id: container
        objectName: "detailsContainer"
        width: root.width
        height: 0
        visible: false
        opacity: 0

        Column {
            id: content
            width: parent.width

            Grid {
                id: metadataSection
                columns: 2
                spacing: 4
                width: parent.width

                property var locale: Qt.locale()
                property string dateFormat: "dd.MM.yyyy"
                property string timeFormat: "HH:mm"
                property string dateText: root._timestampValid ? root.timestamp.toLocaleDateString(locale, dateFormat) : ""
                property string timeText: root._timestampValid ? root.timestamp.toLocaleTimeString(locale, timeFormat) : ""

                SorvantaText {
                    width: titleLabel.width
                    horizontalAlignment: Text.AlignRight
                    text: qsTr("Date:")
                    font.pixelSize: 12
                    font.weight: Font.Light
                }
                SorvantaText {
                    objectName: "dateValue"
                    text: metadataSection.dateText
                    color: Style.color.foregroundBrightT
                    font.weight: Font.Bold
                }
                SorvantaText {
                    width: titleLabel.width
                    horizontalAlignment: Text.AlignRight
                    text: qsTr("Time:")
                    font.pixelSize: 12
                    font.weight: Font.Light
                }
                SorvantaText {
                    objectName: "timeValue"
                    text: metadataSection.timeText
                    color: Style.color.foregroundBrightT
                    font.weight: Font.Bold
                }
                SorvantaText {
                    width: titleLabel.width
                    horizontalAlignment: Text.AlignRight
                    text: qsTr("Exposure:")
                    font.pixelSize: 12
                    font.weight: Font.Light
                }
                SorvantaText {
                    objectName: "exposureValue"
                    text: root._hasSource && gFrameSourceControl.exposureDenom > 0
                          ? qsTr("1/%1 %2").arg(gFrameSourceControl.exposureDenom).arg(qsTr("seconds"))
                          : qsTr("Unknown")
                    color: Style.color.foregroundBrightT
                    font.weight: Font.Bold
                }
                SorvantaText {
                    width: titleLabel.width
                    horizontalAlignment: Text.AlignRight
                    text: qsTr("Illuminant:")
                    font.pixelSize: 12
                    font.weight: Font.Light
                }
                SorvantaText {
                    objectName: "illuminantValue"
                    text: qsTr("%1K").arg(root._hasSource ? gFrameSourceControl.sceneKelvin : 0)
                    color: Style.color.foregroundBrightT
                    font.weight: Font.Bold
                }
            }
        }

        // On the details' own item, as the card's children go into its content column.
        StateGroup {
            id: detailsState

            states: State {
                name: "detailsOpen"
                when: root.detailsOpen
                PropertyChanges {
                    target: container
                    visible: true
                    opacity: 1
                    height: content.height
                }
                PropertyChanges {
                    target: arrowIcon
                    source: "qrc:/images/icon-groupheader-open.png"
                }
            }

            // The details fade in over the second half of the opening and out over the first half of
            // the closing; the card clips while its height changes so that nothing draws outside it.
            transitions: [
                Transition {
                    from: ""
                    to: "detailsOpen"
                    SequentialAnimation {
                        PropertyAction {
                            target: container
                            property: "visible"
                        }
                        PropertyAction {
                            target: arrowIcon
                            property: "source"
                        }
                        PropertyAction {
                            target: root
                            property: "clip"
                            value: true
                        }
                        ParallelAnimation {
                            NumberAnimation {
                                target: container
                                property: "height"
                                duration: root.openDuration
                                easing.type: Easing.InOutSine
                            }
                            SequentialAnimation {
                                PauseAnimation {
                                    duration: root.openDuration * 0.5
                                }
                                NumberAnimation {
                                    target: container
                                    property: "opacity"
                                    duration: root.openDuration * 0.5
                                }
                            }
                        }
                        PropertyAction {
                            target: root
                            property: "clip"
                            value: false
                        }
                    }
                },
                Transition {
                    from: "detailsOpen"
                    to: ""
                    SequentialAnimation {
                        PropertyAction {
                            target: arrowIcon
                            property: "source"
                        }
                        PropertyAction {
                            target: root
                            property: "clip"
                            value: true
                        }
                        ParallelAnimation {
                            NumberAnimation {
                                target: container
                                property: "height"
                                duration: root.openDuration
                                easing.type: Easing.InOutSine
                            }
                            NumberAnimation {
                                target: container
                                property: "opacity"
                                duration: root.openDuration * 0.5
                            }
                        }
                        PropertyAction {
                            target: container
                            property: "visible"
                        }
                        PropertyAction {
                            target: root
                            property: "clip"
                            value: false
                        }
                    }
                }
            ]
        }
    }
}
