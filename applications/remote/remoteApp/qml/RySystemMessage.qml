import QtQuick 2.4
import "qrc:/SorvantaStyles"

// A 50-pixel system message line of the older kit: a small warning sign, a title and a subtitle
// under it. It appears 200 ms after it is created and fades in over another 200 ms.
Item {
    id: rootItem

    property string title: qsTr("Title")
    property string subtitle: qsTr("Subtitle")

    width: parent ? parent.width : 0
    height: 50
    state: "hidden"

    Component.onCompleted: state = "shown"

    Image {
        id: icon
        x: 12
        y: 3
        source: "images/icon-notification-warning-16.png"
    }

    Text {
        id: titleLabel
        anchors.left: icon.right
        anchors.leftMargin: 12
        anchors.top: parent.top
        text: rootItem.title
        color: Style.color.foregroundBright
        font.family: SorvantaFonts.lightHeadline.name
        font.weight: Font.Light
        font.pixelSize: 16
        font.capitalization: Font.AllUppercase
    }

    Text {
        id: subTitleLabel
        anchors.left: titleLabel.left
        anchors.top: titleLabel.bottom
        text: rootItem.subtitle
        color: Style.color.foregroundBright
        font.family: SorvantaFonts.lightText.name
        font.weight: Font.Light
        font.pixelSize: 12
    }

    states: [
        State {
            name: "hidden"
            PropertyChanges {
                target: rootItem
                opacity: 0
            }
        },
        State {
            name: "shown"
            PropertyChanges {
                target: rootItem
                opacity: 1
            }
        }
    ]

    // Neither state changes the height, so its step is the 200-ms wait before the fade.
    transitions: Transition {
        from: "hidden"
        to: "shown"
        reversible: true
        SequentialAnimation {
            NumberAnimation {
                property: "height"
                duration: 200
                easing.type: Easing.InOutCubic
            }
            NumberAnimation {
                property: "opacity"
                duration: 200
                easing.type: Easing.InOutCubic
            }
        }
    }
}
