import QtQuick 2.4

// The eight sensors in the order the grid shows them, with the captions of an upright camera and
// of one hanging upside down.
ListModel {
    id: cameraModel

    ListElement { sourceId: 0; cameraId: qsTr("M1"); cameraText: qsTr("Side L"); flippedCameraText: qsTr("Side R") }
    ListElement { sourceId: 1; cameraId: qsTr("M2"); cameraText: qsTr("Front L"); flippedCameraText: qsTr("Front R") }
    ListElement { sourceId: 2; cameraId: qsTr("M3"); cameraText: qsTr("Front R"); flippedCameraText: qsTr("Front L") }
    ListElement { sourceId: 3; cameraId: qsTr("M4"); cameraText: qsTr("Side R"); flippedCameraText: qsTr("Side L") }
    ListElement { sourceId: 4; cameraId: qsTr("T1"); cameraText: qsTr("Top L"); flippedCameraText: qsTr("Bottom R") }
    ListElement { sourceId: 5; cameraId: qsTr("T2"); cameraText: qsTr("Top R"); flippedCameraText: qsTr("Bottom L") }
    ListElement { sourceId: 6; cameraId: qsTr("B1"); cameraText: qsTr("Bottom L"); flippedCameraText: qsTr("Top R") }
    ListElement { sourceId: 7; cameraId: qsTr("B2"); cameraText: qsTr("Bottom R"); flippedCameraText: qsTr("Top L") }
}
