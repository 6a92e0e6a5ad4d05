import QtQuick 2.4
import QtQuick.Controls 1.3
import Velmira 1.0
import SorvantaGammaCurveComponent 1.0
import "qrc:/SorvantaStyles"
import "qrc:/"

// Tone-curve correction: a channel (all, red, green or blue) chosen with four exclusive buttons,
// its white level, gamma and black level set with three sliders, the four curves drawn above them
// over a faint grid. The curve item holds the values; the panel publishes them as lists when the
// user has finished a change, and a host pushes a whole state with updateInternals. Reads the
// name asset (may be null) for the sliders' reference marks.
Item {
    id: itemRoot

    property int defaultSpacing: 5
    property var gamma: [0, 1, 1, 1]
    property var blackLevel: [0, 0, 0, 0]
    property var whiteLevel: [0, 0, 0, 0]
    property int color: 0
    property bool isGlobal: false
    property bool debug: false

    // The asset's defaults, or white 0, gamma 1, black 0 without one.
    readonly property var __iq: typeof asset !== "undefined" && asset && asset.iq ? asset.iq : null

    signal resetRGBLevels()

    width: parent ? parent.width : 0
    height: childrenRect.height

    onVisibleChanged: {
        if (visible)
            render()
    }

    function updateInternals(gwb, whiteLevel, blackLevel, gamma, c) {
        if (debug)
            console.log("updateInternals white" + whiteLevel + "black " + blackLevel + "gamma" + gamma + " color " + c
                        + "gammawhiteblack " + gwb)
        itemRoot.color = c
        curveComponent.setColor(c)
        curveComponent.setWhiteLevel(whiteLevel)
        curveComponent.setBlackLevel(blackLevel)
        curveComponent.setGamma(gamma)
        curveComponent.setRGBGammaWhiteBlack(gwb)
        var buttons = [[SorvantaGammaCurveComponent.Red, redButton], [SorvantaGammaCurveComponent.Green, greenButton],
                       [SorvantaGammaCurveComponent.Blue, blueButton], [SorvantaGammaCurveComponent.RGB, rgbButton]]
        var matched = false
        for (var i = 0; i < buttons.length && !matched; ++i) {
            if (Number(c) === Number(buttons[i][0])) {
                buttons[i][1].toggled = true
                matched = true
            }
        }
        if (!matched)
            console.log("color does not match any ")
        whiteLevelSlider.sliderComponent.value = curveComponent.whiteLevel()
        gammaSlider.sliderComponent.value = curveComponent.gamma()
        blackLevelSlider.sliderComponent.value = curveComponent.blackLevel()
        render()
    }

    function handleGammaColorChange(value) {
        curveComponent.setColor(value)
        blackLevelSlider.setValue(curveComponent.blackLevel())
        whiteLevelSlider.setValue(curveComponent.whiteLevel())
        gammaSlider.setValue(curveComponent.gamma())
        itemRoot.color = value
    }

    // A list is published only when it differs, so that its change tells the host of a change.
    function __publish(name, list) {
        if (JSON.stringify(itemRoot[name]) !== JSON.stringify(list))
            itemRoot[name] = list
    }

    function handleGammaChange(value, updateRequested) {
        curveComponent.handleGammaChange(value)
        if (updateRequested)
            __publish("gamma", curveComponent.gammaList())
    }

    function handleBlackLevelChange(value, updateRequested) {
        curveComponent.handleBlackLevelChange(value)
        if (updateRequested)
            __publish("blackLevel", curveComponent.blackLevelsList())
    }

    function handleWhiteLevelChange(value, updateRequested) {
        curveComponent.handleWhiteLevelChange(value)
        if (updateRequested)
            __publish("whiteLevel", curveComponent.whiteLevelsList())
    }

    function render() {
        curveComponent.render()
    }

    function printVariant(one) {
        var text = "obj {"
        for (var k in one)
            text += k + ":" + one[k] + ",\n"
        text += "}"
        if (debug)
            console.log(text)
    }

    // A level's text: whole numbers in the global variant, else halved with one decimal; zero
    // never shows a sign.
    function __levelText(valueDouble) {
        var text = isGlobal ? String(Math.round(valueDouble)) : (valueDouble / 2).toFixed(1)
        return Number(text) === 0 ? (isGlobal ? "0" : "0.0") : text
    }

    Column {
        anchors.left: parent.left
        anchors.right: parent.right

        Item { width: parent.width; height: 10 }

        ExclusiveGroup { id: buttonGroup }

        Item {
            id: iconButtonsArea
            width: parent.width
            height: iconButtons.height

            SorvantaIconButtonGroup {
                id: iconButtons
                anchors.horizontalCenter: parent.horizontalCenter

                SorvantaIconButton {
                    id: rgbButton
                    exclusiveGroup: buttonGroup
                    toggled: true
                    enabled: true
                    source: toggled ? "images/icon-rgb-on.png" : "images/icon-rgb.png"
                    onClicked: {
                        toggled = true
                        itemRoot.handleGammaColorChange(SorvantaGammaCurveComponent.RGB)
                    }
                }
                SorvantaIconButton {
                    id: redButton
                    exclusiveGroup: buttonGroup
                    source: toggled ? "images/icon-red-on.png" : "images/icon-red.png"
                    onClicked: {
                        toggled = true
                        itemRoot.handleGammaColorChange(SorvantaGammaCurveComponent.Red)
                    }
                }
                SorvantaIconButton {
                    id: greenButton
                    exclusiveGroup: buttonGroup
                    source: toggled ? "images/icon-green-on.png" : "images/icon-green.png"
                    onClicked: {
                        toggled = true
                        itemRoot.handleGammaColorChange(SorvantaGammaCurveComponent.Green)
                    }
                }
                SorvantaIconButton {
                    id: blueButton
                    exclusiveGroup: buttonGroup
                    source: toggled ? "images/icon-blue-on.png" : "images/icon-blue.png"
                    onClicked: {
                        toggled = true
                        itemRoot.handleGammaColorChange(SorvantaGammaCurveComponent.Blue)
                    }
                }
            }

            SorvantaIconButton {
                id: resetButton
                anchors.right: parent.right
                anchors.rightMargin: -6
                anchors.verticalCenter: parent.verticalCenter
                enabled: true
                source: pressed ? "images/icon-seams-reset-34-pressed.png" : "images/icon-seams-reset-34.png"
                onClicked: {
                    if (itemRoot.debug)
                        console.log("reset")
                    itemRoot.resetRGBLevels()
                }
            }
        }

        Item { width: parent.width; height: 25 }

        Item {
            id: gridItem
            height: 125
            width: height
            anchors.horizontalCenter: parent.horizontalCenter

            GridShaderEffect {
                source: gridItem
                linecolor: Style.color.foregroundBrightT
                lines: 4
                lineAlpha: 0.8
                onlyDrawInsideCircle: false
                visible: true
                layer.enabled: true
                layer.smooth: true
            }

            SorvantaGammaCurveComponent {
                id: curveComponent
                anchors.fill: parent
            }
        }

        Item { width: parent.width; height: 20 }

        SorvantaLabeledTwoStateSlider {
            id: whiteLevelSlider
            property real value: sliderComponent.value
            property real valueDouble: (value - sliderComponent.min) * 150 / (sliderComponent.max - sliderComponent.min) - 50
            property string valueString: itemRoot.__levelText(valueDouble)

            anchors.left: parent.left
            anchors.right: parent.right
            anchors.leftMargin: Style.margin.sectionLeftMargin
            anchors.rightMargin: Style.margin.sectionRightMargin
            label1Text: "White level"
            valueText: valueString
            valueUnitText: ""
            secondaryValue: itemRoot.__iq ? itemRoot.__iq.defaultValue(Velmira.IQItemWHITELEVEL) : 0
            sliderComponent.min: itemRoot.isGlobal ? -0.4375 : -0.21875
            sliderComponent.max: itemRoot.isGlobal ? 0.875 : 0.4375
            sliderComponent.stepSize: (sliderComponent.max - sliderComponent.min) / 150
            sliderComponent.value: secondaryValue

            onValueChanged: curveComponent.handleWhiteLevelChange(value)
            onValueModifiedByUser: {
                if (itemRoot.debug)
                    console.log("whiteLevel by user" + value)
                itemRoot.handleWhiteLevelChange(value, true)
            }
        }

        Item { width: parent.width; height: itemRoot.defaultSpacing }

        SorvantaLabeledTwoStateSlider {
            id: gammaSlider
            property real value: sliderComponent.value

            anchors.left: parent.left
            anchors.right: parent.right
            anchors.leftMargin: Style.margin.sectionLeftMargin
            anchors.rightMargin: Style.margin.sectionRightMargin
            label1Text: "Gamma"
            valueText: sliderComponent.value.toFixed(2)
            valueUnitText: ""
            secondaryValue: itemRoot.__iq ? itemRoot.__iq.defaultValue(Velmira.IQItemGAMMA) : 1
            sliderComponent.min: 0.5
            sliderComponent.max: 2.0
            sliderComponent.stepSize: 0.01
            sliderComponent.value: secondaryValue

            onValueChanged: curveComponent.handleGammaChange(value)
            onValueModifiedByUser: {
                if (itemRoot.debug)
                    console.log("Gamma by user " + value)
                itemRoot.handleGammaChange(value, true)
            }
        }

        Item { width: parent.width; height: itemRoot.defaultSpacing }

        SorvantaLabeledTwoStateSlider {
            id: blackLevelSlider
            property real value: sliderComponent.value
            property real valueDouble: (value - sliderComponent.min) * 200 / (sliderComponent.max - sliderComponent.min) - 100
            property string valueString: itemRoot.__levelText(valueDouble)

            anchors.left: parent.left
            anchors.right: parent.right
            anchors.leftMargin: Style.margin.sectionLeftMargin
            anchors.rightMargin: Style.margin.sectionRightMargin
            label1Text: "Black level"
            valueText: valueString
            valueUnitText: ""
            secondaryValue: itemRoot.__iq ? itemRoot.__iq.defaultValue(Velmira.IQItemBLACKLEVEL) : 0
            sliderComponent.min: itemRoot.isGlobal ? -0.1 : -0.05
            sliderComponent.max: itemRoot.isGlobal ? 0.1 : 0.05
            sliderComponent.stepSize: (sliderComponent.max - sliderComponent.min) / 200
            sliderComponent.value: secondaryValue

            onValueChanged: curveComponent.handleBlackLevelChange(value)
            onValueModifiedByUser: {
                if (itemRoot.debug)
                    console.log("Black Level by user " + value)
                itemRoot.handleBlackLevelChange(value, true)
            }
        }
    }
}
