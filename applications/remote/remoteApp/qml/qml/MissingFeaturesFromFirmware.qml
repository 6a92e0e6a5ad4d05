import QtQuick 2.5
import "qrc:/"

// Tells the operator that the camera's firmware lacks the function just asked for.
SorvantaMessageDialog {
    id: rootItem

    property string missingFeature: ""

    visible: false
    text: qsTr("Camera firmware does not support %1").arg(missingFeature)
    informativeText: qsTr("Please update camera firmware to use all supported features")
    buttons: [{ type: acceptButton, label: qsTr("Ok"), default: true, defaultAccept: true, defaultReject: true }]
}
