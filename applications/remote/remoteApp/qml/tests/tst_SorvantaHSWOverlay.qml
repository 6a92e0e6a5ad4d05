import QtQuick 2.4
import QtQuick.Window 2.2
import QtTest 1.2
import IxaTesting 1.0
import "qrc:/"

// The health-and-safety notice over the camera view: it asks to go away once after its time, on a
// click or on a key, each time it is shown, and shrinks its picture below 580 pixels of height.
Rectangle {
    id: host
    width: 600
    height: 600
    color: "#808080"

    SorvantaHSWOverlay {
        id: notice
        width: 600
        height: 580
        property double shownAt: 0
        property double dismissedAt: 0
        onVisibleChanged: if (visible) shownAt = Date.now()
        onDismiss: dismissedAt = Date.now()
    }

    SignalSpy { id: dismissals; target: notice; signalName: "dismiss" }
    WindowDriver { id: driver; testCase: testCase }

    TestCase {
        id: testCase
        name: "SorvantaHSWOverlay"
        when: windowShown

        function picture() { return notice.children[0] }

        function init() {
            notice.visible = false
            notice.focus = false
            notice.autoHideDelay = 8000
            notice.height = 580
            dismissals.clear()
        }

        // Shown, it takes the focus of its window.
        function show() {
            notice.visible = true
            compare(notice.focus, true)
        }

        function test_dismisses_after_its_time_each_time_it_shows() {
            notice.autoHideDelay = 300
            show()
            tryCompare(dismissals, "count", 1, 5000)
            verify(notice.dismissedAt - notice.shownAt >= 300 - 20, notice.dismissedAt - notice.shownAt)
            // It asks, its owner hides it.
            compare(notice.visible, true)
            notice.visible = false
            show()
            tryCompare(dismissals, "count", 2, 5000)
        }

        function test_dismisses_at_once_on_input_data() {
            return [
                { tag: "click", key: false },
                { tag: "key", key: true },
            ]
        }

        function test_dismisses_at_once_on_input(data) {
            show()
            if (data.key) {
                driver.activate(host.Window.window)
                compare(notice.activeFocus, true)
                keyClick(Qt.Key_A)
            } else {
                mouseMove(notice, 50, 50)
                mouseClick(notice, 50, 50)
            }
            compare(dismissals.count, 1)
        }

        function test_picture_scale_data() {
            return [
                { tag: "290 high", height: 290, scale: 0.5 },
                { tag: "580 high", height: 580, scale: 1 },
                { tag: "1024 high", height: 1024, scale: 1 },
            ]
        }

        function test_picture_scale(data) {
            notice.height = data.height
            compare(picture().scale, data.scale)
            compare(picture().width, 1024)
            compare(picture().height, 512)
            // Centred at any scale.
            compare(picture().x + picture().width / 2, notice.width / 2)
            compare(picture().y + picture().height / 2, data.height / 2)
            if (data.height === 290) {
                // The yellow frame lies inside the half-size picture (at full size it would lie
                // off the left edge), with black beside it.
                notice.visible = true
                verify(waitForRendering(host, 5000))
                var shot = grabImage(host)
                var frame = -1
                for (var x = 30; x < 80 && frame < 0; ++x) {
                    if (shot.red(x, 145) > 200 && shot.green(x, 145) > 150 && shot.blue(x, 145) < 100)
                        frame = x
                }
                verify(frame >= 44, "frame at " + frame)
                compare(shot.red(20, 145), 0)
                Screenshots.save(host, "hsw-overlay-290-high")
            }
        }
    }
}
