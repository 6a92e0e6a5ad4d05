import QtQuick 2.5
import "qrc:/"
import "qrc:/SorvantaStyles"

// The "Adapter" page of the preferences: the live input of the preview, chosen among the
// live-source controller's devices. The list follows the controller both ways: it is rebuilt when
// the devices change and moves to the device the controller reports active, whoever changed it.
Item {
    id: adapterMarginItem
    objectName: "adapterMarginItem"

    // Writes the diagnostic console lines.
    property bool debug: false

    width: parent ? parent.width : 0
    implicitHeight: childrenRect.height

    SorvantaDialogText {
        id: adapterComboBoxLabel
        objectName: "adapterComboBoxLabel"
        type: bt2
        text: qsTr("Active SDI Adapter")
        anchors.right: combobox.left
        anchors.rightMargin: 10
        anchors.verticalCenter: combobox.verticalCenter
    }

    SorvantaDialogComboBox {
        id: combobox
        objectName: "combobox"

        property var frameDevices: gFrameSourceControl.frameDevices
        // While the rows are rebuilt the list's passing choices are not the operator's.
        property bool _rebuilding: false

        function placeholderName() {
            return frameDevices.length === 0 ? qsTr("No devices") : qsTr("Adapter not selected")
        }

        function rebuild() {
            _rebuilding = true
            var active = gFrameSourceControl.activeFrameDevice
            var chosen = 0
            deviceModel.clear()
            deviceModel.insert(0, { "index": -1, "name": placeholderName() })
            for (var i = 0; i < frameDevices.length; ++i) {
                var device = frameDevices[i]
                deviceModel.insert(i + 1, { "device": device, "index": i, "name": device.name })
                if (active && active === device)
                    chosen = i + 1
            }
            currentIndex = chosen
            _rebuilding = false
        }

        function choose() {
            if (_rebuilding)
                return
            if (adapterMarginItem.debug)
                console.log("Activated frame source item " + currentIndex)
            if (currentIndex < 0 || currentIndex >= deviceModel.count)
                return
            var index = deviceModel.get(currentIndex).index
            var devices = gFrameSourceControl.frameDevices
            var active = gFrameSourceControl.activeFrameDevice
            if (index >= 0 && index < devices.length && active !== devices[index])
                gFrameSourceControl.activeFrameDevice = devices[index]
            else if (index < 0 && active !== null)
                gFrameSourceControl.activeFrameDevice = null
        }

        function follow(active) {
            for (var row = 0; row < deviceModel.count; ++row) {
                var device = deviceModel.get(row).device
                if ((active && device === active) || (!active && !device)) {
                    currentIndex = row
                    return
                }
            }
        }

        width: 220
        anchors.horizontalCenter: parent.horizontalCenter
        model: deviceModel
        textRole: "name"

        onFrameDevicesChanged: rebuild()
        onCurrentIndexChanged: choose()
        Component.onCompleted: {
            if (frameDevices.length === 0 && deviceModel.count === 0)
                deviceModel.insert(0, { "index": -1, "name": qsTr("No devices") })
        }

        ListModel {
            id: deviceModel
        }

        Connections {
            target: gFrameSourceControl
            function onActiveFrameDeviceChanged(device) {
                combobox.follow(device)
            }
        }
    }
}
