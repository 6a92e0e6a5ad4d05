import QtQuick 2.4
import QtTest 1.2
import IxaTesting 1.0
import Velmira 1.0
import SorvantaGammaCurveComponent 1.0
import "qrc:/"
import "qrc:/SorvantaStyles"

// The tone-curve panel on the real curve item and Velmira module: the reference marks with and
// without an asset, the channel buttons, pushed states with a whole and a partial gwb, lists
// published once per user change, both variants' ranges and texts, and the messages it writes.
Rectangle {
    id: host
    width: 340
    height: 520
    color: Style.color.background

    property var asset: null

    VelmiraAsset {
        id: testAsset
        iq.whiteLevel: 0.1
        iq.gamma: 1.2
        iq.blackLevel: -0.02
    }

    Component {
        id: panelComponent
        Item {
            width: 300
            property alias panel: panel
            SorvantaRGBCorrection { id: panel }
        }
    }

    SignalSpy { id: gammaPublished; signalName: "gammaChanged" }
    SignalSpy { id: resets; signalName: "resetRGBLevels" }

    TestCase {
        name: "SorvantaRGBCorrection"
        when: windowShown

        property var panel: null

        function column() { return panel.children[0] }
        function whiteSlider() { return column().children[5] }
        function gammaSlider() { return column().children[7] }
        function blackSlider() { return column().children[9] }
        // The curve item beside the grid (and the grid's layer).
        function curve() {
            var kids = column().children[3].children
            for (var i = 0; i < kids.length; ++i)
                if (typeof kids[i].gammaList === "function")
                    return kids[i]
            return null
        }
        function resetButton() { return column().children[1].children[1] }

        function find(item, name) {
            if (item.source !== undefined && String(item.source).indexOf(name) >= 0)
                return item
            for (var i = 0; i < item.children.length; ++i) {
                var found = find(item.children[i], name)
                if (found)
                    return found
            }
            return null
        }
        function button(name) { return find(panel, "images/icon-" + name) }

        function make(withAsset) {
            host.asset = withAsset ? testAsset : null
            var holder = createTemporaryObject(panelComponent, host, { x: 20, y: 0 })
            verify(holder)
            panel = holder.panel
            gammaPublished.target = panel
            gammaPublished.clear()
            waitForRendering(panel)
        }

        function click(item) {
            mouseMove(item, item.width / 2 - 1, item.height / 2)
            mouseMove(item, item.width / 2, item.height / 2)
            mouseClick(item, item.width / 2, item.height / 2)
        }

        // Drags the kit slider's handle from its value by dx pixels, in steps.
        function dragHandle(labeled, dx) {
            var s = labeled.sliderComponent
            var x = 6 + (s.width - 12) * s.valuePercentage
            mouseMove(s, x - 1, s.height / 2)
            mouseMove(s, x, s.height / 2)
            mousePress(s, x, s.height / 2)
            for (var i = 1; i <= 4; ++i)
                mouseMove(s, x + dx * i / 4, s.height / 2)
            return function() { mouseRelease(s, x + dx, s.height / 2) }
        }

        function test_defaults_without_and_with_an_asset_data() {
            return [
                { tag: "no asset", withAsset: false, white: 0, gamma: 1, black: 0, texts: ["0.0", "1.00", "0.0"] },
                { tag: "test asset", withAsset: true, white: 0.1, gamma: 1.2, black: -0.02, texts: ["11.4", "1.20", "-20.0"] },
            ]
        }

        function test_defaults_without_and_with_an_asset(data) {
            make(data.withAsset)
            compare(whiteSlider().secondaryValue, data.white)
            compare(gammaSlider().secondaryValue, data.gamma)
            compare(blackSlider().secondaryValue, data.black)
            fuzzyCompare(whiteSlider().sliderComponent.value, data.white, 1e-9)
            fuzzyCompare(gammaSlider().sliderComponent.value, data.gamma, 1e-9)
            compare([whiteSlider().valueText, gammaSlider().valueText, blackSlider().valueText], data.texts)
            verify(button("rgb-on.png").toggled)
            compare(panel.color, 0)
            compare(panel.height, panel.childrenRect.height)
            if (!data.withAsset)
                Screenshots.save(host, "rgb-correction")
        }

        function test_channel_switch_shows_each_channels_own_values() {
            make(false)
            var release = dragHandle(gammaSlider(), 40)
            release()
            var changed = gammaSlider().sliderComponent.value
            verify(changed > 1.1, "gamma moved to " + changed)
            compare(gammaPublished.count, 1)
            compare(panel.gamma[0], curve().gammaList()[0])
            fuzzyCompare(panel.gamma[0], changed - 1, 1e-9)
            click(button("red.png"))
            compare(panel.color, SorvantaGammaCurveComponent.Red)
            compare(gammaSlider().sliderComponent.value, 1)
            verify(!button("rgb.png").toggled)
            Screenshots.save(host, "rgb-correction-red")
            click(button("rgb.png"))
            compare(panel.color, SorvantaGammaCurveComponent.RGB)
            fuzzyCompare(gammaSlider().sliderComponent.value, changed, 1e-9)
            // The selected button again: the values stay, nothing is published.
            click(button("rgb-on.png"))
            fuzzyCompare(gammaSlider().sliderComponent.value, changed, 1e-9)
            compare(gammaPublished.count, 1)
        }

        function test_a_drag_redraws_live_and_publishes_once() {
            make(false)
            var release = dragHandle(gammaSlider(), 30)
            // Mid-drag the curve item already holds the handle's value; nothing is published yet.
            fuzzyCompare(curve().gamma(), gammaSlider().sliderComponent.value, 1e-9)
            verify(curve().gamma() > 1)
            compare(gammaPublished.count, 0)
            release()
            compare(gammaPublished.count, 1)
            // A press and release without a move publishes nothing new.
            release = dragHandle(gammaSlider(), 0)
            release()
            compare(gammaPublished.count, 1)
        }

        function test_pushed_state_with_three_and_two_gwb_entries() {
            make(false)
            panel.updateInternals([0.2, 0.1, -0.02], [0.05, 0, 0], [0, 0.01, 0], [1.5, 1, 1], SorvantaGammaCurveComponent.RGB)
            fuzzyCompare(curve().gamma(), 1.2, 1e-9)
            fuzzyCompare(curve().whiteLevel(), 0.1, 1e-9)
            fuzzyCompare(curve().blackLevel(), -0.02, 1e-9)
            compare(curve().whiteLevelsList(), [0.1, 0.05, 0, 0])
            fuzzyCompare(gammaSlider().sliderComponent.value, 1.2, 1e-9)
            compare(gammaPublished.count, 0)
            // A user change of the red gamma publishes the all-channels entry as gamma - 1.
            panel.updateInternals([0.3, 0.2], [0.05, 0, 0], [0, 0.01, 0], [1.5, 1, 1], SorvantaGammaCurveComponent.Red)
            verify(button("red-on.png") !== null)
            compare(panel.color, 1)
            fuzzyCompare(gammaSlider().sliderComponent.value, 1.5, 1e-9)
            var release = dragHandle(gammaSlider(), 20)
            release()
            compare(gammaPublished.count, 1)
            fuzzyCompare(panel.gamma[0], 0.2, 1e-9)
            verify(panel.gamma[1] > 1.5)
            compare(panel.gamma.length, 4)
        }

        function test_channel_matching_none_keeps_the_selection() {
            make(false)
            click(button("green.png"))
            clearConsoleMessages()
            panel.updateInternals([0.2, 0.1, -0.02], [0, 0.3, 0], [0, 0, 0], [1, 1, 1], 7)
            compare(consoleMessageCount("color does not match any "), 1)
            verify(button("green-on.png").toggled)
            // The curve item kept green: its values, not a fifth entry, are shown.
            fuzzyCompare(curve().whiteLevel(), 0.3, 1e-9)
            fuzzyCompare(whiteSlider().sliderComponent.value, 0.3, 1e-9)
            compare(curve().whiteLevelsList().length, 4)
        }

        function test_ranges_and_texts_of_both_variants_data() {
            return [
                { tag: "white", global: false, slider: 5, min: -0.21875, max: 0.4375, low: "-25.0", high: "50.0", zero: "0.0" },
                { tag: "white global", global: true, slider: 5, min: -0.4375, max: 0.875, low: "-50", high: "100", zero: "0" },
                { tag: "black", global: false, slider: 9, min: -0.05, max: 0.05, low: "-50.0", high: "50.0", zero: "0.0" },
                { tag: "black global", global: true, slider: 9, min: -0.1, max: 0.1, low: "-100", high: "100", zero: "0" },
            ]
        }

        function test_ranges_and_texts_of_both_variants(data) {
            make(false)
            panel.isGlobal = data.global
            var labeled = column().children[data.slider]
            var s = labeled.sliderComponent
            compare(s.min, data.min)
            compare(s.max, data.max)
            fuzzyCompare(s.stepSize, (data.max - data.min) / (data.slider === 5 ? 150 : 200), 1e-12)
            s.value = data.min
            compare(labeled.valueText, data.low)
            s.value = data.max
            compare(labeled.valueText, data.high)
            s.value = 0
            compare(labeled.valueText, data.zero)
        }

        function test_reset_asks_the_host_once_per_click() {
            make(false)
            resets.target = panel
            resets.clear()
            var before = curve().gammaList()
            click(resetButton())
            compare(resets.count, 1)
            compare(curve().gammaList(), before)
            panel.debug = true
            clearConsoleMessages()
            click(resetButton())
            compare(resets.count, 2)
            compare(consoleMessageCount("reset"), 1)
        }
    }
}
