import QtQuick 2.4
import QtTest 1.2
import "qrc:/SorvantaStyles"

// The style module as the documents read it: palette and colour function, durations, fonts.
TestCase {
    name: "Style"

    // An independent loader of the same file: its family is the one the style must report.
    FontLoader {
        id: regularFile
        source: "qrc:/fonts/QuelmPureTextRegular.ttf"
    }

    function fuzzyColour(actual, r, g, b, a, what) {
        fuzzyCompare(actual.r, r, 0.002, what + " red")
        fuzzyCompare(actual.g, g, 0.002, what + " green")
        fuzzyCompare(actual.b, b, 0.002, what + " blue")
        fuzzyCompare(actual.a, a, 0.002, what + " alpha")
    }

    function test_colours_data() {
        return [
            { tag: "transparent is white at alpha 0", colour: Style.color.transparent, rgba: [255, 255, 255, 0] },
            { tag: "remoteDimmed keeps green 134", colour: Style.color.remoteDimmed, rgba: [54, 134, 168, 0.3] },
            { tag: "remote has green 137", colour: Style.color.remote, rgba: [54, 137, 168, 1] },
            { tag: "foregroundT", colour: Style.color.foregroundT, rgba: [255, 255, 255, 0.75] },
            { tag: "panelBackground", colour: Style.color.panelBackground, rgba: [20, 20, 20, 1] },
            { tag: "dialogBackgroundHighlight", colour: Style.color.dialogBackgroundHighlight, rgba: [228, 228, 228, 1] },
            { tag: "rgba(255, 0, 0, 1) is opaque red", colour: Style.color.rgba(255, 0, 0, 1), rgba: [255, 0, 0, 1] },
            { tag: "rgba(0, 0, 0, 0.5) is half black", colour: Style.color.rgba(0, 0, 0, 0.5), rgba: [0, 0, 0, 0.5] },
            // The alpha is a fraction, never divided: 128 is limited to opaque.
            { tag: "rgba(0, 0, 0, 128) is opaque black", colour: Style.color.rgba(0, 0, 0, 128), rgba: [0, 0, 0, 1] },
            { tag: "rgba takes numbers as text", colour: Style.color.rgba("255", "0", "0", 1), rgba: [255, 0, 0, 1] }
        ]
    }

    function test_colours(data) {
        fuzzyColour(data.colour, data.rgba[0] / 255, data.rgba[1] / 255, data.rgba[2] / 255, data.rgba[3], data.tag)
    }

    function test_opacities_and_margins() {
        compare(Style.color.pressed, 0.3)
        compare(Style.color.disabled, 0.3)
        compare(Style.color.disabledOpaqueText, 0.7)
        compare(Style.margin.dialogPaddingTop, 44)
        compare(Style.margin.sectionRightMargin, 55)
        compare(propertyType(Style.margin, "dialogPaddingBottom"), "int")
        verify(isWritable(Style.color, "active"))
    }

    function test_durations_data() {
        return [
            { tag: "disableAnimationDuration", name: "disableAnimationDuration", type: "int", value: 400 },
            { tag: "blinkingNormalOnDuration", name: "blinkingNormalOnDuration", type: "double", value: 700 },
            { tag: "blinkingNormalOffDuration", name: "blinkingNormalOffDuration", type: "double", value: 500 },
            { tag: "blinkingFastOffDuration", name: "blinkingFastOffDuration", type: "double", value: 150 },
            { tag: "blinkingSignalOffDuration", name: "blinkingSignalOffDuration", type: "double", value: 1700 },
            { tag: "blinkingSignalOnAnimationDuration", name: "blinkingSignalOnAnimationDuration", type: "double", value: 0 }
        ]
    }

    function test_durations(data) {
        compare(propertyType(Style.animations, data.name), data.type)
        compare(Style.animations[data.name], data.value)
        verify(!isWritable(Style.animations, data.name), "durations are read-only")
    }

    function test_fonts() {
        // The loader itself, not its name.
        compare(SorvantaFonts.regularText.status, FontLoader.Ready)
        tryCompare(regularFile, "status", FontLoader.Ready)
        compare(SorvantaFonts.regularText.name, regularFile.name)
        compare(SorvantaFonts.regularText.name, "DejaVu Sans")
        verify(SorvantaFonts.lightHeadline.name.length > 0)

        compare(SorvantaFonts.dialogB1.capitalization, Font.AllUppercase)
        compare(SorvantaFonts.dialogT1.capitalization, Font.MixedCase)
        compare(SorvantaFonts.dialogB1.pixelSize, 14)
        compare(SorvantaFonts.dialogH1.family, SorvantaFonts.lightHeadline.name)
        compare(SorvantaFonts.dialogH1.weight, Font.Light)
        compare(SorvantaFonts.dialogTB.family, SorvantaFonts.boldHeadline.name)
        verify(!isWritable(SorvantaFonts, "dialogH1"), "fonts are read-only")
    }
}
