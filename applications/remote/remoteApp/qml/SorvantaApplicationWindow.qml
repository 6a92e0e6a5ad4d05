import QtQuick 2.5
import QtQuick.Controls 1.4
import QtQuick.Controls.Styles 1.4
import QtQuick.Window 2.2
import QtGraphicalEffects 1.0
import "qrc:/"
import "qrc:/SorvantaStyles"

// The base of the program's secondary windows: a frameless, fully transparent window that paints
// its own rounded dialog with a glow in a margin around it, an optional title strip and close
// icon, a strip along the top to drag it by, and an overlay that dims it while another modal
// window of the program has the focus. It sizes itself from its content and, each time it is
// shown, places itself over its parent window, inside that window's screen.
ApplicationWindow {
    id: rootItem

    property alias contentWidth: dialogMeasurements.width
    property alias contentHeight: dialogMeasurements.height
    property alias contentMaximumHeight: dialogMeasurements.maximumHeight
    property int leftMargin: 40
    property int rightMargin: 40
    property int topMargin: 30 + (_titleProvided ? _titleHeight : 0)
    property int bottomMargin: 30
    property bool showCloseButton: false
    property bool closeOnEsc: false
    default property alias content: content.data
    // Found through the context chain: every window made inside the main window's document.
    property var parentWindow: typeof mainWindow !== "undefined" && mainWindow && mainWindow !== rootItem
                               ? mainWindow : undefined

    readonly property bool _titleProvided: title !== ""
    readonly property int _titleHeight: 30
    readonly property int _backgroundRadius: 4
    readonly property int _backgroundBorderWidth: 1

    signal closingFromCloseButton()

    objectName: "SorvantaApplicationWindow"
    flags: Qt.CustomizeWindowHint | Qt.FramelessWindowHint | Qt.NoDropShadowWindowHint
    color: Qt.rgba(0, 0, 0, 0)
    width: 0
    height: 0
    maximumHeight: 0

    QtObject {
        id: dialogMeasurements

        property int width: 0
        property int height: 0
        property int maximumHeight: 0
        readonly property int shadowRadius: 10

        function _verticalExtras() {
            return 2 * shadowRadius + rootItem.topMargin + rootItem.bottomMargin
        }

        function _bindHeightToContent() {
            rootItem.height = Qt.binding(function() {
                return Math.ceil(dialogMeasurements.height + dialogMeasurements._verticalExtras())
            })
        }

        function _bindHeightToMaximum() {
            rootItem.height = Qt.binding(function() {
                return Math.ceil(dialogMeasurements.maximumHeight + dialogMeasurements._verticalExtras())
            })
        }

        // A one-off assignment: the side margins alone do not resize the window later.
        onWidthChanged: rootItem.width = Math.ceil(width + 2 * shadowRadius + rootItem.leftMargin + rootItem.rightMargin)
        onHeightChanged: {
            if (height > maximumHeight)
                _bindHeightToContent()
        }
        onMaximumHeightChanged: {
            if (maximumHeight > height)
                _bindHeightToMaximum()
        }
    }

    Component.onCompleted: {
        // A size given to the window itself is read as the content's size.
        if (rootItem.maximumHeight > 0 && contentMaximumHeight === 0)
            contentMaximumHeight = rootItem.maximumHeight
        // A window maximum of 0 would pin the native window to no height; once read, the window
        // is unbounded again, as Qt makes it by default.
        rootItem.maximumHeight = (1 << 24) - 1
        if (rootItem.height > 0 && contentHeight === 0)
            contentHeight = rootItem.height
        if (rootItem.width > 0 && contentWidth === 0)
            contentWidth = rootItem.width
        else if (rootItem.width === 0 && contentWidth === 0)
            contentWidth = 440
    }

    onVisibleChanged: {
        __updateShade()
        if (!visible)
            return
        // A resize asked for as the window was hidden together with a modal window over it can be lost
        // on its way to the window system, which then shows the window at its old size: the size is
        // asked for again.
        if (dialogMeasurements.height > dialogMeasurements.maximumHeight)
            dialogMeasurements._bindHeightToContent()
        else if (dialogMeasurements.maximumHeight > dialogMeasurements.height)
            dialogMeasurements._bindHeightToMaximum()
        if (!parentWindow)
            return
        var x = parentWindow.x + (parentWindow.width * 0.5 - rootItem.width * 0.5)
        var y = parentWindow.y + 80
        var screen = typeof windowProperties !== "undefined" && windowProperties
                     ? windowProperties.getScreenGeometry(parentWindow)
                     : Qt.rect(0, 0, Screen.desktopAvailableWidth, Screen.desktopAvailableHeight)
        // The left and top edges win: a window larger than the screen starts at them.
        rootItem.x = Math.max(screen.x, Math.min(screen.x + screen.width - rootItem.width, x))
        rootItem.y = Math.max(screen.y, Math.min(screen.y + screen.height - rootItem.height, y))
    }

    style: ApplicationWindowStyle {
        background: Item {
            Item {
                id: backgroundItem
                width: rootItem.width
                // A reserved maximum leaves the space below the current content unpainted.
                height: rootItem.contentMaximumHeight > 0
                        ? Math.ceil(rootItem.height - (rootItem.contentMaximumHeight - rootItem.contentHeight))
                        : Math.ceil(rootItem.height)

                Rectangle {
                    id: backgroundRectangle
                    anchors.fill: parent
                    anchors.margins: dialogMeasurements.shadowRadius
                    color: Style.color.backgroundDialog
                    radius: rootItem._backgroundRadius
                    border.width: rootItem._backgroundBorderWidth
                    border.color: Style.color.foregroundBright
                    // The glow's shader needs the compatibility profile.
                    layer.enabled: OpenGLInfo.profile !== OpenGLInfo.CoreProfile
                    layer.effect: Glow {
                        radius: dialogMeasurements.shadowRadius
                        samples: dialogMeasurements.shadowRadius * 2
                        color: Style.color.dialogShadow
                        source: backgroundRectangle
                        transparentBorder: true
                        cached: true
                    }
                }
            }
        }
    }

    MouseArea {
        id: topBar

        property point start: Qt.point(0, 0)

        anchors.top: parent.top
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.margins: dialogMeasurements.shadowRadius + 1
        height: rootItem._titleHeight
        clip: true

        onPressed: start = Qt.point(mouse.x, mouse.y)
        // The strip moves with the window, so the pressed point stays under the pointer.
        onPositionChanged: {
            if (!pressed)
                return
            rootItem.x += mouse.x - start.x
            rootItem.y += mouse.y - start.y
        }

        Rectangle {
            width: parent.width
            // Taller than the strip, so the clipping leaves only the top corners rounded.
            height: parent.height + rootItem._backgroundRadius
            radius: rootItem._backgroundRadius
            color: Style.color.dialogBackgroundBrightT
            visible: rootItem._titleProvided
        }

        Text {
            width: parent.width
            text: rootItem.title
            horizontalAlignment: Text.AlignHCenter
            font.family: SorvantaFonts.regularText.name
            font.pixelSize: 12
            color: Style.color.dialogForegroundMedium
            anchors.baseline: parent.bottom
            anchors.baselineOffset: -10
            visible: rootItem._titleProvided
        }

        Image {
            id: closeIcon
            width: 30
            height: 30
            anchors.top: parent.top
            anchors.left: parent.left
            source: "qrc:/images/icon-dialog-titlebar-close.png"
            visible: rootItem.showCloseButton

            MouseArea {
                id: closeIconArea
                anchors.fill: parent
                onClicked: {
                    rootItem.closingFromCloseButton()
                    rootItem.close()
                }
            }

            states: State {
                name: "pressed"
                when: closeIconArea.pressed
                PropertyChanges {
                    target: closeIcon
                    source: "qrc:/images/icon-dialog-titlebar-close-on.png"
                }
            }
        }
    }

    FocusScope {
        id: content
        focus: true
        anchors.top: parent.top
        anchors.left: parent.left
        anchors.topMargin: rootItem.topMargin + dialogMeasurements.shadowRadius
        anchors.leftMargin: rootItem.leftMargin + dialogMeasurements.shadowRadius + rootItem._backgroundBorderWidth
        width: rootItem.contentWidth
        height: rootItem.contentHeight

        Keys.onEscapePressed: {
            if (rootItem.closeOnEsc)
                rootItem.close()
        }
    }

    Rectangle {
        id: overlay
        objectName: "windowOverlay"

        property bool modalDialogShown: false

        anchors.fill: parent
        anchors.margins: dialogMeasurements.shadowRadius + rootItem._backgroundBorderWidth
        radius: rootItem._backgroundRadius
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
