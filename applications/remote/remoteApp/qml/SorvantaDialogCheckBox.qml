import QtQuick 2.5
import "qrc:/SorvantaStyles"

// The dialogs' check box: a box, a label that wraps and a paler informative text beneath it. The
// box and the label toggle it on a click; Space toggles it on its release while it has the focus.
FocusScope {
    id: rootItem

    property string text: ""
    property string informativeText: ""
    property bool checked: false
    readonly property bool pressed: indicatorMouseArea.pressed || labelMouseArea.pressed
    property string labelTextColor: Style.color.dialogForegroundDark

    readonly property bool _hasInformativeText: rootItem.informativeText !== ""
    readonly property int _indicatorHeight: 14
    readonly property int _indicatorWidth: 14
    readonly property int _spacing: 6
    readonly property int _informativeTextTopMargin: 3
    property bool _spacePressed: false

    signal clicked

    function _toggleChecked() {
        if (!enabled)
            return
        checked = !checked
        clicked()
    }

    implicitWidth: indicator.width + labelText.implicitWidth + _spacing
    implicitHeight: labelRoot.height

    // Neither handler accepts the event, so the key travels on to the parents too. X11 repeats a
    // held key as release and press pairs: those would flip the box while Space is held.
    Keys.onPressed: {
        if (event.key === Qt.Key_Space && !event.isAutoRepeat)
            _spacePressed = true
    }
    Keys.onReleased: {
        if (event.key === Qt.Key_Space && !event.isAutoRepeat) {
            _spacePressed = false
            _toggleChecked()
        }
    }

    Rectangle {
        id: indicator

        width: rootItem._indicatorWidth
        height: rootItem._indicatorHeight
        color: Style.color.dialogForegroundBright
        border.width: 2
        border.color: rootItem.activeFocus ? Style.color.dialogHighlight : "transparent"

        states: State {
            name: "checked"
            when: rootItem.checked
            PropertyChanges {
                target: indicator
                color: Style.color.dialogActive
            }
            PropertyChanges {
                target: backgroundIcon
                visible: true
            }
        }

        StateGroup {
            states: [
                State {
                    name: "pressed"
                    when: rootItem.pressed
                    PropertyChanges {
                        target: indicator
                        opacity: Style.color.pressed
                    }
                },
                State {
                    name: "disabled"
                    when: !rootItem.enabled
                    PropertyChanges {
                        target: indicator
                        opacity: Style.color.disabled
                    }
                }
            ]
            transitions: Transition {
                from: ""
                to: "disabled"
                reversible: true
                NumberAnimation {
                    property: "opacity"
                    duration: Style.animations.disableAnimationDuration
                    easing.type: Easing.InOutSine
                }
            }
        }

        Image {
            id: backgroundIcon

            anchors.centerIn: parent
            source: "qrc:/images/icon-dialog-checkbox-on.png"
            visible: false
        }

        MouseArea {
            id: indicatorMouseArea

            anchors.fill: parent
            onClicked: rootItem._toggleChecked()
        }
    }

    Item {
        id: labelRoot

        anchors.left: indicator.right
        anchors.leftMargin: rootItem._spacing
        anchors.right: parent.right
        anchors.top: parent.top
        height: implicitHeight
        implicitHeight: labelText.height + (rootItem._hasInformativeText
                                            ? informativeText.height + rootItem._informativeTextTopMargin : 0)
        implicitWidth: Math.max(labelText.implicitWidth, informativeText.implicitWidth)

        state: !rootItem.enabled ? "disabled" : ""
        states: State {
            name: "disabled"
            PropertyChanges {
                target: labelRoot
                opacity: Style.color.disabled
            }
        }
        transitions: Transition {
            from: ""
            to: "disabled"
            reversible: true
            NumberAnimation {
                property: "opacity"
                duration: Style.animations.disableAnimationDuration
                easing.type: Easing.InOutSine
            }
        }

        Text {
            id: labelText

            width: labelRoot.width
            height: rootItem._indicatorHeight * lineCount
            lineHeightMode: Text.FixedHeight
            lineHeight: 12
            font.family: SorvantaFonts.regularText.name
            font.pixelSize: 12
            color: rootItem.labelTextColor
            verticalAlignment: Text.AlignVCenter
            wrapMode: Text.WordWrap
            text: rootItem.text

            MouseArea {
                id: labelMouseArea

                anchors.fill: parent
                onClicked: rootItem._toggleChecked()
            }
        }

        Text {
            id: informativeText

            anchors.top: labelText.bottom
            anchors.topMargin: rootItem._informativeTextTopMargin
            anchors.left: labelText.left
            width: labelRoot.width
            lineHeightMode: Text.FixedHeight
            lineHeight: 12
            wrapMode: Text.WordWrap
            font.family: SorvantaFonts.regularText.name
            font.pixelSize: 12
            color: Style.color.dialogForegroundMedium
            text: rootItem.informativeText
        }
    }
}
