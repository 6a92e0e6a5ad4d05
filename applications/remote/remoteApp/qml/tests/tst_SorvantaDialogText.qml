import QtQuick 2.5
import QtTest 1.2
import IxaTesting 1.0
import "qrc:/"
import "qrc:/SorvantaStyles"

// The fourteen named text styles of the dialogs.
Rectangle {
    id: host
    width: 480
    height: 400
    color: "#808080"

    SorvantaDialogText {
        id: subject
        x: 10
        y: 10
        text: "Line\nline"
    }
    // The same text in capitals, in the font the capitalised styles use.
    Text {
        id: capitals
        visible: false
        text: "LINE\nLINE"
    }

    Column {
        id: sheet
        x: 10
        y: 90
        spacing: 6

        Repeater {
            model: ["h1", "h2", "h3", "h4", "b1", "b2", "t1", "t2", "bt1", "bt2", "tb", "b4", "d1", "d2"]
            SorvantaDialogText {
                type: index + 1
                text: modelData + ": Ixa Remote dialog text"
            }
        }
    }

    TestCase {
        name: "SorvantaDialogText"
        when: windowShown

        function test_styles_data() {
            var light = SorvantaFonts.lightHeadline.name
            var regular = SorvantaFonts.regularText.name
            var bold = SorvantaFonts.boldHeadline.name
            return [
                { tag: "h1", type: subject.h1, family: light, size: 32, weight: Font.Light, caps: false, colour: "#5d8f3a", line: 32 },
                { tag: "h2", type: subject.h2, family: light, size: 20, weight: Font.Light, caps: false, colour: "#414141", line: 30 },
                { tag: "h3", type: subject.h3, family: light, size: 19, weight: Font.Light, caps: false, colour: "#414141", line: 19 },
                { tag: "h4", type: subject.h4, family: light, size: 19, weight: Font.Bold, caps: false, colour: "#414141", line: 19 },
                { tag: "b1", type: subject.b1, family: regular, size: 14, weight: Font.Normal, caps: true, colour: "#ffffff", line: 14 },
                { tag: "b2", type: subject.b2, family: regular, size: 14, weight: Font.Normal, caps: true, colour: "#414141", line: 14 },
                { tag: "t1", type: subject.t1, family: regular, size: 14, weight: Font.Normal, caps: false, colour: "#ffffff", line: 14 },
                { tag: "t2", type: subject.t2, family: regular, size: 14, weight: Font.Normal, caps: false, colour: "#414141", line: 14 },
                { tag: "bt1", type: subject.bt1, family: regular, size: 12, weight: Font.Normal, caps: false, colour: "#99979d", line: 20 },
                { tag: "bt2", type: subject.bt2, family: regular, size: 12, weight: Font.Normal, caps: false, colour: "#414141", line: 12 },
                { tag: "tb", type: subject.tb, family: bold, size: 12, weight: Font.Bold, caps: false, colour: "#414141", line: 12 },
                { tag: "b4", type: subject.b4, family: regular, size: 12, weight: Font.Normal, caps: false, colour: "#ffffff", line: 12 },
                { tag: "d1", type: subject.d1, family: light, size: 8, weight: Font.Light, caps: true, colour: "#99979d", line: 8 },
                { tag: "d2", type: subject.d2, family: light, size: 8, weight: Font.Light, caps: true, colour: "#414141", line: 8 }
            ]
        }

        function test_styles(data) {
            subject.type = data.type
            verify(data.family.length > 0)
            compare(subject.font.family, data.family)
            compare(subject.font.pixelSize, data.size)
            compare(subject.font.weight, data.weight)
            compare(subject.font.capitalization, data.caps ? Font.AllUppercase : Font.MixedCase)
            compare(subject.color, data.colour)
            compare(subject.lineHeightMode, Text.FixedHeight)
            compare(subject.lineHeight, data.line)
            // Every line is exactly the style's height.
            compare(subject.lineCount, 2)
            compare(subject.contentHeight, 2 * data.line)
            // Capitals are drawn, the text itself is unchanged.
            capitals.font = subject.font
            capitals.font.capitalization = Font.MixedCase
            if (data.caps)
                compare(subject.contentWidth, capitals.contentWidth)
            else
                verify(subject.contentWidth < capitals.contentWidth)
            compare(subject.text, "Line\nline")
        }

        function test_default_style_is_h1() {
            compare(sheet.children[0].type, 1)
            var fresh = Qt.createQmlObject('import "qrc:/"; SorvantaDialogText {}', host)
            compare(fresh.type, fresh.h1)
            compare(fresh.color, "#5d8f3a")
            compare(fresh.font.pixelSize, 32)
            compare(fresh.lineHeight, 32)
            fresh.destroy()
        }

        function test_unknown_style_warns_from_both_bindings_data() {
            return [{ tag: "0", type: 0 }, { tag: "15", type: 15 }]
        }

        function test_unknown_style_warns_from_both_bindings(data) {
            subject.type = subject.t2
            clearConsoleMessages()
            ignoreWarning("Invalid type: " + data.type)
            ignoreWarning("Invalid type: " + data.type)
            subject.type = data.type
            compare(consoleMessageCount("Invalid type: " + data.type), 2)
            compare(subject.color, "#ff0000")
            compare(subject.font.family, SorvantaFonts.dialogH1.family)
            compare(subject.font.pixelSize, 32)
            compare(subject.lineHeight, 32)
            compare(subject.contentHeight, 64)
            verify(subject.visible)
        }

        function test_switching_bt1_to_bt2_changes_colour_and_line_together() {
            subject.type = subject.bt1
            compare(subject.color, "#99979d")
            compare(subject.lineHeight, 20)
            subject.type = subject.bt2
            compare(subject.color, "#414141")
            compare(subject.lineHeight, 12)
        }

        // A caller's colour, or a font part of its own, replaces the style's binding.
        function test_caller_colour_and_font_replace_the_style() {
            var own = Qt.createQmlObject('import "qrc:/"; SorvantaDialogText { type: t1; color: "#123456" }', host)
            compare(own.color, "#123456")
            compare(own.font.pixelSize, 14)
            own.destroy()
            var sized = Qt.createQmlObject('import QtQuick 2.5; import "qrc:/"; '
                                           + 'SorvantaDialogText { type: t1; font.pixelSize: 18; font.weight: Font.Bold }', host)
            compare(sized.font.pixelSize, 18)
            compare(sized.font.weight, Font.Bold)
            compare(sized.lineHeight, 18)
            sized.destroy()
        }

        function test_sheet_of_styles() {
            verify(Screenshots.save(sheet, "dialog-text-styles").length > 0)
        }
    }
}
