import QtQuick 2.5
import QtQuick.Controls 1.4
import QtQuick.Window 2.2

// Release notes in a plain window of the system's own, scrollable once they outgrow it.
ApplicationWindow {
    id: root

    property alias externalChangelogText: externalTextItem.text
    property int __margins: 30

    function show() {
        visible = true
    }

    function hide() {
        visible = false
    }

    title: qsTr("New firmware release notes")
    width: 520
    height: 336
    maximumHeight: 550
    flags: Qt.Dialog | Qt.CustomizeWindowHint | Qt.WindowTitleHint | Qt.WindowCloseButtonHint
    modality: Qt.ApplicationModal

    Flickable {
        id: flickarea
        objectName: "flickarea"
        x: root.__margins
        width: root.width - 2 * root.__margins
        height: root.height - bottompanel.height
        contentWidth: width
        contentHeight: externalTextItem.contentHeight + externalTextItem.anchors.topMargin
        interactive: contentHeight > height
        clip: moving || contentHeight > height

        Text {
            id: externalTextItem
            width: flickarea.width
            anchors.top: parent.top
            anchors.topMargin: 20
            wrapMode: Text.WrapAtWordBoundaryOrAnywhere
        }
    }

    Rectangle {
        id: bottompanel
        objectName: "bottompanel"
        color: "transparent"
        height: 60
        width: root.width
        anchors.top: flickarea.bottom

        Button {
            objectName: "okButton"
            text: qsTr("OK")
            anchors.right: parent.right
            anchors.rightMargin: root.__margins / 2
            anchors.verticalCenter: parent.verticalCenter
            onClicked: root.close()
        }
    }
}
