import QtQuick 2.5

// Operates a dialog's buttons from the keyboard as a click would: a registered key shows its
// target pressed while it is held and triggers it when it is released. Only a release after a
// press seen here acts, and hiding the component or the window losing activation lets the targets
// go without triggering them.
FocusScope {
    id: rootItem

    // Registrations, in order: { key: <key code>, target: <object> }.
    property var targets: []
    // The keys held down, by the key code's text form; undefined once reset.
    property var _pressedKeys: undefined

    signal keyReleased(var key)

    function addTarget(key, target) {
        if (!key || typeof target !== "object") {
            console.warn("Cannot add invalid key or target")
            return
        }
        var registrations = targets
        registrations.push({ key: key, target: target })
        targets = registrations
    }

    function removeTarget(target) {
        for (var i = 0; i < targets.length; ++i) {
            if (targets[i].target === target) {
                _setTargetPressed(target, false)
                var registrations = targets
                registrations.splice(i, 1)
                targets = registrations
                return
            }
        }
        console.warn("Target not registered " + String(target))
    }

    function keyPressed(key) {
        return _pressedKeys !== undefined && _pressedKeys[String(key)] === true
    }

    function reset() {
        if (_pressedKeys !== undefined) {
            for (var key in _pressedKeys) {
                for (var i = 0; i < targets.length; ++i) {
                    if (String(targets[i].key) === key)
                        _setTargetPressed(targets[i].target, false)
                }
            }
        }
        _pressedKeys = undefined
    }

    function _getTarget(key) {
        for (var i = 0; i < targets.length; ++i) {
            if (targets[i].key === key)
                return targets[i].target
        }
        return undefined
    }

    function _setTargetPressed(target, pressed) {
        if (target && typeof target.pressed === "boolean")
            target.pressed = pressed
    }

    function _targetAccessiblePressAction(target) {
        if (target && typeof target.accessiblePressAction === "function")
            target.accessiblePressAction()
    }

    function _keyEvent(keyEvent, pressed) {
        // A key handler's event comes accepted; only a press for a target is kept from the parents.
        keyEvent.accepted = false
        // X11 repeats a held key as a release and a press each time; only the real press and the
        // real release count, so a held Return triggers the default button once, when let go.
        if (keyEvent.isAutoRepeat) {
            if (_getTarget(keyEvent.key) !== undefined && pressed)
                keyEvent.accepted = true
            return
        }
        var target = _getTarget(keyEvent.key)
        if (Qt.platform.os === "osx" && pressed && (keyEvent.modifiers & Qt.ControlModifier)) {
            console.log("Rejecting key event, since cmd key pressed")
            return
        }
        var name = String(keyEvent.key)
        if (pressed) {
            var record = _pressedKeys === undefined ? {} : _pressedKeys
            record[name] = true
            _pressedKeys = record
            if (target !== undefined) {
                _setTargetPressed(target, true)
                keyEvent.accepted = true
            }
            return
        }
        if (_pressedKeys === undefined || _pressedKeys[name] !== true)
            return
        var remaining = _pressedKeys
        delete remaining[name]
        _pressedKeys = remaining
        keyReleased(keyEvent.key)
        if (target !== undefined) {
            _setTargetPressed(target, false)
            _targetAccessiblePressAction(target)
        }
    }

    Keys.onPressed: _keyEvent(event, true)
    Keys.onReleased: _keyEvent(event, false)

    onVisibleChanged: {
        if (!visible)
            reset()
    }

    Connections {
        target: typeof windowProperties !== "undefined" ? windowProperties : null
        ignoreUnknownSignals: true
        function onActiveChanged() {
            if (!windowProperties.active && rootItem._pressedKeys !== undefined)
                rootItem.reset()
        }
    }
}
