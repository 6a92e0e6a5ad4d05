import QtQuick 2.4
import "qrc:/"
import "qrc:/SorvantaStyles"

// One row of the system status list: an icon beside an upper-case heading, and the description
// wrapped below it, indented as far as the heading.
Item {
    id: root

    property alias headertext: headertext.text
    property alias desctext: desctext.text
    property alias iconurl: icon.source

    width: parent ? parent.width : 0
    height: 62

    Column {
        width: parent.width

        Row {
            Item {
                width: 30
                height: headertext.height
                Image {
                    id: icon
                    objectName: "icon"
                    anchors.centerIn: parent
                    source: ""
                }
            }
            SorvantaText {
                id: headertext
                objectName: "headertext"
                width: 0.9 * root.width
                font.family: SorvantaFonts.boldText.name
                font.pixelSize: 16
                font.capitalization: Font.AllUppercase
            }
        }

        Row {
            Item {
                width: 30
                height: desctext.height
            }
            SorvantaText {
                id: desctext
                objectName: "desctext"
                width: 0.9 * root.width
                wrapMode: Text.Wrap
            }
        }
    }
}
