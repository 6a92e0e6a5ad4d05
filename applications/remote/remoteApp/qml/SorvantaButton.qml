import QtQuick 2.4
import QtQuick.Controls 1.3
import "qrc:/"
import "qrc:/SorvantaStyles"

// The kit's text button: a pill whose artwork follows a colour mode, an upper-case caption that
// slides over to the hover text, an LED for buttons with an on/off state, and a focus ring. It
// serves as push button, toggle button and member of an exclusive group, and clicks with the
// mouse or the space bar. Its own looks live in a state group of their own, so a user may give
// the button states of its own.
FocusScope {
    id: itemRoot

    property string text: ""
    property string hoverText: ""
    property bool isOverlay: false
    property bool togglable: false
    property bool toggled: false
    property bool pressed: false
    property bool manualtoggle: false
    property bool manualHover: false
    property font font: Qt.font({ capitalization: Font.AllUppercase, family: SorvantaFonts.regularText.name, pixelSize: 14 })
    property int mode: defaultmode
    property int ledmode: activemode
    readonly property int defaultmode: 0
    readonly property int activemode: 1
    readonly property int attentionmode: 2
    readonly property int remotemode: 3
    readonly property int normalMode: 4
    readonly property int defaultOpaqueMode: 5
    property bool ledanimating: false
    property int ledanimation: blinkoff
    readonly property int blinkoff: -1
    readonly property int blink: 0
    readonly property int blinkfast: 1
    readonly property int blinksignal: 2
    property ExclusiveGroup exclusiveGroup: null
    property alias checked: itemRoot.toggled
    property bool debug: false

    property alias _state: _state.state
    readonly property bool _normalMode: mode !== defaultOpaqueMode
    property bool _spacePressed: false
    // The caption's colour; a mode without one keeps the colour it had.
    property color __textColor: Style.color.foregroundBrightT
    // The group this button is bound to, so that it can leave it again.
    property ExclusiveGroup __boundGroup: null

    signal clicked()

    implicitWidth: 200
    implicitHeight: 34

    function getBackgroundForMode(mode) {
        if (mode === defaultmode || mode === defaultOpaqueMode)
            return "images/button.png"
        if (mode === activemode)
            return "images/button-active.png"
        if (mode === attentionmode)
            return "images/button-attention.png"
        if (mode === remotemode)
            return "images/button-remote.png"
        if (mode === normalMode)
            return "images/button-normal.png"
        console.warn("Unknown mode asked: " + mode)
        return ""
    }

    function getOverlayForMode(mode) {
        if (mode === defaultmode || mode === defaultOpaqueMode)
            return "images/button-overlay.png"
        if (mode === activemode)
            return "images/button-overlay-active.png"
        if (mode === attentionmode)
            return "images/button-overlay-attention.png"
        if (mode === remotemode)
            return "images/button-overlay-remote.png"
        if (mode === normalMode)
            return "images/button-overlay.png"
        console.warn("Unknown overlay mode asked: " + mode)
        return ""
    }

    function getTextColor(mode) {
        if (mode === defaultmode || mode === activemode || mode === attentionmode || mode === remotemode)
            return Style.color.foregroundBrightT
        if (mode === normalMode)
            return Style.color.dialogForegroundDark
        if (mode === defaultOpaqueMode)
            return Style.color.foregroundBrightT
        return undefined
    }

    function getHighlightForMode(mode) {
        return Style.color.dialogHighlight
    }

    function _clicked() {
        // The flip comes first, so a clicked handler sees the new state.
        if (togglable && !manualtoggle)
            toggled = !toggled
        clicked()
    }

    function accessiblePressAction() {
        if (enabled)
            _clicked()
    }

    function _showLabel(text, direction) {
        textFrame.showLabel(textFrameComponent, { text: text }, direction)
    }

    onTextChanged: _showLabel(text)
    Component.onCompleted: {
        __updateTextColor()
        _showLabel(text)
    }
    onVisibleChanged: {
        if (!visible)
            _spacePressed = false
    }
    onEnabledChanged: {
        if (!enabled)
            _spacePressed = false
    }

    onExclusiveGroupChanged: {
        if (__boundGroup && __boundGroup !== exclusiveGroup)
            __boundGroup.unbindCheckable(itemRoot)
        __boundGroup = exclusiveGroup
        if (exclusiveGroup)
            exclusiveGroup.bindCheckable(itemRoot)
    }

    function __updateTextColor() {
        var colour = getTextColor(mode)
        if (colour !== undefined)
            __textColor = colour
    }

    onModeChanged: {
        __updateTextColor()
        if (debug)
            console.log(text + " button mode changed to " + mode)
    }
    function __logLedmode() {
        console.log(text + " button ledmode changed to " + ledmode + " source " + led.source + " is Ov" + isOverlay)
    }
    onLedmodeChanged: {
        // Once the LED has taken the new mode, so the record names its new picture.
        if (debug)
            Qt.callLater(__logLedmode)
    }
    onStateChanged: {
        if (debug)
            console.log(text + " button state changed to " + state)
    }

    // X11 reports a held space bar as a release and a press per auto-repeat: only the real press
    // and the real release count, so the button clicks once. The events travel on to the parents.
    Keys.onPressed: {
        if (event.key === Qt.Key_Space && !event.isAutoRepeat)
            _spacePressed = true
        event.accepted = false
    }
    Keys.onReleased: {
        if (event.key === Qt.Key_Space && !event.isAutoRepeat) {
            _spacePressed = false
            accessiblePressAction()
        }
        event.accepted = false
    }

    BorderImage {
        id: buttonBackground
        readonly property real imageScale: itemRoot.height / 34
        scale: imageScale
        transformOrigin: Item.TopLeft
        width: itemRoot.width * (1 / imageScale)
        height: itemRoot.height * (1 / imageScale)
        border.left: 16
        border.right: 16
        border.top: 0
        border.bottom: 0
        source: itemRoot.isOverlay ? itemRoot.getOverlayForMode(itemRoot.mode) : itemRoot.getBackgroundForMode(itemRoot.mode)
    }

    Rectangle {
        anchors.fill: buttonBackground
        scale: buttonBackground.scale
        transformOrigin: Item.TopLeft
        color: "transparent"
        border.width: 2
        border.color: itemRoot.getHighlightForMode(itemRoot.mode)
        radius: buttonBackground.height / 2
        visible: itemRoot.activeFocus
    }

    SorvantaLabelAnimator {
        id: textFrame
        width: itemRoot.width
        height: buttonBackground.imageScale * 18
        anchors.centerIn: parent

        Component {
            id: textFrameComponent
            Text {
                horizontalAlignment: Text.AlignHCenter
                verticalAlignment: Text.AlignVCenter
                color: itemRoot.__textColor
                font: itemRoot.font
            }
        }
    }

    SorvantaLed {
        id: led
        // The lit dot's picture, for the debug record.
        readonly property url source: children[1].source
        anchors.verticalCenter: parent.verticalCenter
        anchors.right: parent.right
        anchors.rightMargin: 16
        visible: itemRoot.togglable
        ledOn: itemRoot.ledanimating || (itemRoot.togglable && itemRoot.toggled)
        mode: itemRoot.ledmode
        blinkStyle: itemRoot.ledanimation
        isOverlay: itemRoot.isOverlay
    }

    MouseArea {
        id: mousearea
        readonly property bool isMouseHovering: enabled
                                                && ((hoverEnabled && containsMouse)
                                                    || (itemRoot.manualHover && itemRoot.hoverText !== ""))
        anchors.fill: parent
        enabled: itemRoot.enabled && itemRoot.opacity > 0
        hoverEnabled: itemRoot.hoverText !== "" && !itemRoot.manualHover
        onClicked: itemRoot._clicked()
        onIsMouseHoveringChanged: {
            if (isMouseHovering)
                itemRoot._showLabel(itemRoot.hoverText, textFrame.directions.up)
            else
                itemRoot._showLabel(itemRoot.text, textFrame.directions.down)
        }
    }

    StateGroup {
        id: _state

        readonly property bool pressedLook: mousearea.pressed
                                            || (itemRoot.enabled && (itemRoot.pressed || itemRoot._spacePressed))
        readonly property bool disabledLook: !itemRoot.enabled && itemRoot._normalMode
        readonly property bool disabledOpaqueLook: !itemRoot.enabled && !itemRoot._normalMode

        // The conditions in their order decide, so a disabled button in defaultOpaqueMode is
        // "disabledOpaque".
        state: pressedLook ? "pressed" : disabledLook ? "disabled" : disabledOpaqueLook ? "disabledOpaque" : ""
        states: [
            State {
                name: "pressed"
                when: _state.pressedLook
                PropertyChanges {
                    target: itemRoot
                    opacity: Style.color.pressed
                }
            },
            State {
                name: "disabled"
                when: _state.disabledLook
                PropertyChanges {
                    target: itemRoot
                    opacity: Style.color.disabled
                }
            },
            State {
                name: "disabledOpaque"
                when: _state.disabledOpaqueLook
                PropertyChanges {
                    target: buttonBackground
                    opacity: Style.color.disabled
                }
                PropertyChanges {
                    target: textFrame
                    opacity: Style.color.disabledOpaqueText
                }
            }
        ]
        transitions: [
            Transition {
                from: ""
                to: "disabled"
                reversible: true
                NumberAnimation {
                    target: itemRoot
                    property: "opacity"
                    duration: Style.animations.disableAnimationDuration
                    easing.type: Easing.InOutSine
                }
            },
            Transition {
                from: ""
                to: "disabledOpaque"
                reversible: true
                // The caption's opacity changes at once, as the fade begins.
                PropertyAction {
                    target: textFrame
                    property: "opacity"
                }
                NumberAnimation {
                    targets: [itemRoot, buttonBackground]
                    property: "opacity"
                    duration: Style.animations.disableAnimationDuration
                    easing.type: Easing.InOutSine
                }
            }
        ]
    }
}
