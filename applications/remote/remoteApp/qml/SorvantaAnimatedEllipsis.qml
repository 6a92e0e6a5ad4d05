import QtQuick 2.0

// A "working" ellipsis: one more dot every 400 ms up to three, then the text starts again empty.
SorvantaText {
    id: root

    property bool animate: true

    SequentialAnimation {
        loops: Animation.Infinite
        running: root.animate

        PauseAnimation {
            duration: 400
        }
        ScriptAction {
            script: {
                if (root.text.length >= 3)
                    root.text = ""
                else
                    root.text += "."
            }
        }
    }
}
