import QtQuick 2.5
import QtTest 1.2
import CameraManager 1.0

// The constants QML reads on the CameraManager type: its connection states and the report upload
// states it relays from its uploader.
TestCase {
    name: "CameraManagerTypes"

    function test_constants_data() {
        return [
            { tag: "UploadError", value: CameraManager.UploadError, expected: -1 },
            { tag: "NoUpload", value: CameraManager.NoUpload, expected: 0 },
            { tag: "UploadInProgress", value: CameraManager.UploadInProgress, expected: 1 },
            { tag: "UploadComplete", value: CameraManager.UploadComplete, expected: 2 },
            { tag: "Offline", value: CameraManager.Offline, expected: 0 },
            { tag: "Connected", value: CameraManager.Connected, expected: 5 },
        ]
    }
    function test_constants(data) {
        compare(data.value, data.expected)
    }
}
