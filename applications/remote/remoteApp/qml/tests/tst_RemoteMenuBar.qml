import QtQuick 2.5
import QtQuick.Window 2.2
import QtTest 1.2
import IxaTesting 1.0
import CameraManager 1.0
import XVT 1.0

// The main window's menu bar in the program's window on the real camera manager and the loopback
// camera: its menus and texts, each menu opened by a click on the drawn bar, Disconnect (off without
// a camera, then its three steps by its key), the exposure aids and the other view items enabled by
// the stream and the view mode, the check items following and driving the camera view, Center View,
// Freeze on the space bar, the headset view ended when its item goes off, the problem report and the
// full-screen item.
Item {
    id: top
    width: 100
    height: 60

    MainWindowRigHost {
        id: host
    }
    // The stream's state and the freeze request, for a stream of a chosen kind without a camera
    // sending one; the preview's illuminant overrides are recorded.
    FakeFrameSource {
        id: frames
        property var overrides: []
        signal motionDataChanged(int roll, int pitch)
        signal cameraOrientationChanged(int orientationType)
        function setColorTemperatureOverride(kelvin) { overrides = overrides.concat([kelvin]) }
    }
    FakeHeadset { id: headset }
    Component {
        id: deviceFactory
        RecordingOvrDevice {}
    }
    Component {
        id: noticeDeviceFactory
        NoticeOvrDevice {}
    }

    WindowDriver {
        id: driver
        testCase: testCase
    }

    TestCase {
        id: testCase
        name: "RemoteMenuBar"
        when: windowShown

        property var window: null
        property var bar: window ? window.menuBar : null
        property var view: window ? window.previewContainer.cameraView : null

        function menu(name) {
            for (var i = 0; i < bar.menus.length; ++i)
                if (bar.menus[i].objectName === name)
                    return bar.menus[i]
            return null
        }
        function menuItem(menuName, name) {
            var items = menu(menuName).items
            for (var i = 0; i < items.length; ++i)
                if (items[i].objectName === name)
                    return items[i]
            return null
        }
        function viewItem(name) { return menuItem("viewMenu", name) }
        // The texts of a menu's items, separators as "-", hidden items left out.
        function texts(m) {
            var list = []
            for (var i = 0; i < m.items.length; ++i) {
                var it = m.items[i]
                if (it.visible)
                    list.push(it.text === undefined ? "-" : it.text)
            }
            return list
        }
        function key(k, modifiers) {
            driver.activate(window)
            keyClick(k, modifiers === undefined ? Qt.NoModifier : modifiers)
        }
        function awaitMode(state) {
            tryCompare(view.viewMode, "state", state, 5000)
            tryCompare(view, "transitionRunning", false, 5000)
        }
        function toGrid() {
            tryCompare(view, "transitionRunning", false, 5000)
            if (view.viewMode.hmdMode)
                view.disableHmd()
            tryCompare(view, "transitionRunning", false, 5000)
            if (!view.viewMode.multiCameraFisheyeMode)
                view.enableFisheye()
            awaitMode("multiCameraFisheyeMode")
        }
        function stream(on) {
            frames.signalStatus = on ? FrameSource.Streaming : FrameSource.NoSignal
        }

        function initTestCase() {
            compare(host.rig.error, "")
            host.gFrameSourceControl = frames
            frames.streamType = FrameSource.LiveStream
            window = host.open()
            verify(window !== null)
            // The view's transitions only need to end; their length is not what this is about.
            window.previewContainer.cameraView.animationDuration = 40
            tryCompare(window, "visible", true)
            verify(waitForRendering(window.contentItem, 5000))
        }

        function cleanup() {
            stream(false)
            frames.stillImageRequested = false
            view.useExternalOvrDevice = false
            view.externalOvrDevice = null
            headset.runtimeInstalled = false
            view.overExposureToggled = false
            view.underExposureToggled = false
            view.toggleShowMiddleexposure(false)
            view.toggleShowIlluminantOverride(false)
            toGrid()
        }

        function test_0_the_menus_and_their_items() {
            compare(bar.menus.length, 6)
            var titles = []
            for (var i = 0; i < bar.menus.length; ++i)
                titles.push(bar.menus[i].title)
            compare(titles, ["", "&File", "Connection", "\u200CView", "Window", "Help"])
            // On Linux, as on Windows, the Help menu carries About; the untitled application menu
            // is macOS's only.
            compare(menu("applicationMenu").visible, false)
            compare(texts(menu("fileMenu")), ["Preferences", "-", "E&xit"])
            compare(texts(menu("connectionMenu")), ["Disconnect"])
            compare(texts(menu("viewMenu")),
                    ["Show Clipping High", "Show Clipping Low", "Show Midrange", "-", "Show Preview Illuminant", "-",
                     "Spherical View", "Center View", "-", "Freeze", "-", "View in HMD", "Enter Full Screen"])
            var help = texts(menu("helpMenu"))
            compare(help[help.length - 1], "Report a problem with device")
            compare(help.indexOf("System Details\u200C"), help.length - 2)
            compare(help.slice(help.length - 4, help.length - 2), ["-", "\u200CAbout\u200C"])
            // The keys are the window's stored ones; Freeze has the space bar, and the full-screen
            // item has no key here (the window's own Ctrl+Meta+F toggles full screen).
            var keys = window.remoteShortcuts
            var bound = [["connectionMenu", "disconnectMenuItem", keys.disconnect],
                         ["viewMenu", "showClippingHighMenuItem", keys.showHighClipping],
                         ["viewMenu", "showClippingLowMenuItem", keys.showLowClipping],
                         ["viewMenu", "showMidrangeMenuItem", keys.showMidrange],
                         ["viewMenu", "showPreviewIlluminantMenuItem", keys.showPreviewIlluminant],
                         ["viewMenu", "projectionMenuItem", keys.rectilinarize],
                         ["viewMenu", "centerViewMenuItem", keys.hmdcenter],
                         ["viewMenu", "freezeMenuItem", "Space"],
                         ["viewMenu", "viewHMDMenuItem", keys.hmdmode],
                         ["viewMenu", "fullScreenMenuItem", ""]]
            for (var b = 0; b < bound.length; ++b)
                compare(menuItem(bound[b][0], bound[b][1]).shortcut, bound[b][2], bound[b][1])
            // The Help menu's About shows the window's About window.
            menuItem("helpMenu", "aboutMenuItem").trigger()
            tryCompare(window.aboutWindow, "shown", true, 5000)
            window.aboutWindow.hide()
            tryCompare(window.aboutWindow, "shown", false, 5000)
        }

        // Every menu opened as the user opens it, by a click on its title in the drawn bar.
        function test_1_each_menu_opens_from_the_bar() {
            // Nothing is drawn left of File: no empty title of an application menu.
            var app = menu("applicationMenu").__visualItem
            verify(!app || !app.visible, "an application menu's title in the bar")
            compare(menu("fileMenu").__visualItem.x, 0)
            Screenshots.save(menu("fileMenu").__visualItem.parent, "menu-bar-titles")
            var names = ["fileMenu", "connectionMenu", "viewMenu", "windowMenu", "helpMenu"]
            for (var i = 0; i < names.length; ++i) {
                var m = menu(names[i])
                driver.clickItem(window, m.__visualItem)
                tryCompare(m, "__popupVisible", true, 5000)
                var content = m.__contentItem
                verify(waitForRendering(content, 5000))
                Screenshots.save(content, "menu-" + names[i])
                m.__dismissMenu()
                tryCompare(m, "__popupVisible", false, 5000)
            }
            Screenshots.save(window.contentItem.parent, "menu-bar")
        }

        // Without a camera the item is off and its key does nothing; with one, the key ends the
        // connection as the user's (the camera sees it close), has the network restored and opens the
        // camera list, in this order.
        function test_disconnect_by_its_key() {
            var item = menuItem("connectionMenu", "disconnectMenuItem")
            var list = findChild(window, "sidePanel").deviceList
            var line = window.statusBarConnectionStatus
            compare(host.gCameraManager.activeCaptureDevice, null)
            compare(item.enabled, false)
            list.isOpen = false
            key(Qt.Key_K, Qt.ControlModifier | Qt.AltModifier)
            compare(list.isOpen, false)
            compare(line.connectionDisconnected, false)

            verify(host.rig.connectCamera(), "the camera connects")
            tryCompare(window.cameraStateMachine, "state", "standby")
            // The connection offered the camera's newer firmware: not what this asks about.
            window.firmwareUpdateNotifier.close()
            tryCompare(window.firmwareUpdateNotifier, "visible", false)
            compare(item.enabled, true)

            // The problem report, last of the Help menu, is offered while the camera is connected:
            // a click on it in the opened menu starts the report.
            var help = menu("helpMenu")
            var report = menuItem("helpMenu", "reportProblemsMenuItem")
            compare(help.items[help.items.length - 1], report)
            compare(report.enabled, true)
            driver.clickItem(window, help.__visualItem)
            tryCompare(help, "__popupVisible", true, 5000)
            verify(waitForRendering(help.__contentItem, 5000))
            Screenshots.save(help.__contentItem, "menu-helpMenu-connected")
            mouseMove(report.__visualItem, 20, report.__visualItem.height / 2)
            mouseClick(report.__visualItem, 20, report.__visualItem.height / 2)
            tryCompare(help, "__popupVisible", false, 5000)
            var reportFlow = findChild(window, "reportProblemDialog")
            tryCompare(reportFlow, "active", true, 5000)
            var confirmation = findChild(reportFlow.item, "createReportRoot")
            tryCompare(confirmation, "visible", true, 5000)
            // Cancelled as the user cancels it, which ends the report.
            driver.press(confirmation, Qt.Key_Escape)
            tryCompare(reportFlow, "active", false, 5000)

            list.isOpen = false
            // What the first step had done when the list opened.
            var whenOpened = null
            var record = function() {
                if (list.isOpen)
                    whenOpened = { ended: line.connectionDisconnected,
                                   camera: host.gCameraManager.activeCaptureDevice }
            }
            list.isOpenChanged.connect(record)
            key(Qt.Key_K, Qt.ControlModifier | Qt.AltModifier)
            list.isOpenChanged.disconnect(record)
            verify(whenOpened !== null, "the camera list opened")
            compare(whenOpened.ended, true)
            compare(whenOpened.camera, null)
            tryVerify(function() { return !host.rig.cameraHasClient() }, 5000, "the camera sees the connection close")
            tryCompare(window.cameraStateMachine, "state", "notconnected")
            compare(item.enabled, false)
            compare(report.enabled, false)
            line.connectionDisconnected = false
        }

        // The view items by the stream and the view mode: the exposure aids only on the fisheye
        // pictures of a stream, the projection switch on a stream outside the headset view, Center
        // View wherever there is a panorama to turn, stream or not, Freeze on a stream. The aids' key
        // acts only while they are on.
        function test_view_items_enabled_data() {
            var modes = { grid: "multiCameraFisheyeMode", stitch: "multiCameraStitchPreviewMode",
                          player: "sorvantaMode", hmd: "hmdMode" }
            var rows = [
                ["streaming grid", true, "grid", true, true, false],
                ["streaming stitched", true, "stitch", true, true, true],
                ["streaming 360", true, "player", false, true, true],
                ["streaming headset", true, "hmd", false, false, true],
                ["streaming grid, aids off in the view", true, "grid", false, true, false, false],
                ["no stream grid", false, "grid", false, false, false],
                ["no stream stitched", false, "stitch", false, false, true],
                ["no stream 360", false, "player", false, false, true],
                ["no stream headset", false, "hmd", false, false, true],
            ]
            return rows.map(function(r) {
                return { tag: r[0], streaming: r[1], mode: modes[r[2]], aids: r[3], projection: r[4], center: r[5],
                         clippingControls: r.length > 6 ? r[6] : true }
            })
        }
        function test_view_items_enabled(data) {
            stream(data.streaming)
            view.clippingControlsEnabled = data.clippingControls
            if (data.mode === "multiCameraStitchPreviewMode")
                view.enableStitchPreview()
            else if (data.mode === "sorvantaMode")
                view.enableSorvantaView(0, 0)
            else if (data.mode === "hmdMode")
                view.enableHmd()
            awaitMode(data.mode)
            var aids = ["showClippingHighMenuItem", "showClippingLowMenuItem", "showMidrangeMenuItem",
                        "showPreviewIlluminantMenuItem"]
            for (var i = 0; i < aids.length; ++i)
                compare(viewItem(aids[i]).enabled, data.aids, aids[i])
            compare(viewItem("projectionMenuItem").enabled, data.projection)
            compare(viewItem("projectionMenuItem").text, view.fisheyeEnabled ? "Spherical View" : "Fisheye View")
            compare(viewItem("centerViewMenuItem").enabled, data.center)
            compare(viewItem("freezeMenuItem").enabled, data.streaming)
            // No headset here: its item stays off.
            compare(viewItem("viewHMDMenuItem").enabled, false)
            key(Qt.Key_BracketRight, Qt.ControlModifier)
            compare(view.overExposureToggled, data.aids)
            view.clippingControlsEnabled = true
        }

        // The check marks show the camera view's aids and write the user's choice back to it: by
        // the keys, by a click on the item in the opened menu, and they keep following the view
        // when it changes by itself afterwards.
        function test_check_items_follow_and_drive_the_view() {
            stream(true)
            var high = viewItem("showClippingHighMenuItem")
            key(Qt.Key_BracketRight, Qt.ControlModifier)
            compare(view.overExposureToggled, true)
            compare(high.checked, true)
            view.toggleShowOverexposure()
            compare(high.checked, false)
            key(Qt.Key_Slash, Qt.ControlModifier)
            compare(view.middleExposureToggled, true)
            compare(viewItem("showMidrangeMenuItem").checked, true)
            // The preview's illuminant goes to the live source as its override, and off again.
            frames.overrides = []
            key(Qt.Key_L, Qt.ControlModifier)
            compare(view.illuminantOverrideToggled, true)
            compare(viewItem("showPreviewIlluminantMenuItem").checked, true)
            key(Qt.Key_L, Qt.ControlModifier)
            compare(frames.overrides, [view.illuminantOverrideValue, -1])

            var viewMenu = menu("viewMenu")
            var low = viewItem("showClippingLowMenuItem")
            driver.clickItem(window, viewMenu.__visualItem)
            tryCompare(viewMenu, "__popupVisible", true, 5000)
            verify(waitForRendering(viewMenu.__contentItem, 5000))
            mouseMove(low.__visualItem, 20, low.__visualItem.height / 2)
            Screenshots.save(viewMenu.__contentItem, "menu-viewMenu-streaming")
            mouseClick(low.__visualItem, 20, low.__visualItem.height / 2)
            tryCompare(viewMenu, "__popupVisible", false, 5000)
            compare(view.underExposureToggled, true)
            compare(low.checked, true)
            view.toggleShowUnderexposure()
            compare(low.checked, false)
        }

        // The projection's key switches between the fisheye pictures and the stitched panorama;
        // Center View turns the panorama and the headset back to straight ahead only where there is
        // one to turn.
        function test_projection_and_center_view_by_their_keys() {
            var device = deviceFactory.createObject(top)
            view.externalOvrDevice = device
            view.useExternalOvrDevice = true
            stream(true)
            key(Qt.Key_C)
            compare(device.recenters, 0)
            key(Qt.Key_V)
            awaitMode("multiCameraStitchPreviewMode")
            compare(viewItem("projectionMenuItem").text, "Fisheye View")
            key(Qt.Key_C)
            compare(device.recenters, 1)
            key(Qt.Key_V)
            awaitMode("multiCameraFisheyeMode")
            compare(viewItem("projectionMenuItem").text, "Spherical View")
            key(Qt.Key_C)
            compare(device.recenters, 1)
            view.useExternalOvrDevice = false
            view.externalOvrDevice = null
            device.destroy()
        }

        // The space bar freezes and unfreezes a stream; while the headset shows its runtime's notice
        // it only dismisses the notice.
        function test_freeze_on_the_space_bar() {
            key(Qt.Key_Space)
            compare(frames.stillImageRequested, false, "no stream, nothing to freeze")
            stream(true)
            key(Qt.Key_Space)
            compare(frames.stillImageRequested, true)
            compare(viewItem("freezeMenuItem").text, "Unfreeze")
            key(Qt.Key_Space)
            compare(frames.stillImageRequested, false)
            compare(viewItem("freezeMenuItem").text, "Freeze")

            headset.runtimeInstalled = true
            var device = noticeDeviceFactory.createObject(top)
            device.updateHmdConnection()
            tryCompare(device, "deviceFound", true, 5000)
            view.externalOvrDevice = device
            view.useExternalOvrDevice = true
            key(Qt.Key_H)
            awaitMode("hmdMode")
            tryCompare(view, "showHSWNotification", true, 5000)
            key(Qt.Key_Space)
            compare(device.dismissals, 1)
            compare(view.showHSWNotification, false)
            compare(frames.stillImageRequested, false)
            key(Qt.Key_Space)
            compare(frames.stillImageRequested, true)
            compare(device.dismissals, 1)
            view.disableHmd()
            awaitMode("multiCameraFisheyeMode")
            view.useExternalOvrDevice = false
            view.externalOvrDevice = null
            device.destroy()
        }

        // The headset view ends without the user when its item goes off: the stream stops, or the
        // headset goes away.
        function test_headset_view_ends_when_its_item_goes_off_data() {
            return [{ tag: "the stream stops", streamStops: true }, { tag: "the headset leaves", streamStops: false }]
        }
        function test_headset_view_ends_when_its_item_goes_off(data) {
            headset.runtimeInstalled = true
            var device = deviceFactory.createObject(top)
            device.updateHmdConnection()
            tryCompare(device, "deviceFound", true, 5000)
            view.externalOvrDevice = device
            view.useExternalOvrDevice = true
            var item = viewItem("viewHMDMenuItem")
            compare(item.enabled, false, "no stream")
            stream(true)
            compare(item.enabled, true)
            compare(item.text, "View in HMD")
            key(Qt.Key_H)
            awaitMode("hmdMode")
            compare(item.text, "View in Application")
            if (data.streamStops) {
                stream(false)
            } else {
                headset.runtimeInstalled = false
                device.updateHmdConnection()
                tryCompare(device, "deviceFound", false, 5000)
            }
            compare(item.enabled, false)
            awaitMode("multiCameraFisheyeMode")
            compare(view.hmdEnabled, false)
            view.useExternalOvrDevice = false
            view.externalOvrDevice = null
            device.destroy()
        }

        // The full-screen item and the window's own key both switch the window there and back.
        function test_full_screen() {
            var item = viewItem("fullScreenMenuItem")
            compare(item.text, "Enter Full Screen")
            item.trigger()
            tryCompare(window, "visibility", Window.FullScreen, 5000)
            compare(item.text, "Exit Full Screen")
            item.trigger()
            tryCompare(window, "visibility", Window.Windowed, 5000)
            key(Qt.Key_F, Qt.ControlModifier | Qt.MetaModifier)
            tryCompare(window, "visibility", Window.FullScreen, 5000)
            key(Qt.Key_F, Qt.ControlModifier | Qt.MetaModifier)
            tryCompare(window, "visibility", Window.Windowed, 5000)
            compare(item.text, "Enter Full Screen")
        }

        // The File menu by its mnemonic and the keyboard: Alt+F opens it, Down goes to Preferences
        // and Return opens the Preferences window.
        function test_preferences_from_the_keyboard() {
            driver.activate(window)
            var file = menu("fileMenu")
            keyPress(Qt.Key_Alt)
            keyClick(Qt.Key_F, Qt.AltModifier)
            keyRelease(Qt.Key_Alt)
            tryCompare(file, "__popupVisible", true, 5000)
            keyClick(Qt.Key_Down)
            compare(file.__currentIndex, 0)
            // The press closes the menu and its window goes: the release goes to the window that
            // has the keys then.
            keyPress(Qt.Key_Return)
            tryCompare(file, "__popupVisible", false, 5000)
            keyRelease(Qt.Key_Return)
            var loader = findChild(window, "preferencesDialog")
            tryCompare(loader, "active", true, 5000)
            tryCompare(loader.item, "visible", true, 5000)
            loader.item.hide()
            tryCompare(loader, "active", false, 5000)
        }

        // Last: File > Exit by the keyboard (Alt+F, then its mnemonic X) closes the window through
        // its closing handler.
        function test_zz_exit_closes_the_window() {
            driver.activate(window)
            var file = menu("fileMenu")
            keyPress(Qt.Key_Alt)
            keyClick(Qt.Key_F, Qt.AltModifier)
            keyRelease(Qt.Key_Alt)
            tryCompare(file, "__popupVisible", true, 5000)
            clearConsoleMessages()
            keyPress(Qt.Key_X)
            tryCompare(window, "visible", false, 5000)
            keyRelease(Qt.Key_X)
            compare(consoleMessageCount("Closing window do cleanup.."), 1)
        }
    }
}
