import QtQuick 2.4
import "qrc:/"
import "qrc:/SorvantaStyles"

// Tells the operator that the headset view cannot be used and offers the guide's headset setup.
// The dialog exists only while the loader is active: activating opens a fresh one, and either
// answer deactivates the loader, which removes it.
Loader {
    id: root

    anchors.fill: parent
    active: false
    sourceComponent: dialogComponent

    onStatusChanged: {
        if (status === Loader.Ready)
            item.open()
    }

    Component {
        id: dialogComponent

        SorvantaMessageDialog {
            id: dialog

            // The accept button's action.
            property var cb: function () {
                if (typeof gGuideHelper !== "undefined" && gGuideHelper)
                    gGuideHelper.open("oculus")
                else
                    console.debug("GuideHelper not defined")
            }

            objectName: "hmdNotAvailableDialog"
            icon: warningIcon
            text: qsTr("Head-mount display view not available")
            buttons: [
                { "label": qsTr("Setup guide"), "type": acceptButton, "default": true },
                { "label": qsTr("Close"), "type": rejectButton, "defaultReject": true }
            ]

            onAccept: {
                cb()
                root.active = false
            }
            onReject: root.active = false
        }
    }
}
