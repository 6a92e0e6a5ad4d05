import QtQuick 2.5
import QtQuick.Controls 1.4
import QtTest 1.2
import IxaTesting 1.0
import "qrc:/"

// The Help menu: its items and the guide item's name, the guide opened at its section, the system
// details dialog whose Copy leaves it open and puts the report on the clipboard as rich text, a
// fresh report on each opening, the console line without a guide helper, and a support address that
// is not an absolute https address refused.
Item {
    id: top
    width: 200
    height: 100

    // The guide helper's answers, counted: the real one opens a browser.
    QtObject {
        id: guide
        property var opened: []
        property int reports: 0
        function open(section) { opened.push(section === undefined ? "(start page)" : section) }
        function getSystemSummary() { return "Display Device Mesa running at pci bus: 0 \n" }
        function getSystemReport() {
            ++reports
            return "<p>Computation Device <b>pocl</b> number " + reports + "</p>Display<br />"
        }
    }
    HelpMenuScope {
        id: withGuide
        gGuideHelper: guide
    }
    HelpMenuScope {
        id: withoutGuide
    }
    TextEdit {
        id: pasteTarget
        textFormat: TextEdit.RichText
        visible: false
    }

    TestCase {
        name: "SorvantaHelpMenu"
        when: windowShown

        function menuItem(menu, name) {
            for (var i = 0; i < menu.items.length; ++i)
                if (menu.items[i].objectName === name)
                    return menu.items[i]
            return null
        }
        function loader() { return withGuide.menu.__showSystemReportLoader }

        function test_items_in_order() {
            var items = withGuide.menu.items
            compare(items[0].text, "Ixa Remote Help")
            compare(items[0].shortcut, "Ctrl+?")
            compare(items[1].text, "Ixa Guide")
            compare(items[3].text, "Ixa Support Website")
            compare(items[4].text, "Contact Customer Support")
            // About and its separator stand here on every system but macOS, whose application
            // menu has About: on Windows and, as on this machine, on Linux.
            compare(Qt.platform.os, "linux")
            compare(items[5].visible, true)
            compare(items[6].objectName, "aboutMenuItem")
            compare(items[6].visible, true)
            compare(items[6].text, "\u200CAbout\u200C")
            compare(menuItem(withGuide.menu, "systemDetailsMenuItem").text, "System Details\u200C")
            compare(items[items.length - 1].objectName, "appendedMenuItem")
            compare(withGuide.menu.getDisplayName("Ixa-Remote-Beta"), "Ixa Remote-Beta Help")
        }

        function test_guide_items_open_the_guide() {
            guide.opened = []
            menuItem(withGuide.menu, "guideMenuItem").trigger()
            menuItem(withGuide.menu, "ixaGuideMenuItem").trigger()
            compare(guide.opened, ["IXA_TARGET_SECTION", "(start page)"])
        }

        function test_without_a_guide_helper_only_a_console_line() {
            clearConsoleMessages()
            menuItem(withoutGuide.menu, "guideMenuItem").trigger()
            menuItem(withoutGuide.menu, "systemDetailsMenuItem").trigger()
            compare(consoleMessageCount("User guide helper not found"), 2)
            compare(withoutGuide.menu.__showSystemReportLoader.active, false)
        }

        function test_system_details_copy_and_a_fresh_report() {
            menuItem(withGuide.menu, "systemDetailsMenuItem").trigger()
            tryCompare(loader(), "status", Loader.Ready)
            var dialog = loader().item
            tryCompare(dialog, "visible", true)
            compare(dialog.text, "System details")
            compare(dialog.informativeText, "Display Device Mesa running at pci bus: 0 \n")
            verify(dialog.detailedText.indexOf("number 1") > 0, dialog.detailedText)
            Screenshots.save(dialog.__panel, "helpMenuSystemDetails")

            dialog.help(dialog.buttons[0])
            compare(dialog.visible, true)
            pasteTarget.text = ""
            pasteTarget.paste()
            var pasted = pasteTarget.getText(0, pasteTarget.length)
            verify(pasted.indexOf("Computation Device pocl number 1") >= 0, pasted)
            // Rich text: the bold word arrives bold.
            verify(/font-weight:\s*(600|700|bold)/.test(pasteTarget.text), pasteTarget.text)

            dialog.close()
            tryCompare(loader(), "active", false)
            menuItem(withGuide.menu, "systemDetailsMenuItem").trigger()
            tryCompare(loader(), "status", Loader.Ready)
            verify(loader().item.detailedText.indexOf("number 2") > 0, loader().item.detailedText)
            loader().item.close()
            tryCompare(loader(), "active", false)
        }

        function test_support_addresses_are_absolute_https() {
            var addresses = withGuide.menu.webAddresses
            verify(/^https:\/\/[^\/]+\/$/.test(addresses.supportWebsite), addresses.supportWebsite)
            verify(/^https:\/\/[^\/]+\/contact\/$/.test(addresses.contactPage), addresses.contactPage)
            clearConsoleMessages()
            compare(withGuide.menu.__openWebPage("file:///etc/passwd"), false)
            compare(withGuide.menu.__openWebPage("https:relative/page"), false)
            compare(consoleMessages().length, 2)
        }
    }
}
