import QtQuick 2.5
import "qrc:/"

// Tells that the capture card's driver is missing: the driver's download page, the setup guide's
// section on the card, or nothing.
SorvantaMessageDialog {
    id: root
    objectName: "bmDriverMissingDialog"

    // Where the drivers are downloaded.
    property string driverPage: ""

    text: qsTr("Blackmagic driver not installed")
    informativeText: qsTr("Please install the driver from Blackmagic website.")
    icon: warningIcon
    buttons: [
        { label: "Cancel", type: rejectButton, defaultReject: true },
        { label: "Get drivers", type: acceptButton },
        { label: "Setup guide", type: helpButton, default: true, defaultAccept: true }
    ]
    onAccept: Qt.openUrlExternally(root.driverPage)
    onHelp: {
        if (typeof gGuideHelper !== "undefined")
            gGuideHelper.open("blackmagic")
    }
}
