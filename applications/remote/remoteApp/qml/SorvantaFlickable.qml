import QtQuick 2.5
import "qrc:/"

// A scroll area with the dialogs' scrollbar: the items declared inside it are moved into the
// flickable's content, in order; the content size is set through flickable.
Item {
    id: root

    property alias flickable: flickable
    property alias scrollbar: scrollbar
    default property alias content: contents.children

    function __moveContent() {
        // A copy first: every move takes an item out of the list.
        var items = []
        for (var i = 0; i < contents.children.length; ++i)
            items.push(contents.children[i])
        for (var j = 0; j < items.length; ++j)
            items[j].parent = flickable.contentItem
    }

    Component.onCompleted: __moveContent()

    // Only a parking place for the declared items.
    Item {
        id: contents
        onChildrenChanged: root.__moveContent()
    }

    Flickable {
        id: flickable
        width: root.width
        height: root.height
    }

    SorvantaDialogScrollbar {
        id: scrollbar
        flickable: flickable
    }
}
