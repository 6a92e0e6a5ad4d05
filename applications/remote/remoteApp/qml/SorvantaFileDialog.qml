import QtQuick 2.5
import QtQuick.Controls 1.2
import QtQuick.Dialogs 1.2

// The program's file dialog, over the main window when the document that hosts it has one.
FileDialog {
    id: fileDialogRoot

    property var parentWindow: typeof mainWindow !== "undefined" ? mainWindow : null
}
