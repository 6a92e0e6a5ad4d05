import QtQuick 2.5
import QtQuick.Dialogs 1.2
import "qrc:/"

// Tells that the capture card failed; the main window sets the card's error as the text.
SorvantaMessageDialog {
    objectName: "bmErrorDialog"
    title: qsTr("Blackmagic DeckLink error")
    icon: StandardIcon.Warning
    buttons: [
        { label: "Ok", type: acceptButton, default: true, defaultAccept: true }
    ]
}
