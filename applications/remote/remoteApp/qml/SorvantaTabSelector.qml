import QtQuick 2.5
import QtQuick.Controls 1.4
import "qrc:/"
import "qrc:/SorvantaStyles"

// A compact, text-only row of exclusive tab labels separated by thin bars; it reports the chosen
// label's index as selectedTab and draws no pages.
Row {
    id: itemRoot

    property var modelItems: []
    property int selectedTab: 0
    readonly property int modelCount: modelItems ? modelItems.length : 0
    property int itemWidth: 80

    anchors.horizontalCenter: parent ? parent.horizontalCenter : undefined

    ExclusiveGroup {
        id: typeGroup

        // Changes only when an item becomes checked, so unchecking the selected one keeps it.
        onCurrentChanged: {
            if (current)
                itemRoot.selectedTab = current.itemId
        }
    }

    Repeater {
        id: repeater

        model: itemRoot.modelCount

        Item {
            width: itemRoot.itemWidth
            height: separatorItem.height

            SorvantaText {
                id: separatorItem

                text: "|"
                color: Style.color.groupheader
                visible: index > 0
            }

            SorvantaTabSelectorItem {
                property int itemId: index

                text: qsTr(itemRoot.modelItems[index])
                checked: index === itemRoot.selectedTab
                exclusiveGroup: typeGroup
                textWidth: itemRoot.itemWidth
                visible: true
            }
        }
    }
}
