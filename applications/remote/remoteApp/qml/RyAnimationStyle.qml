import QtQuick 2.4

// The older kit's blink patterns, by mode, and the driver of the blink animation its host
// supplies: blink() takes a pattern's durations, sets the host's loop count and starts the host's
// animation, whose pauses follow durationOn and durationOff.
QtObject {
    id: object

    property real durationOn: 500
    property real durationOff: 500
    property real loops: 0
    property var animation
    // The button whose loops blink() writes; its own binding to this style's loops gives way then.
    property var host: null
    // Name, lit and dark milliseconds.
    property var blinkingStyle: [
        ["On The Air", 150, 1700],
        ["Waiting For Something", 700, 500],
        ["Operation Terminated", 150, 150]
    ]

    function blink(mode, loops) {
        if (animation.running)
            animation.stop()
        var style = blinkingStyle[mode]
        // An unknown pattern starts nothing; the blink that ran stays stopped.
        if (!style) {
            console.warn("Unknown blinking style: " + mode)
            return
        }
        durationOn = style[1]
        durationOff = style[2]
        if (host)
            host.loops = loops > 0 ? loops : 0
        animation.start()
        console.debug("Blinking style: " + style[0])
    }

    function stopBlinking() {
        animation.stop()
    }
}
