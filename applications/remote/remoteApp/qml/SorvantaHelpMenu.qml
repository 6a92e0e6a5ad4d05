import QtQuick 2.5
import QtQuick.Controls 1.4
import SorvantaSettings 1.0
import "qrc:/"

// The Help menu: the user guide, the maker's support pages, About (but on macOS, whose application
// menu has it) and the system details, which can be copied as rich text. Items a caller declares in
// an instance come after these.
Menu {
    id: helpMenu

    property bool aboutEnabled: true
    // The window that About shows.
    property var aboutWindow: null
    // Elsewhere than on macOS a menu bar has no application menu of the system's to hold About.
    readonly property bool aboutInHelp: Qt.platform.os !== "osx"
    readonly property bool __guideHelperDefined: typeof gGuideHelper !== "undefined"
    // The support pages belong to the deployment: the store's "webAddresses" group names them.
    property alias webAddresses: webAddresses

    function getDisplayName(app) {
        return app.replace("-", " ") + " Help"
    }

    function __openGuide(section) {
        if (!__guideHelperDefined) {
            console.error("User guide helper not found")
            return
        }
        if (section === undefined)
            gGuideHelper.open()
        else
            gGuideHelper.open(section)
    }

    // Only an absolute https address leaves the program; anything else in the store is refused.
    function __openWebPage(address) {
        if (!/^https:\/\/[^\/?#\s]+/.test(address)) {
            console.warn("Refused to open the web page " + address + ": not an absolute https address")
            return false
        }
        return Qt.openUrlExternally(address)
    }

    title: qsTr("Help")

    MenuItem {
        objectName: "guideMenuItem"
        text: helpMenu.getDisplayName(Qt.application.name)
        shortcut: "Ctrl+?"
        onTriggered: helpMenu.__openGuide("IXA_TARGET_SECTION")
    }
    MenuItem {
        objectName: "ixaGuideMenuItem"
        text: qsTr("Ixa Guide")
        onTriggered: helpMenu.__openGuide()
    }
    MenuSeparator {}
    MenuItem {
        objectName: "supportMenuItem"
        text: qsTr("Ixa Support Website")
        onTriggered: helpMenu.__openWebPage(webAddresses.supportWebsite)
    }
    MenuItem {
        objectName: "contactMenuItem"
        text: qsTr("Contact Customer Support")
        onTriggered: helpMenu.__openWebPage(webAddresses.contactPage)
    }
    MenuSeparator {
        visible: helpMenu.aboutInHelp
    }
    MenuItem {
        objectName: "aboutMenuItem"
        text: "\u200CAbout\u200C"
        visible: helpMenu.aboutInHelp
        enabled: helpMenu.aboutEnabled
        onTriggered: helpMenu.aboutWindow.show()
    }
    MenuSeparator {
        visible: Qt.platform.os === "osx"
    }
    MenuItem {
        objectName: "systemDetailsMenuItem"
        text: "System Details\u200C"
        onTriggered: {
            if (helpMenu.__guideHelperDefined)
                showSystemReportLoader.active = true
            else
                console.error("User guide helper not found")
        }
    }

    property SorvantaSettings __webAddresses: SorvantaSettings {
        id: webAddresses
        settingsGroup: "webAddresses"
        property string supportWebsite: "https://support.ixa.invalid/"
        property string contactPage: "https://www.ixa.invalid/contact/"
    }

    property Loader __showSystemReportLoader: Loader {
        id: showSystemReportLoader
        objectName: "showSystemReportLoader"
        active: false
        sourceComponent: showSystemReportComponent
        onLoaded: item.open()
    }

    property Component __showSystemReportComponent: Component {
        id: showSystemReportComponent
        SorvantaMessageDialog {
            id: showSystemReport
            objectName: "showSystemReport"

            // Gathered when the dialog is made: each opening reports afresh.
            readonly property string __systemSummary: helpMenu.__guideHelperDefined ? gGuideHelper.getSystemSummary() : ""
            readonly property string __systemDetails: helpMenu.__guideHelperDefined ? gGuideHelper.getSystemReport() : ""

            text: qsTr("System details")
            informativeText: __systemSummary
            detailedText: __systemDetails
            detailsHeight: 400
            contentWidth: 700
            buttons: [
                { label: qsTr("Copy"), type: helpButton },
                { label: qsTr("Ok"), type: acceptButton, default: true, defaultAccept: true, defaultReject: true }
            ]

            // The clipboard takes the report as rich text through a text area that holds it.
            TextArea {
                id: copyToClipboardSupport
                visible: false
                height: 0
                textFormat: TextEdit.RichText
                text: showSystemReport.__systemDetails
            }

            onHelp: {
                copyToClipboardSupport.selectAll()
                copyToClipboardSupport.copy()
            }
            onClosing: showSystemReportLoader.active = false
        }
    }
}
