import QtQuick 2.4
import QtQuick.Controls 1.3
import QtQuick.Controls.Styles 1.3
import "qrc:/"
import "qrc:/SorvantaStyles"

// The main window's status bar: a dark vertical gradient under a faint highlight line.
StatusBar {
    height: 26

    style: StatusBarStyle {
        padding.left: 10
        padding.right: 8
        padding.top: 0
        padding.bottom: 0

        background: Rectangle {
            implicitWidth: 200
            implicitHeight: 16
            gradient: Gradient {
                GradientStop { position: 0; color: Style.color.backgroundMedium }
                GradientStop { position: 1; color: Style.color.background }
            }

            Rectangle {
                anchors.top: parent.top
                width: parent.width
                height: 1
                color: "#FFFFFF"
                opacity: 0.1
            }
        }
    }
}
