import QtQuick 2.5
import QtTest 1.2
import IxaTesting 1.0
import "qrc:/"
import "qrc:/qml"

// The notices of newer software: the missing-feature message with its one button on both keys,
// the application update notice handing the downloads page to the browser (recorded here instead
// of opened), and the release notes window that scrolls only when the notes outgrow it.
Item {
    id: top
    width: 100
    height: 60

    MissingFeaturesFromFirmware {
        id: missingFeatures
    }

    SorvantaUpdateNotification {
        id: notification
        applicationName: "Ixa Remote"
        currentVersion: "2.0.0"
        availableVersion: "2.1.0"
    }

    SorvantaUpdateInfoDialog {
        id: releaseNotes
    }

    WindowDriver {
        id: driver
        testCase: testCase
    }

    SignalSpy {
        id: accepted
        target: missingFeatures
        signalName: "accept"
    }

    TestCase {
        id: testCase
        name: "UpdateNotices"
        when: windowShown

        function initTestCase() {
            recordOpenedUrls("https")
        }

        function cleanup() {
            missingFeatures.close()
            notification.close()
            releaseNotes.hide()
            clearOpenedUrls()
            accepted.clear()
        }

        function test_missing_feature_closes_on_ok_return_and_escape_alike_data() {
            return [
                { tag: "Ok", click: true },
                { tag: "Return", key: Qt.Key_Return },
                { tag: "Escape", key: Qt.Key_Escape },
            ]
        }
        function test_missing_feature_closes_on_ok_return_and_escape_alike(data) {
            missingFeatures.missingFeature = "Timelapse"
            missingFeatures.show()
            tryCompare(missingFeatures, "visible", true)
            compare(missingFeatures.text, "Camera firmware does not support Timelapse")
            compare(missingFeatures.informativeText, "Please update camera firmware to use all supported features")
            if (data.tag === "Ok")
                driver.shoot(missingFeatures, "missing-feature")
            if (data.click)
                driver.click(missingFeatures, "Ok")
            else
                driver.press(missingFeatures, data.key)
            tryCompare(missingFeatures, "visible", false)
            compare(accepted.count, 1)
        }

        function test_update_opens_the_downloads_page_with_and_without_anchor_data() {
            return [
                { tag: "anchor", anchor: "software-remote",
                  url: "https://downloads.quelm.invalid/ixa-software-downloads/#software-remote" },
                { tag: "no anchor", anchor: "", url: "https://downloads.quelm.invalid/ixa-software-downloads/" },
            ]
        }
        function test_update_opens_the_downloads_page_with_and_without_anchor(data) {
            notification.websiteAnchor = data.anchor
            notification.show()
            tryCompare(notification, "visible", true)
            compare(notification.text, "A new version of Ixa Remote is available")
            compare(notification.informativeText,
                    "Ixa Remote 2.1.0 is now available - you have 2.0.0.<br/>Would you like to get the update now?")
            if (data.anchor !== "")
                driver.shoot(notification, "update-notification")
            driver.click(notification, "Show details and update")
            tryCompare(notification, "visible", false)
            tryVerify(function() { return openedUrls().length === 1 })
            compare(openedUrls()[0], data.url)
        }

        function test_remind_me_later_opens_nothing() {
            notification.websiteAnchor = "software-remote"
            notification.show()
            tryCompare(notification, "visible", true)
            driver.press(notification, Qt.Key_Escape)
            tryCompare(notification, "visible", false)
            notification.show()
            tryCompare(notification, "visible", true)
            driver.click(notification, "Remind me later")
            tryCompare(notification, "visible", false)
            wait(0)
            compare(openedUrls().length, 0)
        }

        function lines(count) {
            var text = []
            for (var i = 1; i <= count; ++i)
                text.push("Release note line " + i + ": the camera keeps its settings across the update.")
            return text.join("\n")
        }

        function test_short_release_notes_stand_still() {
            releaseNotes.externalChangelogText = lines(3)
            releaseNotes.show()
            tryCompare(releaseNotes, "visible", true)
            var area = findChild(releaseNotes.contentItem, "flickarea")
            compare(area.interactive, false)
            compare(area.clip, false)
            compare(area.height, releaseNotes.height - 60)
            driver.shoot(releaseNotes, "release-notes-short")
            mouseWheel(area, area.width / 2, area.height / 2, 0, -120)
            compare(area.contentY, 0)
            driver.click(releaseNotes, "OK")
            tryCompare(releaseNotes, "visible", false)
        }

        function test_long_release_notes_scroll_to_their_last_line() {
            releaseNotes.externalChangelogText = lines(60)
            releaseNotes.show()
            tryCompare(releaseNotes, "visible", true)
            var area = findChild(releaseNotes.contentItem, "flickarea")
            verify(area.interactive)
            verify(area.clip)
            var text = area.contentItem.children[0]
            for (var turns = 0; turns < 200 && !area.atYEnd; ++turns) {
                mouseWheel(area, area.width / 2, area.height / 2, 0, -120)
                tryVerify(function() { return !area.moving })
            }
            verify(area.atYEnd, "the end is reached")
            // The last line's bottom is inside the view.
            verify(text.y + text.contentHeight <= area.contentY + area.height + 0.5,
                   "last line at " + (text.y + text.contentHeight) + ", view ends at " + (area.contentY + area.height))
            driver.shoot(releaseNotes, "release-notes-long-end")
        }
    }
}
