import QtQuick 2.5
import QtQuick.Controls 1.4
import QtQuick.Controls.Styles 1.4
import "qrc:/SorvantaStyles"

// The kit's progress bar: a thin line, 200 by 2 pixels unless its user sets a width, whose filled
// part in the active colour shows the progress. Square ends, no frame, no text.
ProgressBar {
    style: ProgressBarStyle {
        background: Rectangle {
            color: Style.color.dialogForegroundBright
            implicitWidth: 200
            implicitHeight: 2
        }
        progress: Rectangle {
            color: Style.color.activeMedium
        }
    }
}
