import QtQuick 2.5

// The preferences window, made when it is asked for and destroyed once hidden, so that every
// opening reads its values afresh from the settings and the services.
WindowLoader {
    id: loader
    objectName: "preferencesDialog"

    // What the window needs of the main window: the window itself, the common settings and the
    // two update windows.
    required property var mainWindow
    required property var remoteSettings
    required property var deviceUpdateDialog
    required property var calibrationUpdateDialog

    sourceComponent: Component {
        PreferencesDialog {
            mainWindow: loader.mainWindow
            remoteSettings: loader.remoteSettings
            deviceUpdateDialog: loader.deviceUpdateDialog
            calibrationUpdateDialog: loader.calibrationUpdateDialog
        }
    }

    function openCaptureDevice(captureDevice) {
        const window = open()
        if (window)
            window.openCaptureDevice(captureDevice)
    }
}
