import QtQuick 2.4

// How the floating panels open: visible at once, then faded in. Closing has no transition, so a
// panel disappears at once.
Transition {
    to: "show"
    SequentialAnimation {
        PropertyAction { property: "visible" }
        NumberAnimation {
            property: "opacity"
            duration: 200
            easing.type: Easing.InOutSine
        }
    }
}
