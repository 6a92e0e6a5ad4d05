import QtQuick 2.4
import QtTest 1.2
import "qrc:/"

// An eye image whose host has no view manager: its picture items stay empty, the panorama is
// black, and nothing is reported.
Rectangle {
    id: host
    width: 360
    height: 180
    color: "#ff00ff"

    property var multiCameraViewManager: null

    ListModel {
        id: cameraModel
        Component.onCompleted: {
            for (var sensor = 0; sensor < 8; ++sensor)
                append({ sourceId: sensor })
        }
    }

    StitchedImage {
        id: eye
        anchors.fill: parent
        seam1midpoint: -102.5
        seam2midpoint: -42.5
        seam3midpoint: 42.5
        seam1width: 25
        seam2width: 25
        seam3width: 25
        cameraModel: cameraModel
        multiCameraViewManager: host.multiCameraViewManager
    }

    TestCase {
        name: "StitchedImageWithoutManager"
        when: windowShown

        function test_activation_leaves_the_panorama_black_and_reports_nothing() {
            clearConsoleMessages()
            eye.activateCameras()
            var shot = grabImage(host)
            // Sensor 1's interior, seam 1's band, sensor 3 and the back seam.
            var columns = [40, 77, 180, 359]
            for (var i = 0; i < columns.length; ++i) {
                var x = columns[i]
                compare([shot.red(x, 90), shot.green(x, 90), shot.blue(x, 90)], [0, 0, 0], "column " + x)
            }
            compare(consoleMessages(), [])
        }
    }
}
