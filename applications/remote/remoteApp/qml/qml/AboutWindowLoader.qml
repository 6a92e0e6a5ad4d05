import QtQuick 2.5
import FreedMemory 1.0
import "qrc:/"

// The About window, made when it is shown and destroyed once hidden. Even laid out a screen at a
// time, its notice, its glow and the window's own scene graph and render thread take tens of MB,
// which an idle program should not keep for a window seldom opened.
Loader {
    id: loader
    objectName: "aboutWindow"

    property string title: ""
    property string version: ""
    property string buildId: ""
    property string externalText: ""
    // Whether the window is on screen: it exists only while it is.
    readonly property bool shown: item !== null && item.visible

    active: false
    sourceComponent: Component {
        SorvantaAboutWindow {
            title: loader.title
            version: loader.version
            buildId: loader.buildId
            externalText: loader.externalText
        }
    }

    // Loading is synchronous: the window exists and shows by the next line.
    function show() {
        active = true
        if (status === Loader.Ready) {
            item.show()
            item.raise()
        }
    }

    function hide() {
        if (item)
            item.hide()
    }

    onLoaded: FreedMemory.returnAfterDestroyed(item)

    Connections {
        target: loader.item
        ignoreUnknownSignals: true
        function onVisibleChanged() {
            if (!loader.item.visible)
                loader.active = false
        }
    }
}
