pragma Singleton
import QtQuick 2.4

// The user interface's visual vocabulary: every colour, margin and duration is read from here by
// name, so that no control holds a value of its own.
QtObject {
    property Colors color: Colors {}
    property Margins margin: Margins {}
    property Animations animations: Animations {}
}
