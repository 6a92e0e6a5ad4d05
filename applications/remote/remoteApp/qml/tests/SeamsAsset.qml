import QtQuick 2.4

// A stitching asset as a host could attach it to the seam overlay: it keeps the map handed to it,
// announcing each new map at once the way a property does, and records every hand-over with its
// reason and undo flags, every request to keep the settings before a change, and their order.
QtObject {
    property var customSettings: ({})
    // One entry per setCustomSettings call: the keys whose value it replaced, the map, the reason
    // and the two flags.
    property var handOvers: []
    property int stores: 0
    // What happened, in order; a test adds its own entries.
    property var log: []

    function setCustomSettings(settings, reason, externalUndo, canUndo) {
        var replaced = []
        for (var key in settings) {
            if (settings[key] !== customSettings[key])
                replaced.push(key)
        }
        handOvers.push({
            keys: replaced,
            settings: settings,
            reason: reason,
            externalUndo: externalUndo,
            canUndo: canUndo
        })
        log.push("set " + replaced.join(","))
        customSettings = settings
    }

    function storeCustomSettings() {
        stores += 1
        log.push("store")
    }

    function forget() {
        handOvers = []
        log = []
        stores = 0
    }
}
