import QtQuick 2.5
import SorvantaSettings 1.0
import "qrc:/"

// Announces a newer release of the application and opens its downloads page in the browser.
SorvantaMessageDialog {
    id: rootItem

    property string applicationName: ""
    property string availableVersion: ""
    property string currentVersion: ""
    property string websiteAnchor: ""
    readonly property string _anchorPart: websiteAnchor === "" ? "" : "#%1".arg(websiteAnchor)
    readonly property string _updateUrl: "https://%1/ixa-software-downloads/%2".arg(downloads.host).arg(_anchorPart)

    visible: false
    contentWidth: 460
    text: qsTr("A new version of %1 is available").arg(applicationName)
    informativeText: qsTr("%1 %2 is now available - you have %3.<br/>Would you like to get the update now?")
                     .arg(applicationName).arg(availableVersion).arg(currentVersion)
    buttons: [
        { type: rejectButton, label: qsTr("Remind me later"), defaultReject: true, width: 220 },
        { type: acceptButton, label: qsTr("Show details and update"), default: true, defaultAccept: true, width: 220 }
    ]

    onAccept: Qt.openUrlExternally(_updateUrl)

    // The web host of the downloads page. Its default lies under ".invalid", which never resolves,
    // so that no address is contacted until a deployment sets the real host.
    SorvantaSettings {
        id: downloads
        settingsGroup: "downloads"
        property string host: "downloads.quelm.invalid"
    }
}
