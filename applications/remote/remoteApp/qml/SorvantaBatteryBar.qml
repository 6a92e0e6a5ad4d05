import QtQuick 2.4

// The battery gauge: the charge as the circle bar's arc and, in its middle, the minutes of running
// time left or the charge in percent; a click switches between the two with a short fade. While no
// battery can be reported it shows a fixed error face in the critical colour and ignores clicks.
SorvantaCircleBar {
    id: root

    property bool timeMode: true
    property bool showError: false
    property int fullTime: 85
    property int availableTime: value * fullTime

    valueCriticalLevel: 0.05
    valueWarningLevel: 0.15
    initialMode: timeMode
    modeToggleEnabled: !root.showError
    onClicked: switchModeAnimation.restart()

    // The first state whose condition holds is active: the error face wins.
    StateGroup {
        states: [
            State {
                name: "showError"
                when: root.showError
                PropertyChanges {
                    target: root
                    title: "NO BATTERY"
                    text: ""
                    valueText: "-"
                    valueWarningLevel: 1
                    valueCriticalLevel: 1
                }
            },
            State {
                name: "showTime"
                when: root.timeMode
                PropertyChanges {
                    target: root
                    title: "BATTERY"
                    text: "MINS LEFT"
                    valueText: root.availableTime
                }
            },
            State {
                name: "showPercentage"
                when: !root.timeMode
                PropertyChanges {
                    target: root
                    title: "BATTERY"
                    text: "% LEFT"
                    valueText: (root.value * 100).toFixed()
                }
            }
        ]
    }

    // The indicator moves at once; the texts change while they are faded out.
    SequentialAnimation {
        id: switchModeAnimation
        PropertyAction {
            target: root
            property: "initialMode"
            value: !root.timeMode
        }
        NumberAnimation {
            targets: [root.valueTextItem, root.textTextItem]
            property: "opacity"
            to: 0
            duration: 200
            easing.type: Easing.InOutQuad
        }
        PauseAnimation {
            duration: 100
        }
        PropertyAction {
            target: root
            property: "timeMode"
            value: !root.timeMode
        }
        ParallelAnimation {
            NumberAnimation {
                target: root.valueTextItem
                property: "opacity"
                to: 1
                duration: 200
                easing.type: Easing.InOutQuad
            }
            NumberAnimation {
                target: root.textTextItem
                property: "opacity"
                to: 0.3
                duration: 200
                easing.type: Easing.InOutQuad
            }
        }
    }
}
