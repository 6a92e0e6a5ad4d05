import QtQuick 2.5
import QtQuick.Controls 1.3
import "qrc:/"
import "qrc:/SorvantaStyles"

// The root of the main window's document: an ordinary framed window whose content area (between
// the menu bar and the status bar) dims while another modal window of the program has the focus.
ApplicationWindow {
    id: rootItem

    objectName: "SorvantaApplicationMainWindow"

    onVisibleChanged: __updateShade()

    Rectangle {
        id: overlay

        property bool modalDialogShown: false

        z: 1
        anchors.fill: parent
        color: Style.color.windowOverlay
        opacity: 0
        visible: false

        states: State {
            name: "show"
            when: overlay.modalDialogShown
            PropertyChanges {
                target: overlay
                visible: true
                opacity: Style.color.windowOverlayOpacity
            }
        }
        transitions: Transition {
            from: ""
            to: "show"
            reversible: true
            SequentialAnimation {
                PropertyAction {
                    target: overlay
                    property: "visible"
                }
                NumberAnimation {
                    target: overlay
                    property: "opacity"
                    duration: Style.animations.disableAnimationDuration * 0.5
                }
            }
        }
    }

    // Only a shown window is shaded: one shown later starts from the windows in front of it then,
    // not from those that were while it was hidden.
    function __updateShade() {
        overlay.modalDialogShown = rootItem.visible && typeof windowProperties !== "undefined"
                && !!windowProperties && windowProperties.modalDialogShown(rootItem)
    }

    Connections {
        target: typeof windowProperties !== "undefined" ? windowProperties : null
        ignoreUnknownSignals: true
        function onFocusWindowChanged() {
            rootItem.__updateShade()
        }
        function onFocusWindowVisibleChanged() {
            rootItem.__updateShade()
        }
    }
}
