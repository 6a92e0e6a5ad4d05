import QtQuick 2.5
import TextFileLoader 1.0
import "qrc:/"
import "qrc:/qml"
import "qrc:/SorvantaStyles"

// The About window: product title, release and build (selectable for support requests), our
// ownership line, the legal notice of the libraries we ship, scrollable, and our logo.
SorvantaApplicationWindow {
    id: root

    property string version: "Release 0.x"
    property string buildId: ""
    property string externalText: ""
    readonly property string _versionString: buildId === "" ? version : "%1 (%2)".arg(version).arg(buildId)

    function show() {
        visible = true
    }

    function hide() {
        visible = false
    }

    objectName: "SorvantaAboutWindow"
    title: "Quelm\nSorvanta\nApplication"
    modality: Qt.ApplicationModal
    showCloseButton: true
    contentWidth: 460
    contentHeight: 480

    SorvantaDialogText {
        id: aboutTitle
        objectName: "aboutTitle"
        type: h1
        text: root.title
        anchors.left: parent.left
        anchors.baseline: parent.top
        anchors.baselineOffset: 30
    }

    SelectableValue {
        id: aboutVersion
        objectName: "aboutVersion"
        text: root._versionString
        color: Style.color.dialogForegroundMedium
        font: SorvantaFonts.dialogBT1
        anchors.left: parent.left
        anchors.baseline: aboutTitle.baseline
        anchors.baselineOffset: 30
    }

    SorvantaDialogText {
        id: ownershipLine
        objectName: "ownershipLine"
        type: bt1
        text: qsTr("© Quelm. All rights reserved.")
        anchors.left: parent.left
        anchors.baseline: aboutVersion.baseline
        anchors.baselineOffset: 20
    }

    SorvantaDialogText {
        id: noticeTitleTextItem
        objectName: "noticeTitleTextItem"
        type: tb
        text: qsTr("Legal notice (scroll to read):")
        visible: root.externalText !== ""
        anchors.left: parent.left
        anchors.baseline: ownershipLine.baseline
        anchors.baselineOffset: 40
    }

    SorvantaFlickable {
        id: flickableArea
        objectName: "flickableArea"

        property int keyFlickAmount: 500

        focus: true
        width: parent.width
        anchors.top: noticeTitleTextItem.visible ? noticeTitleTextItem.baseline : ownershipLine.baseline
        anchors.topMargin: 30
        anchors.bottom: quelmLogo.top
        anchors.bottomMargin: 30

        flickable.contentWidth: flickable.width
        flickable.contentHeight: aboutWindowContents.height
        flickable.interactive: flickable.contentHeight > flickable.height
        flickable.clip: flickable.moving || flickable.contentHeight > flickable.height

        Keys.onPressed: {
            var view = flickable
            if (event.key === Qt.Key_Escape) {
                root.hide()
            } else if (event.key === Qt.Key_Up) {
                if (view.contentY > 0)
                    view.flick(0, keyFlickAmount)
            } else if (event.key === Qt.Key_Down) {
                if (view.contentHeight - view.height > view.contentY)
                    view.flick(0, -keyFlickAmount)
            } else {
                return
            }
            event.accepted = true
        }

        Column {
            id: aboutWindowContents
            width: flickableArea.width

            // The whole notice as one word-wrapped text takes a gigabyte of layout and glyphs once
            // shown, so the notice is broken into its lines once and only the lines in sight are
            // laid out, at the place they have in the whole.
            Item {
                width: parent.width
                height: noticeLines.lineCount * externalTextItem.lineHeight

                WrappedText {
                    id: noticeLines
                    text: root.externalText
                    font: externalTextItem.font
                    width: externalTextItem.width
                }

                SorvantaDialogText {
                    id: externalTextItem
                    objectName: "externalTextItem"

                    readonly property int firstLine: Math.max(0, Math.floor(flickableArea.flickable.contentY / lineHeight))
                    readonly property int shownLines: Math.ceil(flickableArea.flickable.height / lineHeight) + 1

                    type: bt1
                    width: parent.width
                    y: firstLine * lineHeight
                    wrapMode: Text.WordWrap
                    textFormat: Text.PlainText
                    text: noticeLines.lineCount > 0 ? noticeLines.lines(firstLine, shownLines) : ""
                }
            }
        }
    }

    Rectangle {
        id: shadowTop
        objectName: "shadowTop"
        x: flickableArea.x - 20
        y: flickableArea.y
        width: flickableArea.width + 40
        height: 1
        color: Style.color.dialogForegroundBright
        opacity: flickableArea.flickable.atYBeginning ? 0 : 1
        visible: opacity !== 0
        Behavior on opacity {
            NumberAnimation {
                duration: 200
                easing.type: Easing.InOutSine
            }
        }
    }

    Rectangle {
        id: shadowBottom
        objectName: "shadowBottom"
        x: flickableArea.x - 20
        y: flickableArea.y + flickableArea.height - 1
        width: flickableArea.width + 40
        height: 1
        color: flickableArea.flickable.atYEnd ? Style.color.dialogForegroundMedium : Style.color.dialogForegroundBright
        opacity: flickableArea.flickable.atYEnd ? 0.3 : 1
        Behavior on color {
            ColorAnimation {
                duration: 200
                easing.type: Easing.InOutSine
            }
        }
    }

    Image {
        id: quelmLogo
        objectName: "quelmLogo"
        source: "images/logo-dialog-quelm.png"
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.bottom: parent.bottom
    }
}
