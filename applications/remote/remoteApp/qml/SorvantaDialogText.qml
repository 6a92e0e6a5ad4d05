import QtQuick 2.5
import "qrc:/SorvantaStyles"

// The dialogs' text: one of fourteen named styles, chosen by type, gives font, colour and line
// height. A caller's own color or font replaces the style's.
Text {
    id: rootItem

    property int type: h1
    readonly property int h1: 1
    readonly property int h2: 2
    readonly property int h3: 3
    readonly property int h4: 4
    readonly property int b1: 5
    readonly property int b2: 6
    readonly property int t1: 7
    readonly property int t2: 8
    readonly property int bt1: 9
    readonly property int bt2: 10
    readonly property int tb: 11
    readonly property int b4: 12
    readonly property int d1: 13
    readonly property int d2: 14

    // The style names in table order; the colour and font tables below follow it.
    readonly property var __styles: [h1, h2, h3, h4, b1, b2, t1, t2, bt1, bt2, tb, b4, d1, d2]

    color: {
        var style = __styles.indexOf(type)
        if (style < 0) {
            console.warn("Invalid type: " + type)
            return "red"
        }
        return [Style.color.dialogActive, Style.color.dialogForegroundDark, Style.color.dialogForegroundDark,
                Style.color.dialogForegroundDark, Style.color.dialogForegroundBright, Style.color.dialogForegroundDark,
                Style.color.dialogForegroundBright, Style.color.dialogForegroundDark, Style.color.dialogForegroundMedium,
                Style.color.dialogForegroundDark, Style.color.dialogForegroundDark, Style.color.dialogForegroundBright,
                Style.color.dialogForegroundMedium, Style.color.dialogForegroundDark][style]
    }
    font: {
        var style = __styles.indexOf(type)
        if (style < 0) {
            console.warn("Invalid type: " + type)
            return SorvantaFonts.dialogH1
        }
        return [SorvantaFonts.dialogH1, SorvantaFonts.dialogH2, SorvantaFonts.dialogH3, SorvantaFonts.dialogH4,
                SorvantaFonts.dialogB1, SorvantaFonts.dialogB2, SorvantaFonts.dialogT1, SorvantaFonts.dialogT2,
                SorvantaFonts.dialogBT1, SorvantaFonts.dialogBT2, SorvantaFonts.dialogTB, SorvantaFonts.dialogB4,
                SorvantaFonts.dialogD1, SorvantaFonts.dialogD2][style]
    }
    lineHeightMode: Text.FixedHeight
    lineHeight: type === h2 ? 30 : type === bt1 ? 20 : font.pixelSize
}
