import QtQuick 2.5
import QtTest 1.2
import IxaTesting 1.0
import XVT 1.0
import "qrc:/"
import "qrc:/qml"
import "qrc:/SorvantaStyles"

// The system status list over the real live-source control with a capture card's input active: a
// bad signal that clears and returns, a stream of unknown kind only while streaming, the list's
// signals, and the rows shown as list entries.
Rectangle {
    id: top
    width: 260
    height: 200
    color: Style.color.background

    readonly property var gFrameSourceControl: rig.frameSourceControl

    BackendRig {
        id: rig
    }

    SystemStatusModel {
        id: statusModel
    }

    Column {
        id: rows
        x: 10
        y: 10
        width: top.width - 20
        Repeater {
            model: statusModel
            delegate: SystemStatusListItem {
                headertext: header
                desctext: desc
                iconurl: model.iconurl
            }
        }
    }

    SignalSpy {
        id: addedSpy
        target: statusModel
        signalName: "itemAdded"
    }
    SignalSpy {
        id: emptySpy
        target: statusModel
        signalName: "listEmpty"
    }

    TestCase {
        name: "SystemStatusModel"
        when: windowShown

        function ids() {
            var found = []
            for (var i = 0; i < statusModel.count; ++i)
                found.push(statusModel.get(i).id)
            return found
        }
        // The live source's state once the device thread has passed it on.
        function awaitSignal(status, stream) {
            verify(rig.awaitDeviceThread())
            tryCompare(gFrameSourceControl, "signalStatus", status)
            tryCompare(gFrameSourceControl, "streamType", stream)
        }

        function initTestCase() {
            compare(rig.error, "")
            rig.addSdiInput("Card A")
            verify(rig.awaitDeviceThread())
            tryVerify(function() { return gFrameSourceControl.activeFrameDevice !== null }, 5000, "the card's input is active")
            compare(statusModel.count, 0)
            compare(statusModel.isEmpty, true)
        }

        function init() {
            addedSpy.clear()
            emptySpy.clear()
        }

        function test_a_bad_signal_that_returns_is_appended_again() {
            verify(rig.reportBadSignal(true))
            tryCompare(statusModel, "count", 1)
            compare(ids(), [statusModel.badSdiSignalId])
            compare(statusModel.get(0).header, "BAD SIGNAL")
            compare(statusModel.get(0).desc, "SDI is sending bad signal check signal source.")
            compare(statusModel.get(0).iconurl, "qrc:/images/icon-notification-warning-16.png")
            compare(addedSpy.count, 1)
            compare(statusModel.isEmpty, false)
            // The signal cleans up but its stream is of no known kind: that problem takes the place.
            rig.decodeFrames(true, 0)
            awaitSignal(FrameSource.Streaming, FrameSource.UnknownStream)
            compare(ids(), [statusModel.unknownSignalId])
            // Bad again: one row for it, after nothing else, and a second notice of an added row.
            verify(rig.reportBadSignal(true))
            tryCompare(gFrameSourceControl, "signalStatus", FrameSource.BadSignal)
            compare(ids(), [statusModel.badSdiSignalId])
            compare(addedSpy.count, 3)
            compare(statusModel.get(0).header, "BAD SIGNAL")
            emptySpy.clear()
            verify(rig.reportBadSignal(false))
            tryCompare(statusModel, "count", 0)
            compare(emptySpy.count, 1)
            compare(statusModel.isEmpty, true)
        }

        function test_an_unknown_stream_counts_only_while_streaming() {
            rig.decodeFrames(false, 0)
            awaitSignal(FrameSource.NoSignal, FrameSource.UnknownStream)
            compare(statusModel.count, 0)
            compare(addedSpy.count, 0)
            rig.decodeFrames(true, 0)
            awaitSignal(FrameSource.Streaming, FrameSource.UnknownStream)
            compare(ids(), [statusModel.unknownSignalId])
            compare(statusModel.get(0).header, "Unknown signal")
            compare(statusModel.get(0).desc, "Unsupported metadata. Check signal source")
            // The entry: its heading in capitals, the description wrapped below it, indented.
            var entry = rows.children[0]
            tryCompare(entry, "headertext", "Unknown signal")
            var heading = findChild(entry, "headertext")
            var description = findChild(entry, "desctext")
            compare(heading.font.capitalization, Font.AllUppercase)
            compare(String(findChild(entry, "icon").source), "qrc:/images/icon-notification-warning-16.png")
            verify(description.lineCount > 1, "wrapped in " + description.lineCount + " lines")
            compare(description.mapToItem(entry, 0, 0).x, 30)
            Screenshots.save(top, "system-status-unknown-signal")
            // Frames with the camera's clock make the stream live: the problem goes, the list is empty.
            rig.decodeFrames(true, Date.now())
            awaitSignal(FrameSource.Streaming, FrameSource.LiveStream)
            compare(statusModel.count, 0)
            compare(emptySpy.count, 1)
            rig.decodeFrames(false, 0)
            awaitSignal(FrameSource.NoSignal, FrameSource.LiveStream)
        }

        function test_a_problem_is_listed_once_and_an_absent_one_removed_harmlessly() {
            statusModel.updateStatusItem(true, "A", "a", statusModel.typeWarning, 7)
            statusModel.updateStatusItem(true, "A", "a", statusModel.typeWarning, 7)
            compare(ids(), [7])
            compare(addedSpy.count, 1)
            statusModel.updateStatusItem(false, "B", "b", statusModel.typeWarning, 8)
            compare(ids(), [7])
            compare(statusModel.findIdFromModel(8), -1)
            statusModel.updateStatusItem(false, "A", "a", statusModel.typeWarning, 7)
            compare(statusModel.count, 0)
            compare(emptySpy.count, 1)
            clearConsoleMessages()
            compare(statusModel.getIconForType(2), "qrc:/images/icon-notification-warning-16.png")
            compare(consoleMessageCount("unknown type for systemstatusmodel: 2"), 1)
        }
    }
}
