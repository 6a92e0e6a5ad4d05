import QtQuick 2.5
import QtTest 1.2
import IxaTesting 1.0
import "qrc:/qml"

// The playback card: the camera, exposure and illuminant lines from the live-source control's
// readouts, the "PLAYBACK" header whatever the message says, the stream timestamp as local date and
// time (the test runs in a zone east of UTC, where the instant below falls on the next day), a
// subtitle that is no date, the fold-out's order of steps and the auto-hide every showing restarts.
Rectangle {
    id: host
    width: 330
    height: 420
    color: "#1F2121"

    property int spaceInBeginningOfFirstItem: 48
    property int spaceInEndOfLastItem: 70
    property int notificationItemHeight: 133 + spaceInBeginningOfFirstItem + spaceInEndOfLastItem
    property int showAnimationDuration: 300
    property int changingAnimationDuration: 50
    property bool debug: false

    // The readouts the card takes from the live-source control; the test sets them directly.
    QtObject {
        id: readouts
        property string deviceSerial: ""
        property int exposureDenom: 0
        property int sceneKelvin: 0
    }
    property var gFrameSourceControl: readouts

    // 2024-12-19 18:40 UTC, 00:10 on the 20th in Kolkata.
    readonly property double streamTimestamp: 1734633600000

    property double closedAt: 0
    // The fold-out as it went: each change of the card's clip and the details' opacity and
    // visibility, with the details' height and opacity at that moment. A state change first sets
    // and resets its values at once, so the run proper begins where the clip is switched on.
    property var foldSteps: []

    PlaybackNotificationItem {
        id: card
        onIsOpenChanged: {
            if (!isOpen)
                host.closedAt = Date.now()
        }
        onClipChanged: host.foldSteps.push({ what: "clip", value: clip, height: details.height,
                                             opacity: details.opacity, visible: details.visible })
    }
    property Item details: null
    Connections {
        target: host.details
        function onOpacityChanged() {
            host.foldSteps.push({ what: "opacity", value: host.details.opacity, height: host.details.height })
        }
        function onVisibleChanged() {
            host.foldSteps.push({ what: "visible", value: host.details.visible, height: host.details.height })
        }
    }

    Timer {
        id: quietTime
    }
    SignalSpy {
        id: quietTimeOver
        target: quietTime
        signalName: "triggered"
    }

    function runFrom(steps) {
        for (var i = 0; i < steps.length; ++i)
            if (steps[i].what === "clip" && steps[i].value)
                return steps.slice(i)
        return []
    }

    function playbackMessage(subtitle, fields) {
        var m = { title: "PLAYBACK", subtitle: subtitle, icon: "qrc:/images/icon-notification-remote.png",
                  timeOut: 2000, mode: 3, ellipsis: false, hasHoverButton: false }
        for (var key in fields)
            m[key] = fields[key]
        return m
    }

    TestCase {
        name: "PlaybackNotificationItem"
        when: windowShown

        function text(name) { return findChild(card, name).text }

        function quiet(ms) {
            quietTimeOver.clear()
            quietTime.interval = ms
            quietTime.restart()
            quietTimeOver.wait(ms + 5000)
        }

        function initTestCase() {
            host.details = findChild(card, "detailsContainer")
        }

        function init() {
            card.detailsOpen = false
            card.hide()
            card.autoHides = true
            tryCompare(card, "height", 0)
            tryCompare(host.details, "height", 0)
            host.gFrameSourceControl = readouts
            mouseMove(host, host.width - 1, host.height - 1)
        }

        function test_readouts_data() {
            return [
                { tag: "no serial, exposure 0", serial: "", exposure: 0, kelvin: 5600,
                  camera: "External Storage", exposureText: "Unknown", kelvinText: "5600K" },
                { tag: "serial, exposure 60", serial: "PC01000042", exposure: 60, kelvin: 3200,
                  camera: "Quelm Ixa PC01000042", exposureText: "1/60 seconds", kelvinText: "3200K" },
                { tag: "negative exposure", serial: "PC01000042", exposure: -1, kelvin: 6500,
                  camera: "Quelm Ixa PC01000042", exposureText: "Unknown", kelvinText: "6500K" },
                { tag: "no live-source control", control: null, camera: "External Storage",
                  exposureText: "Unknown", kelvinText: "0K" },
            ]
        }

        function test_readouts(row) {
            if (row.control === null) {
                host.gFrameSourceControl = null
            } else {
                readouts.deviceSerial = row.serial
                readouts.exposureDenom = row.exposure
                readouts.sceneKelvin = row.kelvin
            }
            card.show(host.playbackMessage(host.streamTimestamp))
            compare(text("cameraIdLabel"), row.camera)
            compare(text("exposureValue"), row.exposureText)
            compare(text("illuminantValue"), row.kelvinText)
        }

        function test_header_is_playback_and_the_subtitle_shows_as_date_and_time() {
            card.show(host.playbackMessage(host.streamTimestamp, { title: "SDI Adapter Disconnected" }))
            compare(card.headertext, "PLAYBACK")
            verify(!card.statusItem.visible, "the subtitle shows only as date and time")
            verify(!card.hoverEnabled)
            compare(text("dateValue"), "20.12.2024")
            compare(text("timeValue"), "00:10")
        }

        function test_a_subtitle_that_is_no_date_leaves_date_and_time_empty() {
            card.show(host.playbackMessage(host.streamTimestamp))
            compare(text("dateValue"), "20.12.2024")
            card.show(host.playbackMessage(""))
            compare(text("dateValue"), "")
            compare(text("timeValue"), "")
            verify(card.isOpen)
        }

        function test_every_show_restarts_the_auto_hide() {
            card.show(host.playbackMessage(host.streamTimestamp, { timeOut: 700 }))
            quiet(400)
            var lastShow = Date.now()
            card.show(host.playbackMessage(host.streamTimestamp + 1000, { timeOut: 700 }))
            tryCompare(card, "isOpen", false, 5000)
            // A QML timer runs on the animation clock, which may start it from its last tick, up to a
            // few frames before the call.
            verify(host.closedAt - lastShow >= 700 - 50, "closed " + (host.closedAt - lastShow) + " ms after the last show")
        }

        function test_fold_out_steps() {
            readouts.deviceSerial = "PC01000042"
            readouts.exposureDenom = 60
            readouts.sceneKelvin = 5600
            card.autoHides = false
            card.show(host.playbackMessage(host.streamTimestamp))
            tryCompare(card, "height", 221 + 20)
            tryCompare(findChild(card, "content"), "opacity", 1)
            var arrow = findChild(card, "arrowIcon")
            compare(String(arrow.source), "qrc:/images/icon-groupheader-closed.png")

            host.foldSteps = []
            var toggle = findChild(card, "detailsToggle")
            mouseMove(toggle, 20, 10)
            mouseClick(toggle, 20, 10)
            compare(String(arrow.source), "qrc:/images/icon-groupheader-open.png")
            tryCompare(card, "clip", false)
            var fullHeight = findChild(card, "detailsContainer").children[0].height
            verify(fullHeight > 60)
            compare(host.details.height, fullHeight)
            tryCompare(card, "height", 221 + 20 + fullHeight)
            var steps = host.runFrom(host.foldSteps)
            verify(steps[0].visible, "shown before it grows")
            compare(steps[0].height, 0)
            compare(steps[0].opacity, 0)
            var firstFade = null
            for (var i = 0; i < steps.length; ++i)
                if (steps[i].what === "opacity" && firstFade === null)
                    firstFade = steps[i]
            verify(firstFade.height > 0, "the details fade in only once the height grows")
            var last = steps[steps.length - 1]
            compare(last.what, "clip")
            compare(last.value, false)
            compare(last.opacity, 1)
            compare(last.height, fullHeight)
            Screenshots.save(host, "playback-folded-out")

            // Closing: fades out within the first half, hidden only once the height is gone.
            host.foldSteps = []
            mouseClick(toggle, 20, 10)
            compare(String(arrow.source), "qrc:/images/icon-groupheader-closed.png")
            tryCompare(card, "clip", false)
            steps = host.runFrom(host.foldSteps)
            verify(steps[0].visible)
            compare(steps[0].opacity, 1)
            compare(steps[0].height, fullHeight)
            var faded = null
            for (i = 0; i < steps.length && faded === null; ++i)
                if (steps[i].what === "opacity" && steps[i].value === 0)
                    faded = steps[i]
            verify(faded.height > 0, "faded out before the height is gone")
            compare(steps[steps.length - 2].what, "visible")
            compare(steps[steps.length - 2].value, false)
            compare(steps[steps.length - 2].height, 0)
            compare(steps[steps.length - 1].what, "clip")
            tryCompare(card, "height", 221 + 20)

            // A card that was folded out opens folded out.
            card.detailsOpen = true
            tryCompare(card, "clip", false)
            card.hide()
            tryCompare(card, "height", 0)
            card.show(host.playbackMessage(host.streamTimestamp))
            tryCompare(card, "height", 221 + 20 + fullHeight)
        }
    }
}
