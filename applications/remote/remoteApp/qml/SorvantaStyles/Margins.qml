import QtQuick 2.4

// Margins and spacings in pixels.
QtObject {
    property int buttonHorizontalSpacing: 12
    property int buttonVerticalSpacing: 12
    property int groupheaderContentTop: 4
    property int groupheaderContentBottom: 30
    property int sidepanelLeftMargin: 10
    property int sidepanelRightMargin: 10
    property int dialogPaddingLeft: 40
    property int dialogPaddingRight: 40
    property int dialogPaddingTop: 44
    property int dialogPaddingBottom: 60
    property int dialogMarginLeft: 40
    property int dialogMarginRight: 40
    property int sectionLeftMargin: 55
    property int sectionRightMargin: 55
}
