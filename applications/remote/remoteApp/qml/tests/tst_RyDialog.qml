import QtQuick 2.4
import QtTest 1.2
import IxaTesting 1.0
import "qrc:/"
import "qrc:/SorvantaStyles"

// The older kit's dialog frame: its height from its children, the filled and the overlay looks
// over what lies behind, the content stacked under the title, a close button that changes nothing.
Rectangle {
    id: host
    width: 900
    height: 420
    color: "#203040"

    RyDialog {
        id: filled
        x: 10
        y: 10
        width: 420
        title: "Camera"
        Rectangle {
            width: 200
            height: 60
            color: "#406080"
        }
        Text {
            text: "Second item"
            color: "white"
        }
    }

    // Hatching behind the overlay dialog, so that its transparent fill shows.
    RyPattern1 {
        x: 460
        y: 10
        width: 420
        height: 300
    }
    RyDialog {
        id: overlay
        x: 460
        y: 10
        width: 420
        isOverlay: true
        title: "Overlay"
        Text {
            text: "Over the picture"
            color: "white"
        }
    }

    Component {
        id: emptyDialog
        RyDialog {
            width: 300
        }
    }
    Component {
        id: dialogWithContent
        RyDialog {
            width: 300
            Rectangle {
                width: 100
                height: 60
            }
            Rectangle {
                width: 50
                height: 40
            }
        }
    }

    SignalSpy {
        id: closeClicks
        signalName: "clicked"
    }

    TestCase {
        name: "RyDialog"
        when: windowShown

        function column(dialog) { return dialog.children[0] }
        function title(dialog) { return column(dialog).children[0] }
        function content(dialog) { return column(dialog).children[2] }
        function closeButton(dialog) { return dialog.children[1] }

        // Moves the pointer off the close button until it has left it: a move can be lost to the
        // display's own pointer events, so each look moves again, between two corner points.
        function pointerAway() {
            var step = 0
            tryVerify(function() {
                ++step
                mouseMove(host, host.width - 1 - step % 2, host.height - 1)
                return !closeButton(filled).children[1].visible
            }, 3000, "the pointer left the close button")
        }

        function init() {
            pointerAway()
        }

        // The title's 46-pixel lines, the 50-pixel spacer, the content and the 60-pixel bottom
        // padding, plus the 44-pixel top padding less the close button's 14.
        function test_height_follows_the_title_and_the_content_data() {
            return [
                { tag: "empty", component: emptyDialog, title: "Dialog", height: 46 + 50 + 60 + 30 },
                { tag: "two title lines", component: emptyDialog, title: "Camera\nsettings", height: 2 * 46 + 50 + 60 + 30 },
                { tag: "two items", component: dialogWithContent, title: "Dialog", height: 46 + 50 + 100 + 60 + 30 },
            ]
        }

        function test_height_follows_the_title_and_the_content(data) {
            var dialog = createTemporaryObject(data.component, host)
            verify(dialog)
            compare(dialog.title, "Dialog")
            dialog.title = data.title
            // The column lays out its items when the scene is next prepared.
            tryCompare(dialog, "height", data.height)
            compare(title(dialog).lineCount, data.title.split("\n").length)
            compare(closeButton(dialog).y, 14)
            compare(closeButton(dialog).x + closeButton(dialog).width, dialog.width - 14)
        }

        function test_declared_items_stack_under_the_title() {
            var items = content(filled).children
            compare(items.length, 2)
            compare(items[0].mapToItem(filled, 0, 0).y, 44 + 46 + 50)
            compare(items[0].mapToItem(filled, 0, 0).x, 40)
            compare(items[1].mapToItem(filled, 0, 0).y, 44 + 46 + 50 + 60)
            compare(content(filled).width, 420 - 80)
            compare(title(filled).font.family, SorvantaFonts.lightHeadline.name)
            compare(title(filled).font.pixelSize, 40)
        }

        function test_filled_and_overlay_looks_data() {
            return [
                { tag: "filled", dialog: filled, edge: "#5e8e3f", inside: "#5e8e3f" },
                { tag: "overlay", dialog: overlay, edge: "#ffffff", inside: "" },
            ]
        }

        // The edge columns and a stretch inside, away from texts: the overlay's inside is what
        // lies behind the frame when it is hidden.
        function test_filled_and_overlay_looks(data) {
            data.dialog.visible = false
            var behind = grabImage(data.dialog)
            data.dialog.visible = true
            var image = grabImage(data.dialog)
            var y = data.dialog.height - 20
            verify(Qt.colorEqual(image.pixel(0, y), data.edge), "edge " + image.pixel(0, y))
            verify(Qt.colorEqual(image.pixel(data.dialog.width - 1, y), data.edge))
            if (data.inside !== "") {
                verify(Qt.colorEqual(image.pixel(20, y), data.inside))
            } else {
                for (var dx = 0; dx < 6; ++dx)
                    compare(String(image.pixel(20 + dx, y)), String(behind.pixel(20 + dx, y)))
            }
            Screenshots.save(data.dialog, "dialog-" + data.tag)
        }

        function test_a_custom_background_fills_the_frame() {
            var dialog = createTemporaryObject(emptyDialog, host, { x: 10, y: 10, backgroundColor: "#804020" })
            verify(Qt.colorEqual(grabImage(dialog).pixel(5, dialog.height - 5), "#804020"))
            dialog.isOverlay = true
            verify(Qt.colorEqual(grabImage(dialog).pixel(0, dialog.height - 5), "#ffffff"))
        }

        function test_its_close_button_changes_nothing() {
            var before = grabImage(filled)
            var height = filled.height
            closeClicks.target = closeButton(filled)
            closeClicks.clear()
            mouseMove(closeButton(filled), 37, 13)
            Screenshots.save(filled, "dialog-close-hovered")
            mouseClick(closeButton(filled), 37, 13)
            compare(closeClicks.count, 1)
            pointerAway()
            verify(filled.visible)
            compare(filled.height, height)
            compare(filled.opacity, 1)
            verify(grabImage(filled).equals(before), "the frame looks as before")
        }
    }
}
