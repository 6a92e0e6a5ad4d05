import QtQuick 2.5
import QtQuick.Controls 1.3
import QtQuick.Window 2.2
import "qrc:/"
import "qrc:/SorvantaStyles"

// One of every kit component, as the start-up probe shows it. Later components join the column.
Window {
    width: 640
    height: 480
    visible: true
    color: Style.color.background

    ExclusiveGroup {
        id: group
    }

    Column {
        anchors.fill: parent
        anchors.margins: Style.margin.dialogMarginLeft
        spacing: 4

        SorvantaText {
            text: "SorvantaText"
        }
        SorvantaAnimatedEllipsis {}
        Repeater {
            model: 14
            SorvantaDialogText {
                type: index + 1
                text: "SorvantaDialogText " + (index + 1)
            }
        }
        Row {
            spacing: 4
            Repeater {
                model: 3
                SorvantaLed {
                    ledOn: true
                    mode: index + 1
                }
            }
            SorvantaLed {
                ledOn: true
                blinkStyle: blinkFast
            }
        }
        Row {
            spacing: 4
            SorvantaCircleBar {
                value: 0.4
                valueWarningLevel: 0.15
                valueCriticalLevel: 0.05
            }
            SorvantaBatteryBar {
                value: 0.4
            }
            SorvantaTemperatureBar {
                label: "Shell"
                temperature: 41
            }
        }
        SorvantaClockLabel {
            elapsedTime: 123456
        }
        SorvantaTickerLabel {
            elapsedFrames: 12345
        }
        SorvantaTimerLabel {}
        SorvantaEditableTimerLabel {
            inputText: "0:01:02:03"
        }
        SorvantaProgressBar {
            value: 0.5
        }
        Item {
            width: 100
            height: 20
            Flickable {
                id: probeFlickable
                anchors.fill: parent
                contentHeight: 40
            }
            SorvantaScrollIndicator {
                flickableParent: probeFlickable
            }
        }
        SorvantaIconButtonGroup {
            text: "GROUP"
            SorvantaIconButton {
                source: "qrc:/images/button-dot-active.png"
                togglable: true
                exclusiveGroup: group
            }
            SorvantaIconButton {
                source: "qrc:/images/button-dot-remote.png"
                togglable: true
                exclusiveGroup: group
            }
        }
        SorvantaAnimatedText {
            width: 200
            height: 16
            text: "SorvantaAnimatedText"
            color: Style.color.foreground
            font: SorvantaFonts.dialogB1
        }
        SorvantaButton {
            width: 200
            text: "SorvantaButton"
            hoverText: "hovered"
            togglable: true
            toggled: true
        }
        SorvantaSlider {
            width: 200
            stepSize: 1
            max: 10
            value: 4
        }
        SorvantaGroupHeader {
            label: "SorvantaGroupHeader"
            statusText: "status"
            isOpen: true
            SorvantaText {
                text: "group content"
            }
        }
        SorvantaFlickable {
            width: 200
            height: 30
            flickable.contentHeight: 60
            SorvantaText {
                text: "SorvantaFlickable"
            }
        }
        SorvantaFileDialog {
            title: "SorvantaFileDialog"
        }
        SorvantaTabView {
            width: 300
            enableBackgroundLine: true
            Tab {
                title: "SorvantaTabView"
            }
            Tab {
                title: "page"
            }
        }
        SorvantaDialogTableView {
            width: 200
            height: 60
            model: 3
            TableViewColumn {
                role: "display"
            }
        }
        SorvantaDialogSeparator {}
        SorvantaTabSelector {
            modelItems: ["SorvantaTabSelector", "two"]
        }
        SorvantaDialogCheckBox {
            width: 300
            text: "SorvantaDialogCheckBox"
            informativeText: "informative"
        }
        SorvantaDialogRadioButton {
            width: 300
            text: "SorvantaDialogRadioButton"
        }
        SorvantaDialogTextField {
            width: 240
            text: "SorvantaDialogTextField"
        }
        SorvantaDialogTextArea {
            height: 40
            text: "SorvantaDialogTextArea"
        }
        SorvantaDialogComboBox {
            width: 200
            model: ["SorvantaDialogComboBox"]
        }
        SorvantaDialogFileChooser {
            label: "SorvantaDialogFileChooser"
            defaultText: "none"
        }
        PressedKeys {
            width: 1
            height: 1
        }
        Row {
            spacing: 4
            SorvantaCloseButton {}
            SorvantaToggleButton {
                text: "SorvantaToggleButton"
                toggled: true
            }
        }
        SorvantaCheckbox {
            text: "SorvantaCheckbox"
            toggled: true
        }
        SorvantaSectionHeader {
            label: "SorvantaSectionHeader"
            hasPreviewIcon: true
            isOpen: true
            SorvantaText {
                text: "section content"
            }
        }
        SorvantaContentHeader {
            mode: modeActive
            Component.onCompleted: {
                showLabel("SorvantaContentHeader", "live")
                showMessage("SorvantaFlyInNotification")
            }
        }
        SorvantaTwoStateSlider {
            width: 200
            max: 2
            value: 1.2
            secondaryValue: 1
        }
        SorvantaSliderLabeled {
            width: 200
            label1Text: "SorvantaSliderLabeled"
            valueText: "4"
            sliderComponent.max: 10
            sliderComponent.stepSize: 1
            sliderComponent.value: 4
        }
        SorvantaLabeledTwoStateSlider {
            width: 200
            label1Text: "SorvantaLabeledTwoStateSlider"
            valueText: "1.20"
            sliderComponent.max: 2
            sliderComponent.value: 1.2
            secondaryValue: 1
        }
        SorvantaAudioSlider {
            width: 200
            label1Text: "SorvantaAudioSlider"
            label2Text: "dB"
            valueText: "10.0"
            togglableAutoGain: true
            sliderComponent.max: 20
            sliderComponent.value: 10
        }
        SorvantaStatusBar {
            width: 200
            SorvantaText {
                text: "SorvantaStatusBar"
            }
        }
        Item {
            width: 200
            height: 30
            SorvantaModalDialog {
                title: "SorvantaModalDialog"
            }
        }
        // The windows are made hidden, as the program makes them before it first shows them.
        SorvantaApplicationMainWindow {
            title: "SorvantaApplicationMainWindow"
        }
        SorvantaApplicationWindow {
            title: "SorvantaApplicationWindow"
        }
        SorvantaMessageDialog {
            title: "SorvantaMessageDialog"
            text: "SorvantaMessageDialog"
            detailedText: "details"
            buttons: [{ type: acceptButton, label: "OK", default: true, defaultAccept: true }]
        }
    }
}
