import QtQuick 2.5
import "qrc:/SorvantaStyles"

// A value the operator may copy: read-only text that takes the focus when pressed, selects word by
// word with the mouse and by the keyboard, and drops its selection when it loses the focus.
TextEdit {
    readOnly: true
    selectByMouse: true
    selectByKeyboard: true
    mouseSelectionMode: TextEdit.SelectWords
    activeFocusOnPress: true
    font: SorvantaFonts.dialogBT2
    selectionColor: Style.color.dialogActive
    selectedTextColor: Style.color.dialogForegroundBright
    onActiveFocusChanged: {
        if (!activeFocus)
            deselect()
    }
}
