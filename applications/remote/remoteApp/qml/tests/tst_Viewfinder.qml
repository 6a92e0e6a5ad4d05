import QtQuick 2.4
import QtTest 1.2
import XVT 1.0
import IxaTesting 1.0
import "qrc:/"
import "qrc:/SorvantaStyles"

// A grid cell of the real picture item on the real view manager, fed the sensors' generated
// pictures: registration, capture for the aids and the grid, the flip, the caption's rules with the
// double click they allow, and the placeholder's timing.
Rectangle {
    id: host
    width: 420
    height: 220
    color: "#000000"

    // The camera view's names the cells read.
    Item {
        id: cameraView
        property bool fisheyeEnabled: true
        property bool viewEnabled: true
        property bool showUnderexposure: false
        property bool showOverexposure: false
        property bool showMiddleexposure: false
        property int middleZebraValueMin: 49
        property int middleZebraValueMax: 52
        property bool enableGrid: false
        property bool flipViews: false
        property bool isRemote: false
    }
    property bool flippedCameraModel: false
    property var gFrameSourceControl: null
    // What the cells are handed; a delegate's own names would hide the ids.
    property alias cameraView: cameraView
    property alias multiCameraView: multiCameraView
    property alias multiCameraViewManager: multiCameraViewManager

    FrameSource { id: frameSource }
    SensorFeed { id: feed }
    MultiCameraViewManager {
        id: multiCameraViewManager
        enabled: true
        provider: feed.provider
    }
    Item {
        id: multiCameraView
        property Image patternSourceImage: zebraTile
        property bool singleView: false
    }
    Image {
        id: zebraTile
        source: "qrc:/images/pattern-exclude-zebra.png"
        smooth: false
        visible: false
    }

    ListModel {
        id: sensors
        ListElement { sourceId: 0; cameraText: "Side L"; flippedCameraText: "Side R" }
        ListElement { sourceId: 1; cameraText: "Front L"; flippedCameraText: "Front R" }
    }
    Row {
        x: 10
        y: 10
        spacing: 0
        Repeater {
            id: cells
            model: sensors
            Viewfinder {
                width: 200
                height: 200
                cameraView: host.cameraView
                patternSourceImage: host.multiCameraView.patternSourceImage
                multiCameraViewManager: host.multiCameraViewManager
                flippedCameraModel: host.flippedCameraModel
            }
        }
    }

    // A rival picture item for sensor 0, as another view would register.
    CameraView { id: rival; x: 0; y: 0; width: 8; height: 8; provider: feed.provider; sourceId: 0 }

    SignalSpy { id: singleRequests; signalName: "singleCameraMode" }

    TestCase {
        name: "Viewfinder"
        when: windowShown

        function cell(i) { return cells.itemAt(i) }
        function parts(i) { return cell(i).view.children[0].children }
        function live(i) { return parts(i)[1] }
        function capture(i) { return parts(i)[2] }
        function shader(i) { return parts(i)[3] }
        function grid(i) { return parts(i)[4] }
        function caption(i) { return cell(i).view.children[1].children[1] }
        function background(i) { return parts(i)[0] }

        // A cell's pixel: the cell lies at 10, 10; its picture at 2, 2 within it, 196 square.
        function pixel(shot, i, u, v) {
            var x = 10 + 200 * i + 2 + Math.round(u * 196)
            var y = 10 + 2 + Math.round(v * 196)
            return [shot.red(x, y), shot.green(x, y), shot.blue(x, y)]
        }
        function near(c, r, g, b) { return Math.abs(c[0] - r) <= 6 && Math.abs(c[1] - g) <= 6 && Math.abs(c[2] - b) <= 6 }

        function setAids(under, over, middle, gridOn) {
            cameraView.showUnderexposure = under
            cameraView.showOverexposure = over
            cameraView.showMiddleexposure = middle
            cameraView.enableGrid = gridOn
        }

        function initTestCase() {
            feed.publish(64)
            tryCompare(cell(0), "hasTexture", true, 5000)
            tryCompare(cell(1), "hasTexture", true, 5000)
        }

        function init() {
            setAids(false, false, false, false)
            cameraView.flipViews = false
            cameraView.isRemote = false
            cameraView.viewEnabled = true
            host.gFrameSourceControl = null
            host.flippedCameraModel = false
        }

        function test_1_registers_on_completion_and_on_activation() {
            compare(registeredCameraView(multiCameraViewManager, 0), live(0))
            compare(registeredCameraView(multiCameraViewManager, 1), live(1))
            compare(cell(1).view.sourceId, 1)
            compare(cell(1).view.camera, 2)
            compare(cell(0).fisheyeTextureWidth, 64)
            multiCameraViewManager.setCameraView(0, rival)
            compare(registeredCameraView(multiCameraViewManager, 0), rival)
            cell(0).activateCamera()
            compare(registeredCameraView(multiCameraViewManager, 0), live(0))
        }

        function test_capture_on_any_aid_or_the_grid_data() {
            return [
                { tag: "none", aids: [false, false, false, false] },
                { tag: "under-exposure", aids: [true, false, false, false] },
                { tag: "over-exposure", aids: [false, true, false, false] },
                { tag: "middle zebra", aids: [false, false, true, false] },
                { tag: "grid", aids: [false, false, false, true] },
            ]
        }

        function test_capture_on_any_aid_or_the_grid(data) {
            setAids(data.aids[0], data.aids[1], data.aids[2], data.aids[3])
            var anyAid = data.aids[0] || data.aids[1] || data.aids[2]
            var captured = anyAid || data.aids[3]
            compare(live(0).visible, !captured)
            compare(capture(0).sourceItem, captured ? live(0) : null)
            compare(shader(0).visible, anyAid)
            compare(grid(0).visible, data.aids[3])
            compare(shader(0).overexposureLimit, data.aids[1] ? 0.99 : 1.1)
            compare(shader(0).underexposureLimit, data.aids[0] ? 0.03 : -0.1)
            fuzzyCompare(shader(0).middleZebraValueMin, data.aids[2] ? 0.49 : -0.1, 1e-9)
            fuzzyCompare(shader(0).middleZebraValueMax, data.aids[2] ? 0.52 : -0.1, 1e-9)
            waitForRendering(host)
            var shot = grabImage(host)
            // The white square top left, the black one bottom left.
            var white = pixel(shot, 0, 0.33, 0.33)
            var black = pixel(shot, 0, 0.33, 0.66)
            verify(data.aids[1] ? near(white, 255, 0, 0) : near(white, 255, 255, 255), "white square " + white)
            verify(data.aids[0] ? near(black, 0, 0, 255) : near(black, 0, 0, 0), "black square " + black)
            var middle = pixel(shot, 0, 0.5, 0.5)
            if (!data.aids[2])
                verify(near(middle, 128, 128, 128), "grey " + middle)
            Screenshots.save(host, "viewfinder-" + data.tag.replace(/ /g, "-"))
        }

        function test_flip_turns_the_picture_also_with_the_grid_alone_data() {
            return [
                { tag: "live", grid: false, over: false },
                { tag: "grid alone", grid: true, over: false },
                { tag: "over-exposure", grid: false, over: true },
            ]
        }

        function test_flip_turns_the_picture_also_with_the_grid_alone(data) {
            setAids(false, data.over, false, data.grid)
            cameraView.flipViews = true
            waitForRendering(host)
            var shot = grabImage(host)
            // Turned about the centre: the white square lies bottom right (off the grid's lines).
            var turned = pixel(shot, 0, 0.66, 0.66)
            var unturned = pixel(shot, 0, 0.33, 0.33)
            verify(data.over ? near(turned, 255, 0, 0) : near(turned, 255, 255, 255), "turned square " + turned)
            verify(near(unturned, 128, 128, 128), "nothing where it was " + unturned)
            Screenshots.save(host, "viewfinder-flipped-" + data.tag.replace(/ /g, "-"))
        }

        function test_caption_rules_and_the_double_click_data() {
            return [
                { tag: "local with a picture", remote: false, control: true, picture: true, shown: true },
                { tag: "local without a picture", remote: false, control: true, picture: false, shown: false },
                { tag: "remote without a picture, no signal", remote: true, control: true, picture: false, shown: true },
                { tag: "remote without a picture or control", remote: true, control: false, picture: false, shown: false },
                { tag: "remote with a picture", remote: true, control: false, picture: true, shown: true },
            ]
        }

        function test_caption_rules_and_the_double_click(data) {
            cameraView.isRemote = data.remote
            host.gFrameSourceControl = data.control ? frameSource : null
            compare(frameSource.signalStatus, FrameSource.NoSignal)
            if (!data.picture) {
                feed.publishNone()
                tryCompare(cell(0), "hasTexture", false, 5000)
            }
            compare(caption(0).visible, data.shown)
            singleRequests.target = cell(0)
            singleRequests.clear()
            mouseMove(cell(0), 99, 100)
            mouseMove(cell(0), 100, 100)
            mouseDoubleClickSequence(cell(0), 100, 100)
            compare(singleRequests.count, data.shown ? 1 : 0)
            if (!data.picture) {
                feed.publish(64)
                tryCompare(cell(0), "hasTexture", true, 5000)
            }
        }

        function test_caption_follows_the_flipped_model() {
            compare(caption(0).text, "Side L")
            host.flippedCameraModel = true
            compare(caption(0).text, "Side R")
            compare(caption(1).text, "Front R")
        }

        function test_placeholder_shows_at_once_and_goes_2_2_s_after_enabling() {
            cameraView.viewEnabled = false
            compare(background(0).opacity, 1)
            verify(background(0).visible)
            waitForRendering(host)
            Screenshots.save(host, "viewfinder-placeholder")
            var gone = 0
            var stamp = function() { if (!background(0).visible && gone === 0) gone = Date.now() }
            background(0).visibleChanged.connect(stamp)
            var enabled = Date.now()
            cameraView.viewEnabled = true
            tryVerify(function() { return gone > 0 }, 8000)
            background(0).visibleChanged.disconnect(stamp)
            verify(gone - enabled >= 2150, "gone after " + (gone - enabled) + " ms")
        }
    }
}
