import QtQuick 2.5
import QtTest 1.2
import IxaTesting 1.0
import CameraManager 1.0
import CaptureDevice 1.0
import "qrc:/"
import "qrc:/qml"
import "qrc:/SorvantaStyles"

// The CAMERAS group over the real camera manager on the test bearer: one saved camera and networks
// that come and go, the loopback camera joined, refused and dropped. The group's enabled state and
// indicator, opening on a camera found and a connection ended, closing a second after one is made
// unless the operator chose or the connection ended in between, the Wi-Fi notice, the context menu's items by status and
// their actions, and the rows in the manager's order.
Rectangle {
    id: root
    width: 330
    height: 760
    color: Style.color.background

    // The side panel's signal, answered by the main window with the camera's preferences.
    signal showCaptureDeviceInfo(var device)
    property bool debug: false
    readonly property var gCameraManager: host.gCameraManager

    RigHost {
        id: host
        savedCameras: [{ "name": "IXA_PC01000081", "identifier": "wlan-ixa-81", "autoConnect": false,
                         "cameraSerial": "PC01000081", "firmware": "", "calibration": 0, "warrantyId": "" }]
    }

    CameraConnectionState {
        id: cameraStateMachine
        property int disconnects: 0
        // The main window's: the status bar learns the end was asked for, then the manager drops it.
        function disconnect() {
            ++disconnects
            gCameraManager.disconnect()
        }
    }

    NetworkGroup {
        id: networkGroup
        y: 10
        width: root.width
        cameraStateMachine: cameraStateMachine
        onShowCaptureDeviceInfo: root.showCaptureDeviceInfo(captureDevice)
    }

    SignalSpy {
        id: showSpy
        signalName: "aboutToShow"
    }
    SignalSpy {
        id: hideSpy
        signalName: "aboutToHide"
    }
    SignalSpy {
        id: infoSpy
        target: root
        signalName: "showCaptureDeviceInfo"
    }

    TestCase {
        id: testCase
        name: "NetworkGroup"
        when: windowShown

        property var list: findChild(networkGroup, "availableNetworksListView")
        property var menu: findChild(networkGroup, "deviceContextMenu")
        property var notice: findChild(networkGroup, "wifierror")
        property var networks: []

        function camera(name) {
            var model = gCameraManager.model
            for (var row = 0; row < list.count; ++row) {
                var entry = entryAt(row)
                if (entry && entry.headertext === name)
                    return entry
            }
            return null
        }
        // The list's entries from top to bottom.
        function entries() {
            var found = []
            var items = list.contentItem.children
            for (var i = 0; i < items.length; ++i) {
                if (items[i].headertext !== undefined && items[i].visible && items[i].opacity > 0)
                    found.push(items[i])
            }
            found.sort(function(a, b) { return a.y - b.y })
            return found
        }
        function entryAt(row) { return entries()[row] }
        function names() { return entries().map(function(e) { return e.headertext + " " + e.deviceStatus }) }
        // The manager's rows, in its order.
        function modelNames() {
            var model = gCameraManager.model
            var rows = []
            for (var row = 0; row < model.count; ++row)
                rows.push(model.getItem(row).displayName + " " + model.getItem(row).status)
            return rows
        }
        function entryNamed(name) {
            var all = entries()
            for (var i = 0; i < all.length; ++i)
                if (all[i].headertext === name)
                    return all[i]
            return null
        }
        function entryWith(name, status) {
            var found = null
            tryVerify(function() {
                var all = entries()
                for (var i = 0; i < all.length; ++i)
                    if (all[i].headertext === name && all[i].deviceStatus === status)
                        found = all[i]
                return found !== null
            }, 5000, name + " with status " + status)
            return found
        }
        function appear(number) {
            var id = "wlan-ixa-" + number
            verify(host.rig.addNetwork(id, "IXA_PC010000" + number))
            networks.push(id)
        }
        function vanish(number) {
            verify(host.rig.removeNetwork("wlan-ixa-" + number))
        }
        function statusOf(name) {
            var e = entryNamed(name)
            return e ? e.deviceStatus : -1
        }
        function awaitStatus(name, status) {
            tryVerify(function() { return statusOf(name) === status }, 5000,
                      name + " reaches status " + status + " (has " + statusOf(name) + ")")
        }
        // Opens the entry's menu with a real right click; the menu pops up after the click.
        function openMenu(nameOrEntry) {
            var e = typeof nameOrEntry === "string" ? entryNamed(nameOrEntry) : nameOrEntry
            verify(e !== null && e !== undefined, nameOrEntry + " is listed")
            var name = e.headertext
            mouseMove(e, 100, 31)
            // The entry shows whole before it is clicked: the group and the list may still be growing.
            tryVerify(function() {
                return !list.clip && e.mapToItem(networkGroup, 0, e.height).y <= networkGroup.height
            }, 5000, "the entry shows: " + e.mapToItem(networkGroup, 0, e.height).y + " in " + networkGroup.height)
            // A window mapped meanwhile takes the focus and closes a popup at once: the operator
            // would right-click again.
            for (var attempt = 0; attempt < 3; ++attempt) {
                showSpy.clear()
                hideSpy.clear()
                mouseClick(e, 100, 31, Qt.RightButton)
                showSpy.wait(3000)
                if (hideSpy.count === 0)
                    break
            }
            compare(hideSpy.count, 0, "the menu stays open")
            compare(e.selected, true)
            compare(menu.selectedDevice.displayName, name)
            return e
        }
        function closeMenu() {
            menu.__dismissMenu()
            tryCompare(menu, "selectedDeviceItem", undefined)
        }
        function itemsOf() {
            return [0, 1, 2].map(function(i) { return { "text": menu.items[i].text, "enabled": menu.items[i].enabled } })
        }
        function compareItems(expected) {
            var items = itemsOf()
            for (var i = 0; i < 3; ++i) {
                compare(items[i].text, expected[i][0], "item " + (i + 1))
                compare(items[i].enabled, expected[i][1], items[i].text)
            }
        }
        // The entries from top to bottom as the manager's rows, once the moves have played.
        function awaitModelOrder() {
            tryVerify(function() { return JSON.stringify(names()) === JSON.stringify(modelNames()) }, 5000,
                      "the list " + names() + " shows the rows " + modelNames())
        }
        function settle() {
            // The height and move animations end before the rows' places are read.
            tryVerify(function() { return !list.clip }, 3000, "the list's height settled")
            wait(300)
        }

        function initTestCase() {
            compare(host.rig.error, "")
            showSpy.target = menu
            hideSpy.target = menu
        }

        function cleanup() {
            if (menu.selectedDeviceItem !== undefined)
                closeMenu()
            infoSpy.clear()
        }

        function test_0_a_saved_camera_in_and_out_of_reach_and_forgotten() {
            // The saved camera is listed from the start (whether before or after the group was made
            // decides whether it opened it).
            tryCompare(list, "count", 1)
            networkGroup.isOpen = true
            // The view tells of its new count once it has laid itself out, in the next frame.
            tryCompare(networkGroup, "enabled", true)
            compare(networkGroup.indicatorMode, networkGroup.indicatorError)
            awaitStatus("IXA PC01000081", CaptureDevice.NotInReach)
            // In reach: it may be joined.
            appear(81)
            awaitStatus("IXA PC01000081", CaptureDevice.Available)
            openMenu("IXA PC01000081")
            compareItems([["Connect", true], ["Forget This Camera", true], ["Show Camera Info", true]])
            menu.items[2].trigger()
            compare(infoSpy.count, 1)
            compare(infoSpy.signalArguments[0][0].displayName, "IXA PC01000081")
            closeMenu()
            // Its network goes: it stays, out of reach, and the menu offers no connection.
            vanish(81)
            awaitStatus("IXA PC01000081", CaptureDevice.NotInReach)
            var e = openMenu("IXA PC01000081")
            compareItems([["Connect", false], ["Forget This Camera", true], ["Show Camera Info", true]])
            // Forgotten while out of reach: gone from the list.
            menu.items[1].trigger()
            closeMenu()
            tryCompare(list, "count", 0)
            compare(gCameraManager.model.count, 0)
        }

        function test_1_an_empty_list_is_disabled_and_the_first_camera_opens_it() {
            compare(list.count, 0)
            compare(gCameraManager.wifiPowerStatus, true)
            tryCompare(networkGroup, "enabled", false)
            compare(networkGroup.indicatorMode, networkGroup.indicatorError)
            networkGroup.isOpen = false
            appear(90)
            tryCompare(list, "count", 1)
            tryCompare(networkGroup, "isOpen", true)
            compare(networkGroup.enabled, true)
            awaitStatus("IXA PC01000090", CaptureDevice.NewDevice)
            openMenu("IXA PC01000090")
            compareItems([["Connect", true], ["Forget This Camera", false], ["Show Camera Info", false]])
            closeMenu()
            // A second camera while the group is closed opens it again.
            networkGroup.isOpen = false
            appear(91)
            tryCompare(list, "count", 2)
            tryCompare(networkGroup, "isOpen", true)
            settle()
            compare(names(), ["IXA PC01000090 0", "IXA PC01000091 0"])
            awaitModelOrder()
            Screenshots.save(root, "camera-list-new")
        }

        function test_2_wifi_off_shows_the_notice_instead_of_the_list() {
            compare(list.count, 2)
            networkGroup.isOpen = false
            host.rig.setWifiRadio(false)
            tryCompare(gCameraManager, "wifiPowerStatus", false)
            compare(list.visible, false)
            compare(networkGroup.isOpen, true)
            compare(notice.isOpen, true)
            compare(notice.headertext, "WI-FI IS DISABLED")
            compare(notice.statustext, "Enable Wi-Fi in your network settings to<br> connect to camera.")
            compare(String(notice.icon), "qrc:/images/icon-notification-warning.png")
            compare(notice.mode, notice.modeAlert)
            compare(notice.timeOut, -1)
            compare(notice.autoHides, false)
            compare(notice.statusItem.maximumLineCount, 2)
            compare(networkGroup.indicatorMode, networkGroup.indicatorError)
            // The card grows open, then its content fades in.
            tryVerify(function() { return notice.height > 100 }, 3000, "the card opens")
            wait(700)
            Screenshots.save(root, "camera-list-wifi-disabled")
            host.rig.setWifiRadio(true)
            tryCompare(gCameraManager, "wifiPowerStatus", true)
            compare(notice.isOpen, false)
            compare(list.visible, true)
            // Cameras listed: the group stays open.
            compare(networkGroup.isOpen, true)
        }

        function test_3_wifi_back_on_closes_an_empty_group() {
            vanish(90)
            vanish(91)
            tryCompare(list, "count", 0)
            host.rig.setWifiRadio(false)
            tryCompare(gCameraManager, "wifiPowerStatus", false)
            // Nothing listed, yet enabled so that the notice shows.
            compare(networkGroup.enabled, true)
            compare(networkGroup.isOpen, true)
            compare(notice.isOpen, true)
            // Read as the radio comes back: a scan may list a camera of the rig's Wi-Fi soon after,
            // which opens the group again.
            var openWhenBack = null
            var look = function(on) {
                if (on && openWhenBack === null)
                    openWhenBack = networkGroup.isOpen
            }
            gCameraManager.wifiPowerStatusChanged.connect(look)
            host.rig.setWifiRadio(true)
            tryCompare(gCameraManager, "wifiPowerStatus", true)
            gCameraManager.wifiPowerStatusChanged.disconnect(look)
            compare(notice.isOpen, false)
            compare(openWhenBack, false)
        }

        // Busy: the camera's control address refused the connection, as a camera in use does.
        function test_4_a_refused_camera_is_busy_and_offers_no_connection() {
            verify(host.rig.startConnecting(true))
            awaitStatus("IXA PC01000042", CaptureDevice.Busy)
            compare(entryNamed("IXA PC01000042").headertext, "IXA PC01000042")
            compare(findChild(entryNamed("IXA PC01000042"), "statusText").text, "Not available. In use already")
            compare(networkGroup.indicatorMode, networkGroup.indicatorError)
            openMenu("IXA PC01000042")
            compareItems([["Connect", false], ["Forget This Camera", true], ["Show Camera Info", true]])
            closeMenu()
            gCameraManager.disconnect()
            tryCompare(gCameraManager, "connectionStatus", CameraManager.Disconnected)
        }

        // Joining: the menu offers to cancel and cancelling goes through the main window's state
        // machine. Joined: the group closes a second later; the open menu's first item follows the
        // camera's status live.
        function test_5_cancelling_joining_and_closing_a_second_after() {
            appear(81)
            appear(43)
            awaitStatus("IXA PC01000043", CaptureDevice.NewDevice)
            verify(host.rig.startConnecting(false))
            tryCompare(gCameraManager, "connectionStatus", CameraManager.Connecting)
            var joining = entryWith("IXA PC01000042", CaptureDevice.Connecting)
            settle()
            awaitModelOrder()
            compare(networkGroup.isOpen, true)
            openMenu(joining)
            compareItems([["Cancel Connection", true], ["Forget This Camera", false], ["Show Camera Info", true]])
            var before = cameraStateMachine.disconnects
            menu.items[0].trigger()
            closeMenu()
            compare(cameraStateMachine.disconnects, before + 1)
            tryCompare(gCameraManager, "connectionStatus", CameraManager.Disconnected)

            var connectedAt = 0
            var closedAt = 0
            var stampConnected = function(status) {
                if (status === CameraManager.Connected && connectedAt === 0)
                    connectedAt = Date.now()
            }
            var stampClosed = function() {
                if (!networkGroup.isOpen && closedAt === 0)
                    closedAt = Date.now()
            }
            gCameraManager.connectionStatusChanged.connect(stampConnected)
            networkGroup.isOpenChanged.connect(stampClosed)
            verify(host.rig.connectCamera(), "the camera connects")
            compare(networkGroup.indicatorMode, networkGroup.indicatorOk)
            tryVerify(function() { return closedAt > 0 }, 5000, "the group closes")
            gCameraManager.connectionStatusChanged.disconnect(stampConnected)
            networkGroup.isOpenChanged.disconnect(stampClosed)
            var after = closedAt - connectedAt
            // Coarse timers may fire up to 5 % early.
            verify(after >= 950, "closed " + after + " ms after the connection")

            networkGroup.isOpen = true
            settle()
            Screenshots.save(root, "camera-list-connected")
            var joined = entryWith("IXA PC01000042", CaptureDevice.Connected)
            openMenu(joined)
            compareItems([["Disconnect", true], ["Forget This Camera", false], ["Show Camera Info", true]])
            // The camera ends the connection while the menu is open: the item follows at once.
            host.rig.dropCamera()
            tryVerify(function() { return joined.deviceStatus !== CaptureDevice.Connected }, 5000, "the camera dropped")
            compare(menu.selectedDeviceStatus, joined.deviceStatus)
            compare(menu.items[0].text, joined.deviceStatus === CaptureDevice.Connecting ? "Cancel Connection" : "Connect")
            closeMenu()
            gCameraManager.disconnect()
            tryCompare(gCameraManager, "connectionStatus", CameraManager.Disconnected)
            // A connection ended with cameras listed opens the group.
            compare(networkGroup.isOpen, true)
        }

        function test_6_a_header_click_in_the_second_after_connecting_keeps_the_choice() {
            var clicks = 0
            // The operator closes and opens the group again at once when the connection is made.
            var operator = function(status) {
                if (status !== CameraManager.Connected || clicks > 0)
                    return
                clicks = 2
                mouseClick(networkGroup, 100, 15)
                mouseClick(networkGroup, 100, 15)
            }
            gCameraManager.connectionStatusChanged.connect(operator)
            verify(host.rig.connectCamera(), "the camera connects")
            gCameraManager.connectionStatusChanged.disconnect(operator)
            compare(clicks, 2)
            compare(networkGroup.isOpen, true)
            // Well past the second: still open.
            wait(1500)
            compare(networkGroup.isOpen, true)
            gCameraManager.disconnect()
            tryCompare(gCameraManager, "connectionStatus", CameraManager.Disconnected)
        }

        function test_7_a_left_click_joins_and_the_row_moves() {
            networkGroup.isOpen = true
            settle()
            awaitModelOrder()
            var e = entryNamed("IXA PC01000043")
            compare(e.deviceStatus, CaptureDevice.NewDevice)
            var rowBefore = entries().indexOf(e)
            var smallest = 1
            var watch = function() { smallest = Math.min(smallest, e.scale) }
            e.scaleChanged.connect(watch)
            // A left click on a new camera asks the manager for it; joining, its row moves.
            mouseMove(e, 100, 31)
            mouseClick(e, 100, 31)
            verify(gCameraManager.activeCaptureDevice !== null)
            compare(gCameraManager.activeCaptureDevice.displayName, "IXA PC01000043")
            compare(e.deviceStatus, CaptureDevice.Connecting)
            // The move takes 500 ms, and ends at full size.
            tryCompare(e, "scale", 1, 3000)
            settle()
            e.scaleChanged.disconnect(watch)
            awaitModelOrder()
            verify(entries().indexOf(e) !== rowBefore, "the row moved from " + rowBefore)
            // The move shrinks the entry on its way and restores it.
            compare(smallest, 0.8)
            gCameraManager.disconnect()
            tryCompare(gCameraManager, "connectionStatus", CameraManager.Disconnected)
        }

        // The close a second after connecting belongs to that connection: the radio switched off or
        // the camera gone within the second leaves the group open on its notice or its list.
        function test_8_an_end_within_the_second_keeps_the_group_open_data() {
            return [
                { tag: "radio off", end: function() { host.rig.setWifiRadio(false) }, notice: true,
                  undo: function() { host.rig.setWifiRadio(true); tryCompare(gCameraManager, "wifiPowerStatus", true) } },
                { tag: "camera gone", end: function() { host.rig.dropCamera() }, notice: false, undo: function() {} },
            ]
        }
        function test_8_an_end_within_the_second_keeps_the_group_open(data) {
            var connectedAt = 0
            var endedAt = 0
            var endOnConnection = function(status) {
                if (status !== CameraManager.Connected || connectedAt > 0)
                    return
                connectedAt = Date.now()
                data.end()
                endedAt = Date.now()
            }
            gCameraManager.connectionStatusChanged.connect(endOnConnection)
            host.rig.connectCamera()
            gCameraManager.connectionStatusChanged.disconnect(endOnConnection)
            verify(connectedAt > 0, "connected")
            tryVerify(function() { return gCameraManager.connectionStatus !== CameraManager.Connected }, 5000, "ended")
            // Past the second after the connection, with the end well inside it.
            verify(endedAt - connectedAt < 500, "ended " + (endedAt - connectedAt) + " ms after connecting")
            wait(1500)
            compare(networkGroup.isOpen, true)
            compare(notice.isOpen, data.notice)
            data.undo()
            gCameraManager.disconnect()
            tryCompare(gCameraManager, "connectionStatus", CameraManager.Disconnected)
        }
    }
}
