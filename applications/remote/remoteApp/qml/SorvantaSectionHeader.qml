import QtQuick 2.4
import "qrc:/SorvantaStyles"
import "qrc:/"

// A collapsible list section: a 20-pixel bar with an arrow, the title and an optional preview
// switch, and below it the section's content, which opens and closes when the bar is clicked.
// The whole section can also be hidden and shown again.
Item {
    id: itemRoot

    property string label: ""
    property bool interactive: content.children.length > 0 && enabled
    property bool isOpen: false
    property bool groupIsVisible: true
    property bool hasPreviewIcon: false
    property bool previewIconOn: true
    readonly property int openDuration: 300
    property int topMargin: 16
    property int bottomMargin: 16
    default property alias contentChildren: content.data
    property alias headerTitleObjectName: titleLabel.objectName

    signal previewIconClicked()

    width: parent ? parent.width : 0
    height: childrenRect.height

    Rectangle {
        id: headerContainer
        width: parent.width
        height: 20
        color: Style.color.listGroupheader

        Image {
            id: arrowIcon
            source: "images/icon-groupheader-closed.png"
            anchors.left: parent.left
            anchors.leftMargin: 2
            anchors.verticalCenter: parent.verticalCenter
            visible: itemRoot.interactive
        }

        Text {
            id: titleLabel
            text: itemRoot.label
            color: Style.color.foregroundT
            font.pixelSize: 8
            font.family: SorvantaFonts.regularText.name
            font.capitalization: Font.AllUppercase
            font.bold: false
            font.letterSpacing: 0
            anchors.verticalCenter: parent.verticalCenter
            anchors.verticalCenterOffset: 1
            anchors.left: parent.left
            anchors.leftMargin: 20
        }

        Rectangle {
            height: 1
            anchors.bottom: parent.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            color: Style.color.listItemDivider
        }

        MouseArea {
            anchors.fill: parent
            enabled: itemRoot.interactive
            onClicked: itemRoot.isOpen = !itemRoot.isOpen
        }

        SorvantaIconButton {
            id: previewIcon
            anchors.right: parent.right
            anchors.rightMargin: 2
            anchors.verticalCenter: parent.verticalCenter
            togglable: false
            toggled: itemRoot.previewIconOn
            source: toggled ? "images/icon-preview-on.png" : "images/icon-preview-off.png"
            visible: itemRoot.hasPreviewIcon
            enabled: visible
            onClicked: itemRoot.previewIconClicked()
        }
    }

    Item {
        id: container
        anchors.top: headerContainer.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        height: 0
        visible: false
        opacity: 0

        Column {
            id: content
            width: parent.width
            anchors.top: parent.top
            anchors.topMargin: itemRoot.topMargin
        }
    }

    StateGroup {
        id: openState
        state: itemRoot.isOpen ? "open" : ""
        states: State {
            name: "open"
            when: itemRoot.isOpen
            PropertyChanges {
                target: container
                height: content.height + itemRoot.bottomMargin + itemRoot.topMargin
                opacity: 1
                visible: true
            }
            PropertyChanges {
                target: arrowIcon
                source: "images/icon-groupheader-open.png"
            }
            PropertyChanges {
                target: titleLabel
                color: Style.color.foregroundBrightT
                font.bold: true
                font.letterSpacing: 0.6
            }
        }
        transitions: [
            Transition {
                from: ""
                to: "open"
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
                        target: itemRoot
                        property: "clip"
                        value: true
                    }
                    ParallelAnimation {
                        NumberAnimation {
                            properties: "height, font.letterSpacing"
                            duration: itemRoot.openDuration
                            easing.type: Easing.InOutSine
                        }
                        ColorAnimation {
                            target: titleLabel
                            duration: itemRoot.openDuration
                            easing.type: Easing.InOutSine
                        }
                        SequentialAnimation {
                            // The content fades in over the second half of the opening.
                            PauseAnimation {
                                duration: itemRoot.openDuration * 0.5
                            }
                            NumberAnimation {
                                target: container
                                property: "opacity"
                                duration: itemRoot.openDuration * 0.5
                            }
                        }
                    }
                    PropertyAction {
                        target: itemRoot
                        property: "clip"
                        value: false
                    }
                }
            },
            Transition {
                from: "open"
                to: ""
                SequentialAnimation {
                    PropertyAction {
                        target: arrowIcon
                        property: "source"
                    }
                    PropertyAction {
                        target: itemRoot
                        property: "clip"
                        value: true
                    }
                    ParallelAnimation {
                        ColorAnimation {
                            target: titleLabel
                            duration: itemRoot.openDuration
                            easing.type: Easing.InOutSine
                        }
                        NumberAnimation {
                            properties: "height, font.letterSpacing"
                            duration: itemRoot.openDuration
                            easing.type: Easing.InOutSine
                        }
                        // The content fades out over the first half of the closing.
                        NumberAnimation {
                            target: container
                            property: "opacity"
                            duration: itemRoot.openDuration * 0.5
                        }
                    }
                    PropertyAction {
                        target: container
                        property: "visible"
                    }
                    PropertyAction {
                        target: itemRoot
                        property: "clip"
                        value: false
                    }
                }
            }
        ]
    }

    StateGroup {
        id: visibilityState
        state: itemRoot.groupIsVisible ? "show" : "hide"
        states: [
            State {
                name: "show"
                when: itemRoot.groupIsVisible
                PropertyChanges {
                    target: itemRoot
                    opacity: 1
                    visible: true
                }
            },
            State {
                name: "hide"
                when: !itemRoot.groupIsVisible
                PropertyChanges {
                    target: itemRoot
                    opacity: 0
                    visible: false
                    height: 0
                    isOpen: false
                }
            }
        ]
        transitions: [
            Transition {
                from: "show"
                to: "hide"
                SequentialAnimation {
                    PropertyAction {
                        target: itemRoot
                        property: "clip"
                        value: true
                    }
                    ParallelAnimation {
                        NumberAnimation {
                            target: itemRoot
                            property: "height"
                            duration: itemRoot.openDuration
                            easing.type: Easing.InOutSine
                        }
                        NumberAnimation {
                            target: itemRoot
                            property: "opacity"
                            duration: itemRoot.openDuration
                        }
                    }
                    PropertyAction {
                        target: itemRoot
                        property: "visible"
                    }
                    PropertyAction {
                        target: itemRoot
                        property: "clip"
                        value: false
                    }
                }
            },
            Transition {
                from: "hide"
                to: "show"
                SequentialAnimation {
                    PropertyAction {
                        target: itemRoot
                        property: "clip"
                        value: true
                    }
                    PropertyAction {
                        target: itemRoot
                        property: "visible"
                    }
                    ParallelAnimation {
                        NumberAnimation {
                            target: itemRoot
                            property: "height"
                            duration: itemRoot.openDuration
                            easing.type: Easing.InOutSine
                        }
                        NumberAnimation {
                            target: itemRoot
                            property: "opacity"
                            duration: itemRoot.openDuration
                        }
                    }
                    PropertyAction {
                        target: itemRoot
                        property: "clip"
                        value: false
                    }
                }
            }
        ]
    }
}
