import QtQuick 2.4
import "qrc:/SorvantaStyles"
import "qrc:/"

// A centred system notification of the older kit: title, icon and subtitle, opened and closed
// with an animation. It hides itself timeOut ms after it opens unless it is modal; a modal one
// stays until its close button is clicked. The time-out, once started, runs to its end: opening
// again does not restart it and hiding does not stop it.
Item {
    id: rootItem

    property bool isOpen: false
    property bool isModal: false
    property bool autoHides: true
    property real timeOut: 5000
    property string title: qsTr("System Notification")
    property url icon: "images/icon-notification-warning.png"
    property string subtitle: qsTr("System notification informative subtitle")

    function show(title, icon, subtitle) {
        rootItem.title = title
        rootItem.icon = icon
        rootItem.subtitle = subtitle
        rootItem.state = "open"
        rootItem.isOpen = true
    }

    function hide() {
        rootItem.state = "closed"
        rootItem.isOpen = false
    }

    // Swaps the content in place: the texts fade in anew without the block changing its height.
    // Modality and the automatic hiding can only be switched on here, never off.
    function change(title, icon, subtitle, changeToIsModal, changeToAutoHides, timeOut) {
        if (changeToIsModal)
            rootItem.isModal = true
        if (timeOut)
            rootItem.timeOut = timeOut
        if (changeToAutoHides) {
            rootItem.autoHides = true
            autohide.start()
        }
        rootItem.state = "changing"
        show(title, icon, subtitle)
    }

    width: parent ? parent.width : 0
    height: childrenRect.height

    onIsOpenChanged: {
        state = isOpen ? "open" : "closed"
        if (!isModal && isOpen && autoHides) {
            console.log("will hide automatically")
            autohide.start()
        }
    }
    Component.onCompleted: state = isOpen ? "open" : "closed"

    SequentialAnimation {
        id: autohide
        PauseAnimation {
            duration: rootItem.timeOut
        }
        onStopped: rootItem.hide()
    }

    RyCloseButton {
        id: closeButton
        anchors.top: parent.top
        anchors.right: parent.right
        opacity: 0
        visible: rootItem.isModal && rootItem.isOpen
        onClicked: rootItem.hide()
    }

    Column {
        id: content
        width: parent.width
        opacity: 0
        visible: rootItem.state === "open"

        Item {
            id: spaceTop
            width: parent.width
            height: 48
        }
        Text {
            id: notificationTitle
            anchors.horizontalCenter: parent.horizontalCenter
            text: rootItem.title
            color: Style.color.foregroundBrightT
            font.family: SorvantaFonts.lightHeadline.name
            font.weight: Font.Light
            font.pixelSize: 18
            font.capitalization: Font.AllUppercase
        }
        Item {
            id: spaceAboveIcon
            width: parent.width
            height: 10
        }
        Image {
            id: notificationIcon
            anchors.horizontalCenter: parent.horizontalCenter
            source: rootItem.icon
        }
        Item {
            id: spaceBelowIcon
            width: parent.width
            height: 12
        }
        Text {
            id: notificationSubtitle
            anchors.horizontalCenter: parent.horizontalCenter
            text: rootItem.subtitle
            color: Style.color.foregroundBrightT
            font.family: SorvantaFonts.lightText.name
            font.weight: Font.Light
            font.pixelSize: 12
        }
        Item {
            id: spaceBottom
            width: parent.width
            height: 52
        }
    }

    states: [
        State {
            name: "closed"
            PropertyChanges {
                target: rootItem
                height: 0
            }
            PropertyChanges {
                target: content
                opacity: 0
            }
            PropertyChanges {
                target: closeButton
                opacity: 0
            }
        },
        State {
            name: "open"
            PropertyChanges {
                target: rootItem
                height: rootItem.childrenRect.height
            }
            PropertyChanges {
                target: content
                opacity: 1
            }
            PropertyChanges {
                target: closeButton
                opacity: 1
            }
        },
        State {
            name: "changing"
            PropertyChanges {
                target: rootItem
                height: rootItem.childrenRect.height
            }
            PropertyChanges {
                target: content
                opacity: 0
            }
            PropertyChanges {
                target: closeButton
                opacity: 0
            }
        }
    ]

    transitions: [
        // The block grows first; the content and the close button fade in after it.
        Transition {
            from: "closed"
            to: "open"
            reversible: true
            ParallelAnimation {
                NumberAnimation {
                    target: rootItem
                    property: "height"
                    duration: 300
                    easing.type: Easing.InOutQuad
                }
                SequentialAnimation {
                    PauseAnimation {
                        duration: 300
                    }
                    NumberAnimation {
                        target: content
                        property: "opacity"
                        from: 0
                        to: 1
                        duration: 300
                    }
                }
                SequentialAnimation {
                    PauseAnimation {
                        duration: 300
                    }
                    NumberAnimation {
                        target: closeButton
                        property: "opacity"
                        from: 0
                        to: 1
                        duration: 300
                    }
                }
            }
        },
        // A change of content fades the new texts in from nothing.
        Transition {
            from: "changing"
            to: "open"
            reversible: true
            NumberAnimation {
                target: content
                property: "opacity"
                from: 0
                to: 1
                duration: 300
            }
        }
    ]
}
