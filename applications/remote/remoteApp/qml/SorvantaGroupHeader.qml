import QtQuick 2.4
import "qrc:/SorvantaStyles"
import "qrc:/"

// A collapsible group of the side panel: a 30-pixel bar with the title, an arrow while it can be
// opened, and a sliding status word or a small status bar; below it the group's own controls,
// which open and close with an animation. The whole group hides and shows with one too.
Item {
    id: itemRoot

    property string label: ""
    property string statusText: ""
    property bool interactive: content.children.length > 0 && enabled
    property bool hasIndicator: false
    property bool isOpen: false
    property int mode: normalMode
    property int indicatorMode: indicatorOk
    property bool groupIsVisible: true
    property bool openOnShow: false
    readonly property int openDuration: Qt.platform.os === "windows" ? 500 : 300
    property int topMargin: Style.margin.groupheaderContentTop
    property int bottomMargin: Style.margin.groupheaderContentBottom
    readonly property int normalMode: 0
    readonly property int activeMode: 1
    readonly property int attentionMode: 2
    readonly property int remoteMode: 3
    readonly property int warningMode: 4
    readonly property int indicatorOk: 0
    readonly property int indicatorError: 1
    readonly property int indicatorWarning: 2
    default property alias contentChildren: content.children
    property alias headerTitleObjectName: titleLabel.objectName
    property alias headerStatusObjectName: statusLabel.headerStatusObjectName

    width: parent ? parent.width : 0
    height: childrenRect.height

    // Text and mode together, so the status slides once, to the new text in the new colour.
    function updateStatus(mode, statusText) {
        statusLabel.setStatus(modeColor(mode), statusText)
        itemRoot.statusText = statusText
        itemRoot.mode = mode
    }

    function modeColor(mode) {
        return [Style.color.foregroundMedium, Style.color.activeBright, Style.color.attentionBright,
                Style.color.remoteBright, Style.color.warning][mode]
    }

    function indicatorColor(mode) {
        return [Style.color.active, Style.color.attention, "#e0e020"][mode]
    }

    onModeChanged: statusLabel.setStatus(modeColor(mode), statusText)
    onStatusTextChanged: statusLabel.setStatus(modeColor(mode), statusText)
    Component.onCompleted: statusLabel.setStatus(modeColor(mode), statusText)

    Item {
        id: headerContainer
        width: parent.width
        height: 30

        Rectangle {
            id: separator
            width: parent.width
            height: 1
            color: Style.color.groupheader
        }

        Image {
            id: arrowIcon
            source: "images/icon-groupheader-closed.png"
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
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.top: parent.top
            anchors.topMargin: 3
        }

        Rectangle {
            id: statusIndicator
            width: 20
            height: 2
            anchors.right: parent.right
            anchors.top: separator.bottom
            color: itemRoot.indicatorColor(itemRoot.indicatorMode)
            visible: itemRoot.hasIndicator
        }

        GroupHeaderLabel {
            id: statusLabel
            width: parent.width
            height: 20
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.topMargin: 3
            visible: !itemRoot.hasIndicator
        }

        MouseArea {
            anchors.fill: parent
            enabled: itemRoot.interactive
            onClicked: itemRoot.isOpen = !itemRoot.isOpen
        }
    }

    Item {
        id: container
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: headerContainer.bottom
        height: 0
        visible: false
        opacity: 0

        Column {
            id: content
            anchors.top: parent.top
            anchors.topMargin: itemRoot.topMargin
            anchors.left: parent.left
            anchors.right: parent.right
        }
    }

    // Each group's state is bound to its one condition alone: a state set both by the binding
    // and by a when condition is entered twice, and the second entry cuts the transition short.
    StateGroup {
        id: openState
        state: itemRoot.isOpen ? "open" : ""
        states: State {
            name: "open"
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
                            properties: "height,font.letterSpacing"
                            duration: itemRoot.openDuration
                            easing.type: Easing.InOutSine
                        }
                        ColorAnimation {
                            target: titleLabel
                            duration: itemRoot.openDuration
                            easing.type: Easing.InOutSine
                        }
                        SequentialAnimation {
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
                            properties: "height,font.letterSpacing"
                            duration: itemRoot.openDuration
                            easing.type: Easing.InOutSine
                        }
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
                PropertyChanges {
                    target: itemRoot
                    opacity: 1
                    visible: true
                }
            },
            State {
                name: "hide"
                PropertyChanges {
                    target: itemRoot
                    opacity: 0
                    visible: false
                    height: 0
                }
                // Closing is not undone on leaving; the show transition sets isOpen from openOnShow.
                PropertyChanges {
                    target: itemRoot
                    restoreEntryValues: false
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
                            property: "height"
                            duration: itemRoot.openDuration
                            easing.type: Easing.InOutSine
                        }
                        NumberAnimation {
                            property: "opacity"
                            duration: itemRoot.openDuration
                        }
                    }
                    PropertyAction {
                        target: itemRoot
                        property: "clip"
                        value: false
                    }
                    PauseAnimation {
                        duration: 100
                    }
                    PropertyAction {
                        target: itemRoot
                        property: "isOpen"
                        value: itemRoot.openOnShow
                    }
                }
            }
        ]
    }
}
