import QtQuick 2.4

// The stack of notification cards at the top of the side panel: one card per message type (SDI,
// network, general) and one queue through which every message passes, so that messages reach the
// screen one at a time, at least a second apart, with a short fade when an open card changes its
// content. The cards read their layout values and durations by name from this document.
Item {
    id: root

    readonly property int typeSdi: 0
    readonly property int typeNetwork: 1
    readonly property int typeGeneral: 2
    property int messagesQueueDelay: 1000
    property int changingAnimationDuration: 50
    property int changingAnimationDelay: 100
    property int showAnimationDuration: 300
    property int startupMessagesDelay: 1000
    property int spaceInBeginningOfFirstItem: 48
    property int spaceInEndOfLastItem: 70
    property int spaceBetweenItems: 48
    property int notificationItemHeight: 133 + spaceInBeginningOfFirstItem + spaceInEndOfLastItem
    // The message in flight, taken off the queue when its run starts: the network card's Cancel
    // purges the queue of network messages, and a message still in the queue while shown would
    // have the run's end remove the next one, unseen, in its place.
    property var _nData: null
    property Item _nItem: null
    property bool _nDataShown: false
    property int _realSpaceBetweenItems: spaceBetweenItems - spaceInBeginningOfFirstItem - spaceInEndOfLastItem

    readonly property var _fields: ["type", "title", "subtitle", "icon", "mode", "timeOut", "ellipsis",
                                    "hasHoverButton", "animate"]

    function showNotificationId(type, messageId, payload) {
        var model = type === typeSdi ? notificationModels.sdiMessagesModel
                  : type === typeNetwork ? notificationModels.connectionMessagesModel
                  : notificationModels.generalMessagesModel
        model.setProperty(messageId, "type", type)
        if (payload && payload.type && payload.data)
            model.setProperty(messageId, payload.type, payload.data)
        _showOrQueue(_copy(model.get(messageId)))
    }

    function showNotification(type, title, subtitle, icon, mode, timeOut, animate) {
        var entry = { type: type, title: title, subtitle: subtitle, icon: icon, mode: mode, timeOut: timeOut,
                      ellipsis: false, hasHoverButton: false }
        if (animate !== undefined)
            entry.animate = animate
        _showOrQueue(entry)
    }

    function _getItemFromType(type) {
        if (type === typeSdi)
            return notificationItemSdi
        if (type === typeNetwork)
            return notificationItemNetwork
        return notificationItemGeneral
    }

    // A plain object with the message's fields, one that outlives its row; a field the row lacks is
    // left out, so that a missing `animate` stays missing.
    function _copy(entry) {
        var copy = {}
        for (var i = 0; i < _fields.length; ++i) {
            var value = entry[_fields[i]]
            if (value !== undefined)
                copy[_fields[i]] = value
        }
        return copy
    }

    function _showOrQueue(entry) {
        var item = _getItemFromType(entry.type)
        if (entry.animate === false && item.isOpen) {
            item.show(entry)
            return
        }
        notificationsQueueModel.append(entry)
        if (!notificationsQueueAnimation.running)
            _showNotificationFromQueue()
    }

    function _showNotificationFromQueue() {
        _nData = _copy(notificationsQueueModel.get(0))
        notificationsQueueModel.remove(0)
        _nDataShown = false
        _nItem = _getItemFromType(_nData.type)
        if (!_nItem.isOpen || _nData.animate === false) {
            changeDelayAnimation.duration = 0
        } else {
            _nItem.changeHide()
            changeDelayAnimation.duration = changingAnimationDelay
        }
        notificationsQueueAnimation.restart()
    }

    function _showMessageInFlight() {
        if (_nData === null)
            return
        _nItem.show(_nData)
        _nDataShown = true
    }

    function _cancelNetworkMessages() {
        for (var i = notificationsQueueModel.count - 1; i >= 0; --i) {
            if (notificationsQueueModel.get(i).type === typeNetwork)
                notificationsQueueModel.remove(i)
        }
        // A network message whose card has not shown it yet is dropped like the queued ones.
        if (_nData !== null && _nData.type === typeNetwork && !_nDataShown)
            _nData = null
    }

    width: parent ? parent.width : 0
    height: notificationsArea.height

    ListModel {
        id: notificationsQueueModel
        dynamicRoles: true
    }

    NotificationModels {
        id: notificationModels
    }

    SequentialAnimation {
        id: notificationsQueueAnimation

        PauseAnimation {
            id: startupDelayAnimation
            duration: root.startupMessagesDelay
        }
        PauseAnimation {
            id: changeDelayAnimation
        }
        ScriptAction {
            script: root._showMessageInFlight()
        }
        PauseAnimation {
            id: queueDelayAnimation
            duration: root.messagesQueueDelay
        }

        onStopped: {
            // Only the first message after start-up waits.
            startupDelayAnimation.duration = 0
            root._nData = null
            if (notificationsQueueModel.count > 0)
                root._showNotificationFromQueue()
        }
    }

    Column {
        id: notificationsArea
        width: parent.width

        PlaybackNotificationItem {
            id: notificationItemSdi
            objectName: "notificationItemSdi"
        }
        Item {
            width: 1
            height: notificationItemSdi.height * notificationItemNetwork.height
                    / (root.notificationItemHeight * root.notificationItemHeight) * root._realSpaceBetweenItems
        }
        NotificationItem {
            id: notificationItemNetwork
            objectName: "notificationItemNetwork"
            onHoverButtonClicked: {
                gCameraManager.disconnect()
                notificationItemNetwork.hide()
                root._cancelNetworkMessages()
            }
        }
        Item {
            width: 1
            height: notificationItemNetwork.height * notificationItemGeneral.height
                    / (root.notificationItemHeight * root.notificationItemHeight) * root._realSpaceBetweenItems
        }
        NotificationItem {
            id: notificationItemGeneral
            objectName: "notificationItemGeneral"
        }
    }
}
