import QtQuick 2.5
import QtTest 1.2
import IxaTesting 1.0
import CaptureDevice 1.0
import "qrc:/"
import "qrc:/qml"
import "qrc:/SorvantaStyles"

// One camera of the camera list, for every status: its icon (the animated one while joining), the
// status line's text, colour and dimming, which entries a left click connects and which underline
// on hover, the right click's menu request, the press that dims and fades back, the client count.
Rectangle {
    id: host
    width: 330
    height: 62 * 7
    color: Style.color.background

    CaptureDeviceListItem {
        id: entry
        width: host.width
        headertext: "IXA_PC01000042"
    }

    // Every status at once, for the screenshot.
    Column {
        y: 62
        width: host.width
        Repeater {
            model: [CaptureDevice.NewDevice, CaptureDevice.NotInReach, CaptureDevice.Busy, CaptureDevice.Available,
                    CaptureDevice.Connecting, CaptureDevice.Connected]
            CaptureDeviceListItem {
                width: host.width
                headertext: "IXA_PC0100005" + index
                deviceStatus: modelData
                connectedAdditionalClients: modelData === CaptureDevice.Connected ? 2 : 0
                selected: modelData === CaptureDevice.Busy
            }
        }
    }

    SignalSpy {
        id: connectSpy
        target: entry
        signalName: "connectionRequest"
    }
    SignalSpy {
        id: menuSpy
        target: entry
        signalName: "openContextMenu"
    }

    TestCase {
        id: testCase
        name: "CaptureDeviceListItem"
        when: windowShown

        function part(name) { return findChild(entry, name) }
        function colour(c) { return String(c) }
        function leave() { mouseMove(host, host.width - 1, host.height - 1) }

        function init() {
            leave()
            // The fade back after the previous test's click ends first.
            tryCompare(entry, "opacity", 1)
            entry.deviceStatus = CaptureDevice.Available
            entry.connectedAdditionalClients = 0
            entry.selected = false
            connectSpy.clear()
            menuSpy.clear()
        }

        function test_statuses_data() {
            var green = Style.color.activeMedium
            var plain = Style.color.foregroundT
            var warning = "qrc:/images/icon-notification-warning-16.png"
            return [
                { tag: "new camera", status: CaptureDevice.NewDevice, icon: "qrc:/images/icon-notification-add-device-16.png",
                  iconOpacity: 1, sprite: 0, text: "New camera", colour: green, dim: 1, clicks: true, underline: true },
                { tag: "available", status: CaptureDevice.Available,
                  icon: "qrc:/images/icon-notification-notconnected-16.png", iconOpacity: 1, sprite: 0,
                  text: "Not connected", colour: plain, dim: 1, clicks: true, underline: true },
                { tag: "connected", status: CaptureDevice.Connected, icon: "qrc:/images/icon-notification-success-16.png",
                  iconOpacity: 1, sprite: 0, text: "Connected", colour: green, dim: 1, clicks: false, underline: false },
                { tag: "connecting", status: CaptureDevice.Connecting,
                  icon: "qrc:/images/icon-notification-attempting-16.png", iconOpacity: 0, sprite: 1, text: "Connecting",
                  colour: green, dim: 1, clicks: true, underline: false },
                { tag: "not in reach", status: CaptureDevice.NotInReach, icon: warning, iconOpacity: 1, sprite: 0,
                  text: "Not in reach", colour: plain, dim: Style.color.disabled, clicks: false, underline: false },
                { tag: "busy", status: CaptureDevice.Busy, icon: warning, iconOpacity: 1, sprite: 0,
                  text: "Not available. In use already", colour: plain, dim: 1, clicks: true, underline: false },
            ]
        }
        function test_statuses(data) {
            entry.deviceStatus = data.status
            var icon = part("statusIcon")
            compare(String(icon.source), data.icon)
            tryCompare(icon, "status", Image.Ready)
            compare(icon.width, 16)
            compare(icon.opacity, data.iconOpacity)
            compare(part("connectingSprite").opacity, data.sprite)
            // Shown, a sprite has its window drawn anew every frame, even standing still.
            compare(part("connectingSprite").visible, data.sprite === 1)
            compare(part("statusText").text, data.text)
            compare(colour(part("statusText").color), colour(data.colour))
            compare(part("statusText").opacity, data.dim)
            compare(part("nameText").opacity, data.dim)
            compare(entry.opacity, 1)
            // The status sign is drawn where the icon cell is: a visible pixel in its middle.
            var shown = data.sprite ? part("connectingSprite") : icon
            var at = shown.mapToItem(host, 0, 0)
            at = { "x": Math.round(at.x), "y": Math.round(at.y) }
            var shot = grabImage(host)
            var drawn = false
            for (var y = 0; y < 16; ++y)
                for (var x = 0; x < 16; ++x)
                    if (!Qt.colorEqual(shot.pixel(at.x + x, at.y + y), Style.color.background))
                        drawn = true
            verify(drawn, "the status sign is drawn")

            // Hovered: underlined only where a click joins a camera not yet joined.
            mouseMove(entry, 100, 31)
            compare(part("nameText").font.underline, data.underline)
            mouseClick(entry, 100, 31, Qt.LeftButton)
            compare(connectSpy.count, data.clicks ? 1 : 0)
            // The menu opens whatever the status, with the entry itself.
            mouseClick(entry, 100, 31, Qt.RightButton)
            compare(menuSpy.count, 1)
            compare(menuSpy.signalArguments[0][0], entry)
            compare(connectSpy.count, data.clicks ? 1 : 0)
            leave()
            compare(part("nameText").font.underline, false)
        }

        function test_the_name_is_in_capitals_and_no_status_shows_nothing() {
            compare(part("nameText").font.capitalization, Font.AllUppercase)
            compare(part("nameText").font.pixelSize, 16)
            entry.deviceStatus = -1
            compare(String(part("statusIcon").source), "")
            compare(part("statusText").text, "")
            compare(part("connectingSprite").opacity, 0)
        }

        function test_the_connecting_sign_starts_on_its_first_frame() {
            var sprite = part("connectingSprite")
            entry.deviceStatus = CaptureDevice.Connecting
            verify(sprite.running)
            compare(sprite.currentFrame, 0)
            compare(sprite.frameCount, 5)
            tryVerify(function() { return sprite.currentFrame > 0 }, 3000, "the ring steps on")
            // Left and joined again: from the first dot, not where it stopped.
            entry.deviceStatus = CaptureDevice.Available
            compare(sprite.opacity, 0)
            entry.deviceStatus = CaptureDevice.Connecting
            compare(sprite.currentFrame, 0)
            verify(sprite.running)
            compare(sprite.opacity, 1)
        }

        function test_a_press_dims_at_once_and_fades_back_in_100_ms() {
            // Busy: clickable and never underlined, so the release goes to the base state.
            entry.deviceStatus = CaptureDevice.Busy
            var released = 0
            var restored = 0
            var partial = false
            var watch = function() {
                if (entry.opacity > Style.color.pressed && entry.opacity < 1)
                    partial = true
                if (entry.opacity === 1 && released > 0 && restored === 0)
                    restored = Date.now()
            }
            entry.opacityChanged.connect(watch)
            mouseMove(entry, 100, 31)
            mousePress(entry, 100, 31, Qt.LeftButton)
            compare(entry.opacity, Style.color.pressed)
            released = Date.now()
            mouseRelease(entry, 100, 31, Qt.LeftButton)
            tryVerify(function() { return restored > 0 }, 3000, "the entry is back at full opacity")
            entry.opacityChanged.disconnect(watch)
            // The tests' render loop animates by the wall clock: the fade takes its 100 ms at least.
            var took = restored - released
            verify(took >= 95, "back after " + took + " ms")
            verify(partial, "a fade, not a cut")
            compare(connectSpy.count, 1)
        }

        function test_a_pressed_entry_loses_its_underline() {
            entry.deviceStatus = CaptureDevice.NewDevice
            mouseMove(entry, 100, 31)
            compare(part("nameText").font.underline, true)
            mousePress(entry, 100, 31, Qt.LeftButton)
            compare(part("nameText").font.underline, false)
            mouseRelease(entry, 100, 31, Qt.LeftButton)
            compare(part("nameText").font.underline, true)
        }

        function test_other_clients_data() {
            return [
                { tag: "none", clients: 0, visible: false },
                { tag: "below none", clients: -1, visible: false },
                { tag: "two", clients: 2, visible: true, text: "+2 more" },
            ]
        }
        function test_other_clients(data) {
            entry.deviceStatus = CaptureDevice.Connected
            entry.connectedAdditionalClients = data.clients
            var extra = part("extraClientsText")
            compare(extra.visible, data.visible)
            if (data.visible) {
                compare(extra.text, data.text)
                compare(colour(extra.color), colour(Style.color.activeMedium))
                // Beside the status line, on the same row.
                var line = part("statusText")
                compare(extra.y, line.y)
                // The row places it at its next layout pass.
                tryVerify(function() { return extra.x >= line.x + line.width + 4 }, 2000,
                          "after the status line: " + extra.x)
            }
        }

        function test_the_frame_shows_while_selected_and_a_long_status_wraps() {
            var frame = part("selectionFrame")
            compare(frame.opacity, 0)
            entry.selected = true
            tryCompare(frame, "opacity", 1, 2000)
            entry.selected = false
            tryCompare(frame, "opacity", 0, 2000)
            // The longest status line on a narrow entry: two lines, inside the entry.
            entry.width = 150
            entry.deviceStatus = CaptureDevice.Busy
            var line = part("statusText")
            verify(line.lineCount > 1, line.lineCount + " line(s)")
            verify(line.mapToItem(entry, line.width, 0).x <= entry.width)
            entry.width = host.width
        }

        function test_z_screenshot_of_every_status() {
            Screenshots.save(host, "camera-list-entries")
        }
    }
}
