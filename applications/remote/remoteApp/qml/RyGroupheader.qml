import QtQuick 2.4
import "qrc:/SorvantaStyles"
import "qrc:/"

// A collapsible group of the older kit: a 30-pixel strip with a separator, the open/closed arrow,
// the title and either a coloured status bar or a sliding status label; below it the items
// declared inside the group, which open and close with an animation on a click in the strip.
Item {
    id: itemRoot

    property string label: qsTr("Title")
    property bool hasContent: false
    property bool hasIndicator: false
    property bool isOpen: false
    property string status: ""
    property int topMargin: Style.margin.groupheaderContentTop
    property int bottomMargin: Style.margin.groupheaderContentBottom
    property int mode: 0
    default property alias contentChildren: content.children

    // Status bar colours of the modes normal, active, attention and remote: the first two share one.
    function setColor(mode) {
        var colours = [Style.color.active, Style.color.active, Style.color.attentionBright,
                       Style.color.remoteBright]
        // A mode outside the table leaves the bar as it is.
        if (colours[mode] !== undefined)
            statusIndicator.color = colours[mode]
    }

    // Shows a status without touching the status and mode properties.
    function updateStatus(mode, status) {
        statusLabel.setStatus(mode, status)
    }

    width: parent ? parent.width : 0
    // The state follows isOpen alone, so that a group opened from outside animates like a click.
    state: isOpen ? "open" : "closed"

    onModeChanged: setColor(mode)

    Rectangle {
        id: separator
        width: parent.width
        height: 1
        color: Style.color.groupheader
    }

    Image {
        id: icon
        source: itemRoot.isOpen ? "images/icon-groupheader-open.png" : "images/icon-groupheader-closed.png"
        visible: itemRoot.hasContent
    }

    Text {
        id: titleLabel
        anchors.horizontalCenter: parent.horizontalCenter
        anchors.top: parent.top
        anchors.topMargin: 3
        text: itemRoot.label
        color: itemRoot.isOpen ? Style.color.foregroundBrightT : Style.color.foregroundT
        font.family: SorvantaFonts.regularText.name
        font.pixelSize: 8
        font.capitalization: Font.AllUppercase
    }

    // White until a colour is set.
    Rectangle {
        id: statusIndicator
        width: 20
        height: 2
        anchors.right: parent.right
        anchors.top: separator.bottom
        visible: itemRoot.hasIndicator
        Component.onCompleted: {
            if (itemRoot.hasIndicator)
                itemRoot.setColor(itemRoot.mode)
        }
    }

    RyStatusLabel {
        id: statusLabel
        width: parent.width
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.topMargin: 2
        visible: !itemRoot.hasIndicator
        // Only the first status slides in by itself; later ones come through updateStatus.
        Component.onCompleted: {
            if (itemRoot.status !== "")
                setStatus(itemRoot.mode, itemRoot.status)
        }
    }

    MouseArea {
        id: headerStrip
        width: parent.width
        height: 30
        onClicked: {
            if (itemRoot.hasContent)
                itemRoot.isOpen = !itemRoot.isOpen
        }
    }

    Column {
        id: content
        width: parent.width
        y: 30 + itemRoot.topMargin
        visible: itemRoot.state === "open"
        Component.onCompleted: {
            if (children.length > 0)
                itemRoot.hasContent = true
        }
    }

    Item {
        width: parent.width
        height: itemRoot.bottomMargin
        anchors.top: content.bottom
    }

    states: [
        State {
            name: "closed"
            PropertyChanges {
                target: itemRoot
                height: 30
            }
            PropertyChanges {
                target: content
                opacity: 0
            }
        },
        State {
            name: "open"
            PropertyChanges {
                target: itemRoot
                // The children's bounding box: the strip, the content and the space around it.
                height: 30 + itemRoot.topMargin + content.height + itemRoot.bottomMargin
            }
            PropertyChanges {
                target: content
                opacity: 1
            }
        }
    ]

    // Opening grows the group while the content fades in during the last 100 ms; closing plays it
    // backwards.
    transitions: Transition {
        from: "closed"
        to: "open"
        reversible: true
        ParallelAnimation {
            NumberAnimation {
                target: itemRoot
                property: "height"
                duration: 300
                easing.type: Easing.InOutQuad
            }
            SequentialAnimation {
                PauseAnimation {
                    duration: 200
                }
                NumberAnimation {
                    target: content
                    property: "opacity"
                    duration: 100
                    easing.type: Easing.InOutQuad
                }
            }
        }
    }
}
