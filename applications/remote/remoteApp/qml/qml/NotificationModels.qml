import QtQuick 2.4

// The predefined messages of the notification view, by type: the SDI card's, the connection's
// and the general card's. The lists have dynamic roles so that a row without `animate` really has
// none: a fixed-role list would read it as false, and every such message would then update an open
// card in place instead of going through the queue. The view also adds the `type` role and lets a
// caller replace a field with a value of another kind (the playback card's timestamp).
Item {
    id: root

    property alias sdiMessagesModel: sdiMessages
    property alias connectionMessagesModel: connectionMessages
    property alias generalMessagesModel: generalMessages

    readonly property string _warningIcon: "qrc:/images/icon-notification-warning.png"
    readonly property string _successIcon: "qrc:/images/icon-notification-success.png"
    readonly property string _attemptingIcon: "qrc:/images/icon-notification-attempting.png"
    readonly property string _remoteIcon: "qrc:/images/icon-notification-remote.png"

    // title, subtitle, icon, timeOut (ms), mode, ellipsis, hasHoverButton and, on one row, animate.
    readonly property var _sdiRows: [
        ["SDI Adapter Disconnected", "Please check cables", _warningIcon, 5000, 1, false, false],
        ["PLAYBACK", "", _remoteIcon, 2000, 3, false, false, false],
    ]
    readonly property var _connectionRows: [
        ["Connection lost!", "Searching for cameras", _warningIcon, 30000, 1, false, true],
        ["Connected", "Reading camera status", _successIcon, 1000, 0, true, false],
        ["Disconnecting", "Closing connection", _warningIcon, 5000, 1, true, false],
        ["Connecting", "Searching for cameras", _attemptingIcon, 6000000, 3, true, true],
        ["WiFi is off", "Please enable wifi to connect", _warningIcon, 50000, 1, false, false],
        ["Scanning", "Searching for cameras", _attemptingIcon, 6000000, 3, true, true],
    ]
    readonly property var _generalRows: [
        ["General title", "Something here", _warningIcon, 5000, 1, false, false],
    ]

    function _fill(model, rows) {
        for (var i = 0; i < rows.length; ++i) {
            var row = rows[i]
            var entry = { title: row[0], subtitle: row[1], icon: row[2], timeOut: row[3], mode: row[4],
                          ellipsis: row[5], hasHoverButton: row[6] }
            if (row.length > 7)
                entry.animate = row[7]
            model.append(entry)
        }
    }

    visible: false

    ListModel {
        id: sdiMessages
        dynamicRoles: true
    }
    ListModel {
        id: connectionMessages
        dynamicRoles: true
    }
    ListModel {
        id: generalMessages
        dynamicRoles: true
    }

    Component.onCompleted: {
        _fill(sdiMessages, _sdiRows)
        _fill(connectionMessages, _connectionRows)
        _fill(generalMessages, _generalRows)
    }
}
