import QtQuick 2.5
import IxaTesting 1.0

// Drives the program's windows from a test case as the operator does: a window is activated and
// drawn before it gets a key or a click, a button is found by its label, a screenshot is taken of
// the window as drawn.
QtObject {
    id: driver

    property var testCase: null

    function activate(w) {
        testCase.tryVerify(function() {
            if (windowProperties.focusWindow !== w || !w.activeFocusItem)
                w.requestActivate()
            return windowProperties.focusWindow === w && w.activeFocusItem !== null
        }, 5000, "the window has the keys")
    }

    function findButton(item, label) {
        if (item.buttonLabel === label || (item.text === label && item.hasOwnProperty("accessiblePressAction")))
            return item
        for (var i = 0; i < item.children.length; ++i) {
            var found = findButton(item.children[i], label)
            if (found)
                return found
        }
        return null
    }

    function press(w, key) {
        activate(w)
        testCase.verify(sendKey(w.contentItem, key, true, false))
        testCase.verify(sendKey(w.contentItem, key, false, false))
    }

    // A still window draws no new frame: a passing change makes it draw one.
    function render(w) {
        w.contentItem.opacity = 0.99
        testCase.verify(testCase.waitForRendering(w.contentItem, 5000), "the window is drawn")
        w.contentItem.opacity = 1
        testCase.verify(testCase.waitForRendering(w.contentItem, 5000), "the window is drawn")
    }

    // Hovers before the press, so that the button sees the pointer arrive as it would; at the
    // item's centre unless a point is given.
    function clickItem(w, item, x, y) {
        activate(w)
        render(w)
        var px = x === undefined ? item.width / 2 : x
        var py = y === undefined ? item.height / 2 : y
        testCase.mouseMove(item, px, py)
        testCase.mouseClick(item, px, py)
    }

    // A check box by its box.
    function tick(w, box) {
        clickItem(w, box, 7, 7)
    }

    function click(w, label) {
        var button = findButton(w.contentItem, label)
        testCase.verify(button !== null, "button " + label)
        clickItem(w, button)
    }

    function shoot(w, name) {
        activate(w)
        // The shade of a kit window under another modal window fades out once this one has the keys.
        var shade = testCase.findChild(w, "windowOverlay")
        if (shade)
            testCase.tryCompare(shade, "visible", false)
        render(w)
        return Screenshots.save(w.__panel ? w.__panel : w.contentItem, name)
    }
}
