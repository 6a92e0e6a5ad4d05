import QtQuick 2.4
import QtTest 1.2
import XVT 1.0
import IxaTesting 1.0
import "qrc:/"

// The grid of the eight sensors and the stitched panorama in its place, on the real picture items,
// view manager and stitched preview: the cross-fade, the panorama's size, the reordering for an
// upside-down camera, the cells taking the sensors back when the grid shows, and a cell asking to
// be shown alone.
Item {
    id: cameraView
    width: 1000
    height: 400

    // The camera view's names the grid, its cells and the panorama read.
    property bool flippedCameraModel: false
    property bool flipViews: false
    property bool stitchModeMaximized: false
    property real __cameraSideLength: Math.min(width / multiCameraView.cameraColumns, height / multiCameraView.cameraRows)
    property bool fisheyeEnabled: true
    property bool viewEnabled: true
    property bool showUnderexposure: false
    property bool showOverexposure: false
    property bool showMiddleexposure: false
    property int middleZebraValueMin: 49
    property int middleZebraValueMax: 52
    property bool enableGrid: false
    property bool isRemote: false
    property var stitchSeamsAsset: null
    property var gFrameSourceControl: null
    function enableSorvantaView(yaw, pitch) {}

    Item {
        id: viewControls
        property bool isRemote: false
    }

    CameraModel { id: cameraModel }

    SensorFeed { id: feed }
    RecordingViewManager {
        id: multiCameraViewManager
        enabled: true
        provider: feed.provider
    }

    MultiCameraView {
        id: multiCameraView
        height: cameraView.height
        cameraView: cameraView
        cameraModel: cameraModel
        viewControls: viewControls
        multiCameraViewManager: multiCameraViewManager
    }

    // Picture items of another view, registered for every sensor as the panorama would.
    Repeater {
        id: rivals
        model: 8
        CameraView { width: 8; height: 8; visible: false; provider: feed.provider; sourceId: index }
    }

    Component { id: seamsAsset; SeamsAsset {} }

    SignalSpy { id: openRequests; target: multiCameraView; signalName: "openCamera" }
    SignalSpy { id: visibility; target: multiCameraView; signalName: "visibleChanged" }

    TestCase {
        name: "MultiCameraView"
        when: windowShown

        readonly property var captions: ["Side L", "Front L", "Front R", "Side R", "Top L", "Top R", "Bottom L", "Bottom R"]

        function grid() { return multiCameraView.cameraRepeater.parent }
        function panorama() { return multiCameraView.stitchedCameraView }
        function cell(i) { return multiCameraView.cameraRepeater.itemAt(i) }
        function caption(i) { return cell(i).view.children[1].children[1] }
        function sources() {
            var order = []
            for (var i = 0; i < cameraModel.count; ++i)
                order.push(cameraModel.get(i).sourceId)
            return order
        }
        function cellOfSource(sourceId) {
            for (var i = 0; i < multiCameraView.cameraRepeater.count; ++i) {
                if (cell(i).view.sourceId === sourceId)
                    return cell(i)
            }
            return null
        }
        // Captions by place in the grid, left to right and then the second row, once the grid has
        // placed the moved cells.
        function captionsByPlace() {
            verify(waitForItemPolished(grid(), 5000))
            var byPlace = []
            for (var i = 0; i < 8; ++i) {
                var c = cell(i)
                byPlace[Math.round(c.y / c.height) * 4 + Math.round(c.x / c.width)] = caption(i).text
            }
            return byPlace
        }

        function isRed(shot, x, y) {
            return shot.red(x, y) > 150 && shot.green(x, y) < 100 && shot.blue(x, y) < 100
        }

        function initTestCase() {
            feed.publish(64)
            for (var i = 0; i < 8; ++i)
                tryCompare(cell(i), "hasTexture", true, 5000)
        }

        function init() {
            multiCameraView.stitchPreviewEnabled = 0
            multiCameraView.visible = true
            cameraView.stitchModeMaximized = false
            if (cameraView.flippedCameraModel) {
                cameraView.flippedCameraModel = false
                cameraView.flipViews = false
            }
            compare(sources(), [0, 1, 2, 3, 4, 5, 6, 7])
            openRequests.clear()
            visibility.clear()
        }

        function test_cross_fade_data() {
            return [
                { tag: "grid", enabled: 0 },
                { tag: "half way", enabled: 0.5 },
                { tag: "panorama", enabled: 1 },
            ]
        }

        function test_cross_fade(data) {
            multiCameraView.stitchPreviewEnabled = data.enabled
            compare(grid().opacity, 1 - data.enabled)
            compare(grid().visible, data.enabled < 1)
            compare(panorama().opacity, data.enabled)
            compare(panorama().visible, data.enabled > 0)
            if (data.enabled > 0) {
                verify(waitForRendering(cameraView, 5000))
                Screenshots.save(cameraView, "grid-cross-fade-" + data.tag.replace(/ /g, "-"))
            }
        }

        function test_panorama_size_data() {
            return [
                { tag: "within the area", maximized: false, width: 800, height: 400, zoom: 20 },
                { tag: "maximised", maximized: true, width: 1000, height: 500, zoom: 24 },
            ]
        }

        function test_panorama_size(data) {
            cameraView.stitchModeMaximized = data.maximized
            compare(panorama().width, data.width)
            compare(panorama().height, data.height)
            // 2:1 and centred in the 1000 x 400 area.
            compare(panorama().x, (1000 - data.width) / 2)
            compare(panorama().y, (400 - data.height) / 2)
            compare(multiCameraView.stitchPreviewZoomLevelPercentage, data.zoom)
            // The grid of 200-pixel cells, centred.
            compare(grid().width, 800)
            compare(grid().height, 400)
            compare(grid().x, 100)
        }

        function test_two_flips_restore_the_order_and_keep_the_captions() {
            compare(captionsByPlace(), captions)
            verify(waitForRendering(cameraView, 5000))
            // The first place shows sensor 0 upright: its red square in the top-right quarter.
            verify(isRed(grabImage(cameraView), 233, 66))
            Screenshots.save(cameraView, "grid-normal")
            clearConsoleMessages()

            cameraView.flipViews = true
            cameraView.flippedCameraModel = true
            compare(consoleMessageCount("flipping views: This view has flippedCameraModel: true"), 1)
            compare(sources(), [3, 2, 1, 0, 7, 6, 5, 4])
            compare(captionsByPlace(), captions)
            verify(waitForRendering(cameraView, 5000))
            // There now sensor 3 upside down: its yellow square in the bottom-left quarter.
            var shot = grabImage(cameraView)
            verify(!isRed(shot, 233, 66))
            verify(shot.red(166, 133) > 150 && shot.green(166, 133) > 150 && shot.blue(166, 133) < 100)
            Screenshots.save(cameraView, "grid-flipped")

            cameraView.flippedCameraModel = false
            compare(consoleMessageCount("flipping views: This view has flippedCameraModel: false"), 1)
            compare(sources(), [0, 1, 2, 3, 4, 5, 6, 7])
            compare(captionsByPlace(), captions)
        }

        function test_flip_hides_and_shows_only_a_shown_panorama_data() {
            return [
                { tag: "grid shown", enabled: 0, hiddenByHost: false, changes: 0 },
                { tag: "panorama shown", enabled: 1, hiddenByHost: false, changes: 2 },
                { tag: "half way", enabled: 0.5, hiddenByHost: false, changes: 2 },
                { tag: "grid hidden by its host", enabled: 0, hiddenByHost: true, changes: 0 },
                { tag: "panorama hidden by its host", enabled: 1, hiddenByHost: true, changes: 0 },
            ]
        }

        // Shown again, the panorama takes the sensors in their new order; the grid's cells keep
        // their sensors when they move.
        function test_flip_hides_and_shows_only_a_shown_panorama(data) {
            multiCameraView.stitchPreviewEnabled = data.enabled
            if (data.hiddenByHost)
                multiCameraView.visible = false
            visibility.clear()
            multiCameraViewManager.clearRecord()
            cameraView.flipViews = true
            cameraView.flippedCameraModel = true
            compare(visibility.count, data.changes)
            compare(multiCameraView.visible, !data.hiddenByHost)
            compare(sources(), [3, 2, 1, 0, 7, 6, 5, 4])
            var calls = multiCameraViewManager.calls()
            if (data.changes === 0) {
                compare(calls.length, 0)
                return
            }
            // Every picture item under its own sensor, in the rows' new order (half way the grid's
            // cells as well as the panorama's items).
            var ids = multiCameraViewManager.registeredSourceIds()
            compare(ids.length, data.enabled === 1 ? 8 : 16)
            compare(ids.slice(0, 8), [3, 2, 1, 0, 7, 6, 5, 4])
            for (var i = 0; i < calls.length; ++i) {
                if (calls[i].call === "setCameraView")
                    compare(calls[i].view.sourceId, calls[i].sourceId)
            }
            compare(calls[calls.length - 1].call, "forceRefresh")
        }

        function live(cellItem) { return cellItem.view.children[0].children[1] }

        function test_showing_the_grid_takes_the_sensors_back_data() {
            return [
                { tag: "normal", flipped: false },
                { tag: "flipped", flipped: true },
            ]
        }

        // Each cell once in row order, then one refresh; the sensors are the cells' again.
        function test_showing_the_grid_takes_the_sensors_back(data) {
            cameraView.flipViews = data.flipped
            cameraView.flippedCameraModel = data.flipped
            multiCameraView.stitchPreviewEnabled = 1
            for (var i = 0; i < 8; ++i)
                multiCameraViewManager.setCameraView(i, rivals.itemAt(i))
            multiCameraViewManager.clearRecord()
            multiCameraView.stitchPreviewEnabled = 0
            var calls = multiCameraViewManager.calls()
            compare(calls.length, 9)
            for (var row = 0; row < 8; ++row) {
                compare(calls[row].call, "setCameraView")
                compare(calls[row].sourceId, cameraModel.get(row).sourceId)
                compare(calls[row].view, live(cell(row)))
            }
            compare(calls[8].call, "forceRefresh")
            for (var j = 0; j < 8; ++j)
                compare(registeredCameraView(multiCameraViewManager, j), live(cellOfSource(j)))
        }

        function test_backseam_convergence_kept_in_the_asset() {
            var asset = seamsAsset.createObject(cameraView, { customSettings: { backseamConvergence: 1.2 } })
            cameraView.stitchSeamsAsset = asset
            // The stored setting reaches the panorama through the view.
            tryCompare(multiCameraView, "stitchPreviewBackseamConvergence", 1.2, 5000)
            compare(panorama().backseamConvergence, 1.2)
            asset.forget()
            multiCameraView.stitchPreviewBackseamConvergence = 1.05
            multiCameraView.saveStitchPreviewBackseamConvergence()
            compare(asset.handOvers.length, 1)
            compare(asset.handOvers[0].keys, ["backseamConvergence"])
            compare(asset.handOvers[0].settings.backseamConvergence, 1.05)
            compare(asset.handOvers[0].reason, "Adjust backseam")
            cameraView.stitchSeamsAsset = null
            asset.destroy()
        }

        function test_double_click_opens_the_cell_data() {
            return [
                { tag: "normal", flipped: false, place: 5 },
                { tag: "flipped", flipped: true, place: 6 },
            ]
        }

        function test_double_click_opens_the_cell(data) {
            cameraView.flipViews = data.flipped
            cameraView.flippedCameraModel = data.flipped
            var target = cellOfSource(5)
            compare(target, cell(data.place))
            mouseMove(target, 100, 100)
            mouseDoubleClickSequence(target, 100, 100)
            compare(openRequests.count, 1)
            compare(openRequests.signalArguments[0][0], target)
        }
    }
}
