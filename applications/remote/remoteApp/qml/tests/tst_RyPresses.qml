import QtQuick 2.4
import QtTest 1.2
import IxaTesting 1.0
import "qrc:/"
import "qrc:/SorvantaStyles"

// The older kit's buttons under the pointer: the press dims, the release clicks wherever it
// happens, and a zero buttonOpacity hides them, with the check box's box still taking presses. Then
// the icon button's and the check box's own looks.
Rectangle {
    id: host
    width: 420
    height: 100
    color: Style.color.immersive

    RyButton {
        id: button
        x: 10
        y: 10
        width: 120
        property var opacityAtClick: []
        onClicked: opacityAtClick.push(opacity)
    }

    RyIconButton {
        id: iconButton
        x: 150
        y: 10
        property var opacityAtClick: []
        onClicked: opacityAtClick.push(opacity)
    }

    RyCheckbox {
        id: checkbox
        x: 210
        y: 17
        text: "Keep recording"
        property var opacityAtClick: []
        onClicked: opacityAtClick.push(checkbox.children[0].children[0].opacity)
    }

    SignalSpy {
        id: clicks
        signalName: "clicked"
    }

    TestCase {
        name: "RyPresses"
        when: windowShown

        function box() { return checkbox.children[0].children[0] }
        function captionText() { return checkbox.children[0].children[1].children[0] }

        function init() {
            var items = [button, iconButton, checkbox]
            for (var i = 0; i < items.length; ++i) {
                items[i].buttonOpacity = 1
                items[i].toggled = false
                items[i].opacityAtClick = []
            }
            iconButton.source = "images/icon-placeholder-34.png"
            mouseMove(host, host.width - 1, host.height - 1)
        }

        // dims: the item whose opacity the press changes.
        function test_press_dims_and_every_release_clicks_once_data() {
            var rows = []
            var controls = [
                { name: "button", target: button, dims: function() { return button } },
                { name: "icon button", target: iconButton, dims: function() { return iconButton } },
                { name: "check box", target: checkbox, dims: box }
            ]
            for (var c = 0; c < controls.length; ++c) {
                for (var opacity of [1, 0.5]) {
                    var row = Object.assign({}, controls[c])
                    row.tag = controls[c].name + " at " + opacity
                    row.buttonOpacity = opacity
                    rows.push(row)
                }
            }
            return rows
        }

        function test_press_dims_and_every_release_clicks_once(data) {
            clicks.target = data.target
            clicks.clear()
            data.target.buttonOpacity = data.buttonOpacity
            compare(data.dims().opacity, data.buttonOpacity)

            mousePress(data.target, 10, 10)
            compare(data.dims().opacity, Style.color.pressed)
            compare(clicks.count, 0)
            Screenshots.save(host, "pressed-" + data.tag.replace(/ /g, "-"))
            // Released far off the control.
            mouseMove(host, host.width - 2, host.height - 2, -1, Qt.LeftButton)
            compare(data.dims().opacity, Style.color.pressed)
            mouseRelease(host, host.width - 2, host.height - 2)
            compare(clicks.count, 1)
            compare(data.dims().opacity, data.buttonOpacity)
            compare(data.target.opacityAtClick, [data.buttonOpacity], "the opacity is back before clicked()")

            mouseClick(data.target, 10, 10)
            compare(clicks.count, 2)
            verify(!data.target.toggled, "a click leaves toggled to the owner")
        }

        function test_zero_opacity_data() {
            return [
                { tag: "button ignores the pointer", target: button, dims: function() { return button }, clicks: 0 },
                { tag: "icon button ignores the pointer", target: iconButton, dims: function() { return iconButton }, clicks: 0 },
                { tag: "check box's hidden box still clicks", target: checkbox, dims: box, clicks: 1 }
            ]
        }

        function test_zero_opacity(data) {
            clicks.target = data.target
            clicks.clear()
            data.target.buttonOpacity = 0
            compare(data.dims().opacity, 0)
            mousePress(data.target, 10, 10)
            compare(data.dims().opacity, data.clicks ? Style.color.pressed : 0)
            mouseRelease(data.target, 10, 10)
            compare(data.dims().opacity, 0)
            compare(clicks.count, data.clicks)
        }

        function test_check_box_caption_sits_beside_the_box_and_takes_no_clicks() {
            clicks.target = checkbox
            clicks.clear()
            compare(checkbox.width, 20)
            compare(checkbox.height, 20)
            var at = captionText().mapToItem(checkbox, 0, 0)
            compare(at.x, 32)
            compare(at.y, 2)
            compare(String(captionText().color), String(Style.color.foregroundT))
            compare(captionText().font.pixelSize, 12)
            mouseClick(checkbox, 40, 10)
            compare(clicks.count, 0)
            // Drawn outside the component's bounds, and kept when the box fades out.
            checkbox.buttonOpacity = 0
            var image = grabImage(host)
            var brightest = 0
            for (var x = checkbox.x + 32; x < checkbox.x + 32 + captionText().width; ++x)
                for (var y = checkbox.y + 2; y < checkbox.y + 18; ++y)
                    brightest = Math.max(brightest, image.red(x, y))
            verify(brightest > 150, "the caption shows, " + brightest)
            var boxImage = grabImage(checkbox)
            compare(boxImage.red(1, 10), 0x1f, "the box is hidden")
            Screenshots.save(host, "check-box-faded-out")
        }

        function test_icon_button_takes_its_icon_s_size() {
            compare(iconButton.width, 34)
            compare(iconButton.height, 34)
            iconButton.source = "images/icon-dialog-success-60.png"
            compare(iconButton.width, 60)
            compare(iconButton.height, 60)
        }

        // The centre of the icon and the box: empty, then filled by the selected picture.
        function test_toggled_shows_the_selected_picture_data() {
            return [
                { tag: "icon button", target: iconButton, at: [17, 17] },
                { tag: "check box", target: checkbox, at: [10, 10] }
            ]
        }

        function test_toggled_shows_the_selected_picture(data) {
            var plain = grabImage(data.target)
            data.target.toggled = true
            var selected = grabImage(data.target)
            var x = data.at[0], y = data.at[1]
            verify(selected.green(x, y) > plain.green(x, y) + 30,
                   "selected " + selected.green(x, y) + " against " + plain.green(x, y))
            Screenshots.save(host, "toggled-" + data.tag.replace(/ /g, "-"))
        }
    }
}
