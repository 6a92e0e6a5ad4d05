import QtQuick 2.5
import QtQuick.Controls 1.4
import QtQuick.Window 2.2
import TextFileLoader 1.0
import SorvantaSettings 1.0
import RemoteSettings 1.0

ApplicationWindow {
    id: mainWindow
    objectName: "remoteMainWindow"
    title: qsTr("Ixa Remote")
    x: remoteSettings.x
    y: remoteSettings.y
    width: remoteSettings.width
    height: remoteSettings.height
    visibility: remoteSettings.maximized ? Window.Maximized : Window.Windowed
    minimumWidth: 1280
    minimumHeight: 600
    visible: true

    property alias remoteSettings: remoteSettings
    property alias remoteShortcuts: shortcuts

    // While maximized the windowed geometry stays as stored, so that the window returns to it.
    function saveGeometry() {
        remoteSettings.maximized = mainWindow.visibility === Window.Maximized
        if (!remoteSettings.maximized) {
            remoteSettings.x = mainWindow.x
            remoteSettings.y = mainWindow.y
            remoteSettings.height = mainWindow.height
            remoteSettings.width = mainWindow.width
        }
    }

    onClosing: {
        saveGeometry()
        close.accepted = true
    }

    RemoteSettings {
        id: remoteSettings
        settingsGroup: "commonSettings"
        camManager: gCameraManager

        property int x: 0
        property int y: 0
        property int width: 1600
        property int height: 900
        property bool maximized: false
        property bool allowWifiPopup: true
        property bool headTrackingEnabled: false
        property bool cameraGrid: false
        property int quality: 1
    }

    SorvantaSettings {
        id: shortcuts
        settingsGroup: "shortcuts"

        property string searchForDevices: "Ctrl+K"
        property string disconnect: "Ctrl+Alt+K"
        property string showLowClipping: "Ctrl+["
        property string showHighClipping: "Ctrl+]"
        property string showMidrange: "Ctrl+/"
        property string showPreviewIlluminant: "Ctrl+L"
        property string rectilinarize: "V"
        property string hmdmode: "H"
        property string hmdcenter: "C"
        property string fullscreen: getPlatformDependantFullScreen()

        function getPlatformDependantFullScreen() {
            if (Qt.platform.os === "windows")
                return "F11"
            if (Qt.platform.os === "osx")
                return "Ctrl+Meta+F"
            console.warn("Undetected OS " + Qt.platform.os)
        }
    }

    TextFileLoader {
        id: legalNoticesTextFileLoader
        fileName: ":/legal_notice.txt"
    }
}
