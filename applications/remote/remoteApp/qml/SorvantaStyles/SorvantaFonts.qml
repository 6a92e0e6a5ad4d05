pragma Singleton
import QtQuick 2.4

// The kit's six faces, loaded from the program's resources, and the fonts of the dialogs' named
// text styles. A family name is empty until its file has been read; the fonts follow it.
Item {
    property alias regularText: pureText
    property alias lightText: pureTextLight
    property alias boldText: pureTextBold
    property alias ultraLightHeadline: pureHeadlineUltraLight
    property alias lightHeadline: pureHeadlineLight
    property alias boldHeadline: pureHeadlineBold

    readonly property font dialogH1: Qt.font({ family: lightHeadline.name, pixelSize: 32, weight: Font.Light })
    readonly property font dialogH2: Qt.font({ family: lightHeadline.name, pixelSize: 20, weight: Font.Light })
    readonly property font dialogH3: Qt.font({ family: lightHeadline.name, pixelSize: 19, weight: Font.Light })
    readonly property font dialogH4: Qt.font({ family: lightHeadline.name, pixelSize: 19, weight: Font.Bold })
    readonly property font dialogB1: Qt.font({ family: regularText.name, pixelSize: 14, weight: Font.Normal,
                                               capitalization: Font.AllUppercase })
    readonly property font dialogB2: Qt.font({ family: regularText.name, pixelSize: 14, weight: Font.Normal,
                                               capitalization: Font.AllUppercase })
    readonly property font dialogT1: Qt.font({ family: regularText.name, pixelSize: 14, weight: Font.Normal })
    readonly property font dialogT2: Qt.font({ family: regularText.name, pixelSize: 14, weight: Font.Normal })
    readonly property font dialogBT1: Qt.font({ family: regularText.name, pixelSize: 12, weight: Font.Normal })
    readonly property font dialogBT2: Qt.font({ family: regularText.name, pixelSize: 12, weight: Font.Normal })
    readonly property font dialogTB: Qt.font({ family: boldHeadline.name, pixelSize: 12, weight: Font.Bold })
    readonly property font dialogB4: Qt.font({ family: regularText.name, pixelSize: 12, weight: Font.Normal })
    readonly property font dialogD1: Qt.font({ family: lightHeadline.name, pixelSize: 8, weight: Font.Light,
                                               capitalization: Font.AllUppercase })
    readonly property font dialogD2: Qt.font({ family: lightHeadline.name, pixelSize: 8, weight: Font.Light,
                                               capitalization: Font.AllUppercase })

    FontLoader {
        id: pureText
        source: "../fonts/QuelmPureTextRegular.ttf"
    }
    FontLoader {
        id: pureTextLight
        source: "../fonts/QuelmPureTextLight.ttf"
    }
    FontLoader {
        id: pureTextBold
        source: "../fonts/QuelmPureTextBold.ttf"
    }
    FontLoader {
        id: pureHeadlineUltraLight
        source: "../fonts/QuelmPureHeadlineUltralight.ttf"
    }
    FontLoader {
        id: pureHeadlineLight
        source: "../fonts/QuelmPureHeadlineLight.ttf"
    }
    FontLoader {
        id: pureHeadlineBold
        source: "../fonts/QuelmPureHeadlineBold.ttf"
    }
}
