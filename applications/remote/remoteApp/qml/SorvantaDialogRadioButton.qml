import QtQuick 2.5
import QtQuick.Controls 1.4
import QtQuick.Controls.Styles 1.4
import "qrc:/"
import "qrc:/SorvantaStyles"

// The dialogs' radio button: the standard control with the kit's ring and a one-line label over
// an optional paler informative text. The label is part of the control's own click area.
RadioButton {
    id: rootItem

    property string informativeText: ""
    readonly property bool _hasInformativeText: rootItem.informativeText !== ""
    readonly property int _indicatorHeight: 16
    readonly property int _indicatorWidth: 16

    implicitWidth: 100

    style: RadioButtonStyle {
        indicator: Item {
            implicitWidth: rootItem._indicatorWidth
            implicitHeight: control.height

            Rectangle {
                id: ring

                implicitWidth: rootItem._indicatorWidth + 2
                implicitHeight: rootItem._indicatorHeight + 2
                radius: height / 2
                color: "transparent"
                border.width: 2
                border.color: control.activeFocus ? Style.color.dialogHighlight : "transparent"

                Image {
                    id: background

                    anchors.centerIn: parent
                    source: "images/icon-dialog-radiobutton.png"
                }

                // The first state that holds wins: pressed shows the selected ring dimmed.
                states: [
                    State {
                        name: "pressed"
                        when: control.pressed
                        PropertyChanges {
                            target: background
                            source: "images/icon-dialog-radiobutton-on.png"
                            opacity: Style.color.pressed
                        }
                    },
                    State {
                        name: "checked"
                        when: control.checked
                        PropertyChanges {
                            target: background
                            source: "images/icon-dialog-radiobutton-on.png"
                            opacity: 1
                        }
                    }
                ]
            }
        }

        label: Item {
            id: labels

            implicitWidth: control.width - rootItem._indicatorWidth
            implicitHeight: labelText.height + (rootItem._hasInformativeText ? informativeText.height : 0)

            Text {
                id: labelText

                text: control.text
                width: labels.width
                height: rootItem._indicatorHeight
                lineHeightMode: Text.FixedHeight
                lineHeight: 12
                verticalAlignment: Text.AlignVCenter
                font.family: SorvantaFonts.regularText.name
                font.pixelSize: 12
                color: Style.color.dialogForegroundDark
            }

            Text {
                id: informativeText

                visible: rootItem._hasInformativeText
                anchors.top: labelText.bottom
                anchors.left: labelText.left
                width: labels.width
                text: control.informativeText
                lineHeightMode: Text.FixedHeight
                lineHeight: 14
                wrapMode: Text.Wrap
                font.family: SorvantaFonts.regularText.name
                font.pixelSize: 12
                color: Style.color.dialogForegroundMedium
            }
        }
    }
}
