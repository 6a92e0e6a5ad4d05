import QtQuick 2.5
import QtQuick.Window 2.2
import "qrc:/"
import "qrc:/SorvantaStyles"

// The program's message window: an application-modal dialog with an optional status icon, a
// primary and an informative text, a slot for the caller's items, a collapsible details text and
// a row of buttons that the caller describes. Return and Escape press the buttons marked for
// them; a button closes the window before its signal unless the caller closes it itself.
SorvantaApplicationWindow {
    id: rootItem

    property string text: ""
    property string informativeText: ""
    property string detailedText: ""
    property int detailsHeight: 150
    property bool manualClose: false
    property int icon: noIcon
    property url customIconUrl: ""
    // Descriptors { type, label, default, defaultAccept, defaultReject, width, enabled }, left to right.
    property var buttons: []
    default property alias contents: contents.data

    readonly property int noIcon: 0
    readonly property int successIcon: 1
    readonly property int warningIcon: 2
    readonly property int criticalIcon: 3
    readonly property int placeholderIcon: 4

    readonly property int acceptButton: 0
    readonly property int rejectButton: 1
    readonly property int discardButton: 2
    readonly property int helpButton: 3
    readonly property int yesButton: 4
    readonly property int noButton: 5

    property var _buttons: []
    property var _returnButton: undefined
    property var _escapeButton: undefined
    readonly property bool _hasIcon: icon !== noIcon || String(customIconUrl) !== ""
    // Root properties by the root's name: the texts' items carry the same names.
    readonly property bool _hasInformativeText: rootItem.informativeText !== ""
    readonly property bool _hasContent: contents.children.length > 0
    readonly property bool _hasDetailedText: rootItem.detailedText !== ""
    readonly property int _detailedViewHeight: detailsHeight
    readonly property bool _transitionRunning: transition1.running || transition2.running
    property int _contentMinHeight: 0
    property bool _buttonsValidated: false

    signal accept(var button)
    signal reject(var button)
    signal discard(var button)
    signal help(var button)
    signal yes(var button)
    signal no(var button)

    function open() {
        show()
    }

    function getIcon() {
        switch (icon) {
        case successIcon:
            return "qrc:/images/icon-dialog-success-60.png"
        case warningIcon:
            return "qrc:/images/icon-dialog-warning-60.png"
        case criticalIcon:
            return "qrc:/images/icon-dialog-critical-60.png"
        }
        return String(customIconUrl) === "" ? "" : customIconUrl
    }

    function _buttonPressed(button) {
        switch (button.type) {
        case acceptButton:
            if (!manualClose)
                close()
            accept(button)
            break
        case rejectButton:
            if (!manualClose)
                close()
            reject(button)
            break
        case discardButton:
            if (!manualClose)
                close()
            discard(button)
            break
        case yesButton:
            if (!manualClose)
                close()
            yes(button)
            break
        case noButton:
            if (!manualClose)
                close()
            no(button)
            break
        case helpButton:
            help(button)
            break
        default:
            console.warn("Invalid button type: " + button.type)
        }
    }

    // Completes the valid descriptors in place and rebuilds the row from them; Return and Escape
    // are let go first, so that they reach the new list's buttons only.
    function _validateButtons() {
        _buttonsValidated = true
        if (_returnButton)
            pressedKeys.removeTarget(_returnButton)
        if (_escapeButton)
            pressedKeys.removeTarget(_escapeButton)
        _returnButton = undefined
        _escapeButton = undefined
        var valid = []
        var entries = buttons ? buttons : []
        for (var i = 0; i < entries.length; ++i) {
            var button = entries[i]
            if (typeof button !== "object" || button === null) {
                console.warn("Invalid button provided (" + button + ")")
                continue
            }
            if (typeof button.type !== "number") {
                console.warn("Invalid button type: " + typeof button.type + " (" + button.type + ") ")
                continue
            }
            if (typeof button.label !== "string" && typeof button.label !== "function") {
                console.log("Setting default label for button")
                button.label = "Close"
            }
            if (typeof button.default !== "boolean")
                button.default = false
            if (typeof button.defaultAccept !== "boolean")
                button.defaultAccept = false
            if (typeof button.defaultReject !== "boolean")
                button.defaultReject = false
            valid.push(button)
        }
        // The old row's default button goes with it.
        buttonRepeater.defaultButton = null
        _buttons = valid
    }

    onButtonsChanged: _validateButtons()
    Component.onCompleted: {
        if (!_buttonsValidated)
            _validateButtons()
    }

    modality: Qt.ApplicationModal
    contentHeight: dialogContents.height
    contentWidth: _buttons.length > 2 ? 460 : 420

    onVisibleChanged: {
        if (visible) {
            // A row changed just before showing is laid out on the next frame; it counts now.
            buttonRow.forceLayout()
            _contentMinHeight = Math.ceil(dialogContents.height)
            contentMaximumHeight = _contentMinHeight
        } else {
            // However it was closed: held keys press nothing, the details are closed and the body
            // has the keys when the dialog is shown again.
            pressedKeys.reset()
            detailedTextContainer.state = ""
            dialogContents.forceActiveFocus()
        }
    }

    Item {
        id: dialogContents
        width: parent.width
        height: childrenRect.height
        focus: true

        Keys.forwardTo: [pressedKeys]
        KeyNavigation.tab: buttonRepeater.defaultButton

        PressedKeys {
            id: pressedKeys
        }

        Item {
            id: dialogIcon
            width: 50
            height: 50
            anchors.top: parent.top
            anchors.horizontalCenter: parent.horizontalCenter
            visible: rootItem._hasIcon

            // The 60-pixel picture overhangs the box by 5 on each side.
            Image {
                anchors.centerIn: parent
                source: rootItem.getIcon()
            }
        }

        SorvantaDialogText {
            id: primaryText

            readonly property real lastLineBaseline: (lineCount - 1) * lineHeight

            type: h2
            width: parent.width
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignHCenter
            text: rootItem.text
            anchors.baseline: rootItem._hasIcon ? dialogIcon.bottom : parent.top
            anchors.baselineOffset: rootItem._hasIcon ? 40 : 20
        }

        SorvantaDialogText {
            id: informativeText

            readonly property real lastLineBaseline: (lineCount - 1) * lineHeight

            type: bt1
            width: parent.width
            wrapMode: Text.WordWrap
            horizontalAlignment: Text.AlignHCenter
            text: rootItem.informativeText
            visible: rootItem._hasInformativeText
            anchors.baseline: primaryText.baseline
            anchors.baselineOffset: primaryText.lastLineBaseline + 40
        }

        Item {
            id: contents

            // The last text line above the caller's items.
            readonly property Item _lastText: rootItem._hasInformativeText ? informativeText : primaryText

            width: parent.width
            height: childrenRect.height
            anchors.top: _lastText.baseline
            anchors.topMargin: _lastText.lastLineBaseline + 20
        }

        Item {
            id: detailedTextContainer

            function showScrollbar() {
                if (detailedTextfieldContainer.flickable.contentHeight > rootItem._detailedViewHeight)
                    detailedTextfieldContainer.scrollbar.showScrollbar()
            }

            width: parent.width
            height: showDetailsButtonContainer.height
            visible: rootItem._hasDetailedText
            anchors.top: rootItem._hasContent ? contents.bottom : contents.top
            anchors.topMargin: 30

            Item {
                id: showDetailsButtonContainer
                width: parent.width
                height: 10

                Image {
                    id: triangleIcon

                    // Left of the label's centre by half the wider label, so the triangle keeps
                    // its place whichever label shows.
                    readonly property int offset: -Math.ceil(10 + Math.max(showMetrics.width, hideMetrics.width) / 2)

                    anchors.horizontalCenter: parent.horizontalCenter
                    anchors.horizontalCenterOffset: offset
                    source: "images/icon-dialog-show.png"

                    TextMetrics {
                        id: showMetrics
                        font: detailButtonText.font
                        text: detailButtonText.showDetailsText
                    }
                    TextMetrics {
                        id: hideMetrics
                        font: detailButtonText.font
                        text: detailButtonText.hideDetailsText
                    }
                }

                Text {
                    id: detailButtonText

                    readonly property string showDetailsText: qsTr("Show details")
                    readonly property string hideDetailsText: qsTr("Hide details")

                    height: parent.height
                    text: showDetailsText
                    color: Style.color.dialogForegroundMedium
                    verticalAlignment: Text.AlignVCenter
                    lineHeightMode: Text.FixedHeight
                    lineHeight: 8
                    font.family: SorvantaFonts.regularText.name
                    font.pixelSize: 8
                    font.capitalization: Font.AllUppercase
                    anchors.horizontalCenter: parent.horizontalCenter
                    anchors.verticalCenter: triangleIcon.verticalCenter
                    anchors.verticalCenterOffset: 0.5
                }

                // Ten pixels larger than the strip on every side.
                MouseArea {
                    anchors.fill: parent
                    anchors.margins: -10
                    enabled: !rootItem._transitionRunning
                    onClicked: detailedTextContainer.state = detailedTextContainer.state === "open" ? "" : "open"
                }
            }

            SorvantaFlickable {
                id: detailedTextfieldContainer

                function scrollToBeginning() {
                    flickable.contentY = 0
                }

                width: parent.width
                height: 0
                opacity: 0
                visible: false
                anchors.top: showDetailsButtonContainer.bottom
                anchors.topMargin: 30

                flickable.pixelAligned: true
                flickable.topMargin: 0
                flickable.bottomMargin: 0
                flickable.flickableDirection: Flickable.VerticalFlick
                flickable.clip: true
                flickable.contentHeight: detailedTextfield.height + 20
                flickable.interactive: flickable.contentHeight > flickable.height

                Text {
                    id: detailedTextfield
                    width: detailedTextfieldContainer.width
                    anchors.baseline: parent.top
                    anchors.baselineOffset: 20
                    wrapMode: Text.WordWrap
                    textFormat: Text.StyledText
                    color: Style.color.dialogForegroundMedium
                    font.family: SorvantaFonts.regularText.name
                    font.pixelSize: 12
                    text: rootItem.detailedText
                }
            }

            states: State {
                name: "open"
                PropertyChanges {
                    target: triangleIcon
                    source: "images/icon-dialog-hide-on.png"
                }
                PropertyChanges {
                    target: detailButtonText
                    text: detailButtonText.hideDetailsText
                    color: Style.color.dialogForegroundDark
                }
                PropertyChanges {
                    target: detailedTextfieldContainer
                    height: rootItem._detailedViewHeight - detailedTextfieldContainer.anchors.topMargin
                    opacity: 1
                    visible: true
                }
                PropertyChanges {
                    target: detailedTextContainer
                    height: showDetailsButtonContainer.height + rootItem._detailedViewHeight
                }
            }

            transitions: [
                Transition {
                    id: transition1
                    from: ""
                    to: "open"
                    SequentialAnimation {
                        // The window may now grow by the details' height.
                        ScriptAction {
                            script: rootItem.contentMaximumHeight = Math.ceil(rootItem._contentMinHeight + rootItem._detailedViewHeight)
                        }
                        PropertyAction {
                            target: detailedTextfieldContainer
                            property: "visible"
                        }
                        NumberAnimation {
                            targets: [detailedTextfieldContainer, detailedTextContainer]
                            properties: "opacity,height"
                            duration: 300
                            easing.type: Easing.OutSine
                        }
                        PropertyAction {
                            target: detailButtonText
                            property: "text"
                        }
                        PropertyAction {
                            target: triangleIcon
                            property: "source"
                        }
                        ScriptAction {
                            script: detailedTextContainer.showScrollbar()
                        }
                    }
                },
                Transition {
                    id: transition2
                    from: "open"
                    to: ""
                    SequentialAnimation {
                        ScriptAction {
                            script: detailedTextfieldContainer.scrollbar.hideScrollbar()
                        }
                        NumberAnimation {
                            targets: [detailedTextfieldContainer, detailedTextContainer]
                            properties: "opacity,height"
                            duration: 300
                            easing.type: Easing.OutSine
                        }
                        PropertyAction {
                            target: detailButtonText
                            property: "text"
                        }
                        PropertyAction {
                            target: triangleIcon
                            property: "source"
                        }
                        PropertyAction {
                            target: detailedTextfieldContainer
                            property: "visible"
                        }
                        PauseAnimation {
                            duration: 200
                        }
                        ScriptAction {
                            script: rootItem.contentMaximumHeight = Math.ceil(rootItem._contentMinHeight)
                        }
                        ScriptAction {
                            script: detailedTextfieldContainer.scrollToBeginning()
                        }
                    }
                }
            ]
        }

        Row {
            id: buttonRow
            spacing: 20
            anchors.horizontalCenter: parent.horizontalCenter
            anchors.top: rootItem._hasDetailedText ? detailedTextContainer.bottom
                                                   : rootItem._hasContent ? contents.bottom : contents._lastText.baseline
            anchors.topMargin: rootItem._hasDetailedText || rootItem._hasContent ? 48 : contents.anchors.topMargin + 28

            Repeater {
                id: buttonRepeater

                property Item defaultButton: null

                model: rootItem._buttons

                SorvantaButton {
                    id: button

                    // The completed descriptor itself: the model's copy of it loses its functions.
                    readonly property var descriptor: rootItem._buttons[index]
                    property string buttonLabel: typeof descriptor.label === "function" ? descriptor.label() : descriptor.label

                    text: buttonLabel
                    width: descriptor.width !== undefined ? descriptor.width : (rootItem._buttons.length > 2 ? 140 : 200)
                    height: implicitHeight
                    mode: descriptor.default ? activemode : normalMode
                    enabled: typeof descriptor.enabled === "function" ? descriptor.enabled() : true
                    onClicked: rootItem._buttonPressed(descriptor)

                    KeyNavigation.tab: buttonRepeater.itemAt((index + 1) % buttonRepeater.count)
                    KeyNavigation.backtab: buttonRepeater.itemAt((index + buttonRepeater.count - 1) % buttonRepeater.count)
                    KeyNavigation.right: KeyNavigation.tab
                    KeyNavigation.left: KeyNavigation.backtab

                    // Buttons complete in list order: the last default-accept button, or failing
                    // that the first default-reject one, is the Tab target; the first of each owns
                    // its key.
                    Component.onCompleted: {
                        if (descriptor.defaultAccept || (buttonRepeater.defaultButton === null && descriptor.defaultReject))
                            buttonRepeater.defaultButton = button
                        if (descriptor.defaultAccept && !rootItem._returnButton) {
                            rootItem._returnButton = button
                            pressedKeys.addTarget(Qt.Key_Return, button)
                        }
                        if (descriptor.defaultReject && !rootItem._escapeButton) {
                            rootItem._escapeButton = button
                            pressedKeys.addTarget(Qt.Key_Escape, button)
                        }
                    }
                }
            }
        }
    }
}
