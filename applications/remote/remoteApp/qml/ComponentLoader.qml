import QtQuick 2.4

// A loader that makes an item on request from a component or a document URL, hands it a map of
// property values, makes it fill the loader and only then shows it and says so. It stays hidden
// while loading, so the new item is never seen without its values.
Loader {
    id: componentLoader

    property var __componentProperties: undefined

    signal componentLoaded()

    active: false
    visible: false

    function load(component, properties) {
        // Deactivating destroys the item held, before the next one exists.
        active = false
        visible = false
        __componentProperties = properties
        source = ""
        sourceComponent = undefined
        if (Qt.isQtObject(component))
            sourceComponent = component
        else
            source = component
        active = true
    }

    onLoaded: {
        var properties = __componentProperties
        if (properties !== undefined && properties !== null) {
            for (var key in properties)
                item[key] = properties[key]
        }
        item.anchors.fill = componentLoader
        visible = true
        componentLoaded()
    }

    onFocusChanged: {
        if (!focus && item)
            item.focus = false
    }
}
