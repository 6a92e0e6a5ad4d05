import QtQuick 2.4
import XVT 1.0

// The live input's problems present now, one row each in the order they arose: a bad SDI signal, a
// stream of unrecognised kind, a missing capture-card driver. A problem's row goes when it clears
// and comes back at the end when it returns.
ListModel {
    id: root

    readonly property bool isEmpty: root.count === 0
    readonly property int typeWarning: 0
    readonly property int badSdiSignalId: 3
    readonly property bool badSdiSignal: gFrameSourceControl.signalStatus === FrameSource.BadSignal
    readonly property int unknownSignalId: 4
    readonly property bool unknownSignal: gFrameSourceControl.signalStatus === FrameSource.Streaming
                                          && gFrameSourceControl.streamType === FrameSource.UnknownStream
    readonly property int noBmDriverId: 5
    readonly property bool noBmDriver: !gFrameSourceControl.sdiDriverInstalled

    signal itemAdded
    signal listEmpty

    function findIdFromModel(id) {
        for (var index = 0; index < root.count; ++index) {
            if (root.get(index).id === id)
                return index
        }
        return -1
    }

    function getIconForType(type) {
        if (type !== typeWarning)
            console.log("unknown type for systemstatusmodel: " + type)
        return "qrc:/images/icon-notification-warning-16.png"
    }

    // A problem never has two rows; clearing one that has none changes nothing.
    function updateStatusItem(show, header, desc, type, id) {
        var index = findIdFromModel(id)
        if (show && index === -1) {
            root.append({ "desc": desc, "header": header, "iconurl": getIconForType(type), "id": id })
            itemAdded()
        } else if (!show && index !== -1) {
            root.remove(index)
        }
    }

    onBadSdiSignalChanged: updateStatusItem(badSdiSignal, qsTr("BAD SIGNAL"),
                                            qsTr("SDI is sending bad signal check signal source."), typeWarning,
                                            badSdiSignalId)
    onUnknownSignalChanged: updateStatusItem(unknownSignal, qsTr("Unknown signal"),
                                             qsTr("Unsupported metadata. Check signal source"), typeWarning,
                                             unknownSignalId)
    onNoBmDriverChanged: updateStatusItem(noBmDriver, qsTr("Blackmagic driver not installed"),
                                          qsTr("Please install the driver from Blackmagic website"), typeWarning,
                                          noBmDriverId)
    onCountChanged: {
        if (count === 0)
            listEmpty()
    }
}
