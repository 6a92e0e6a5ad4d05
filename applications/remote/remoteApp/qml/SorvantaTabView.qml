import QtQuick 2.5
import QtQuick.Controls 1.4
import QtQuick.Controls.Styles 1.4
import "qrc:/"
import "qrc:/SorvantaStyles"

// The kit's tab view: a centred row of tab buttons that reads as one pill cut into segments, above
// the page of the current tab, with an optional line continuing the row to the dialog's edges.
// Tabs without content make it a compact segmented choice whose currentIndex the caller watches.
Item {
    id: rootItem

    default property alias content: tabView.data
    property alias currentIndex: tabView.currentIndex
    property bool enableBackgroundLine: false
    property int tabBarBottomMargin: 30
    property int tabBarSideMargins: Style.margin.dialogMarginLeft
    property color backgroundColor: Style.color.dialogForegroundBright
    property color backgroundColorSelected: Style.color.dialogActive
    property color textColor: Style.color.dialogForegroundDark
    property color textColorSelected: Style.color.dialogForegroundBright

    property var _curTab: tabView.contentItem.children[tabView.currentIndex]
    readonly property int _tabBarHeight: 30
    // Written by the tab buttons: their widths and the gaps between them.
    property int _tabButtonBarWidth: 0
    property int _backgroundLineWidth: 0.5 * (width + 2 * tabBarSideMargins - _tabButtonBarWidth)

    implicitHeight: _curTab && _curTab.active && _curTab.implicitHeight > 0
                    ? _tabBarHeight + tabBarBottomMargin + _curTab.implicitHeight : _tabBarHeight

    TabView {
        id: tabView

        width: parent.width
        height: parent.height

        style: TabViewStyle {
            id: tabStyleRoot

            tabsAlignment: Qt.AlignHCenter
            tabOverlap: -2
            frameOverlap: -rootItem.tabBarBottomMargin
            frame: Item {}

            tab: Item {
                id: tabRoot

                readonly property int radius: height / 2
                readonly property bool isFirst: styleData.index === 0
                readonly property bool isLast: styleData.index === control.count - 1
                readonly property bool isInMiddle: !isFirst && !isLast
                readonly property color background: styleData.selected ? rootItem.backgroundColorSelected
                                                                       : rootItem.backgroundColor
                readonly property color textColor: styleData.selected ? rootItem.textColorSelected : rootItem.textColor
                readonly property font textFont: Qt.font({
                                                             "family": SorvantaFonts.regularText.name,
                                                             "pixelSize": 14
                                                         })

                function _writeBarWidth() {
                    rootItem._tabButtonBarWidth = implicitWidth * control.count
                            - Math.max(control.count - 1, 0) * tabStyleRoot.tabOverlap
                }

                implicitHeight: rootItem._tabBarHeight
                implicitWidth: Math.min(styleData.availableWidth / control.count + tabStyleRoot.tabOverlap,
                                        140 + tabStyleRoot.tabOverlap)
                // Also when a tab comes or goes at the capped width, where the buttons keep theirs.
                readonly property int _tabCount: control.count
                onImplicitWidthChanged: _writeBarWidth()
                on_TabCountChanged: _writeBarWidth()
                Component.onCompleted: _writeBarWidth()

                state: "enabled"
                states: [
                    State {
                        name: "enabled"
                        when: control.enabled
                        PropertyChanges {
                            target: tabRoot
                            enabled: true
                            opacity: 1
                        }
                    },
                    State {
                        name: "disabled"
                        when: !control.enabled
                        PropertyChanges {
                            target: tabRoot
                            enabled: false
                            opacity: Style.color.disabled
                        }
                    }
                ]
                transitions: Transition {
                    SequentialAnimation {
                        PropertyAction {
                            property: "enabled"
                        }
                        NumberAnimation {
                            property: "opacity"
                            duration: Style.animations.disableAnimationDuration
                        }
                    }
                }

                // The caps first: the title, which reaches into them, is drawn over them.
                Item {
                    width: tabRoot.radius
                    height: parent.height
                    anchors.right: middle.left
                    clip: true

                    Rectangle {
                        anchors.left: parent.left
                        width: 2 * tabRoot.radius
                        height: parent.height
                        radius: tabRoot.isFirst ? tabRoot.radius : 0
                        color: tabRoot.background
                    }
                }

                Item {
                    width: tabRoot.radius
                    height: parent.height
                    anchors.left: middle.right
                    clip: true

                    Rectangle {
                        anchors.right: parent.right
                        width: 2 * tabRoot.radius
                        height: parent.height
                        radius: tabRoot.isLast ? tabRoot.radius : 0
                        color: tabRoot.background
                    }
                }

                Rectangle {
                    id: middle

                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.leftMargin: tabRoot.radius
                    anchors.rightMargin: tabRoot.radius
                    height: parent.height
                    color: tabRoot.background

                    Text {
                        id: label

                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.leftMargin: -0.5 * tabRoot.radius
                        anchors.rightMargin: -0.5 * tabRoot.radius
                        anchors.verticalCenter: parent.verticalCenter
                        horizontalAlignment: Text.AlignHCenter
                        elide: Text.ElideRight
                        text: styleData.title
                        font: tabRoot.textFont
                        color: tabRoot.textColor
                    }
                }
            }
        }
    }

    Loader {
        id: backgroundLine

        active: rootItem.enableBackgroundLine
        width: tabView.width
        anchors.verticalCenter: tabView.top
        anchors.verticalCenterOffset: rootItem._tabBarHeight * 0.5

        sourceComponent: Item {
            width: backgroundLine.width

            SorvantaDialogSeparator {
                width: rootItem._backgroundLineWidth
                anchors.left: parent.left
                anchors.leftMargin: -rootItem.tabBarSideMargins
                anchors.verticalCenter: parent.verticalCenter
            }
            SorvantaDialogSeparator {
                width: rootItem._backgroundLineWidth
                anchors.right: parent.right
                anchors.rightMargin: -rootItem.tabBarSideMargins
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }
}
