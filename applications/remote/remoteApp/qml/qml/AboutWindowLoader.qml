import QtQuick 2.5
import "qrc:/"

// The About window, made when it is shown and destroyed once hidden. Even laid out a screen at a
// time, its notice, its glow and the window's own scene graph take tens of MB, which an idle
// program should not keep for a window seldom opened.
WindowLoader {
    id: loader
    objectName: "aboutWindow"

    property string title: ""
    property string version: ""
    property string buildId: ""
    property string externalText: ""

    sourceComponent: Component {
        SorvantaAboutWindow {
            title: loader.title
            version: loader.version
            buildId: loader.buildId
            externalText: loader.externalText
        }
    }

    function show() {
        open()
    }

    function hide() {
        if (item)
            item.hide()
    }
}
