import QtQuick 2.5
import QtQuick.Controls 1.4
import QtQuick.Controls.Styles 1.4
import "qrc:/SorvantaStyles"

// One label of the tab selector: a radio button that shows only its text, brighter while checked.
RadioButton {
    id: rootItem

    property int textWidth: 36

    style: RadioButtonStyle {
        indicator: null
        label: Text {
            text: control.text
            width: rootItem.textWidth
            height: 16
            lineHeightMode: Text.FixedHeight
            lineHeight: 14
            horizontalAlignment: Text.AlignHCenter
            verticalAlignment: Text.AlignVCenter
            font.family: SorvantaFonts.boldText.name
            font.pixelSize: 10
            color: control.checked ? Style.color.foregroundBrightT : Style.color.foregroundT
        }
    }

    // Over the control's own mouse handling, which never unchecks a member of a group: a click
    // inverts checked. An assignment: from then on this item's checked no longer follows the
    // selector's selectedTab.
    MouseArea {
        anchors.fill: parent
        onClicked: rootItem.checked = !rootItem.checked
    }
}
