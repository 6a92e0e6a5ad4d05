import QtQml 2.2
import XVT 1.0

// The live-source control's readouts that the main window's status bar shows, for a stream of a
// chosen kind, rate and latency without a camera sending one.
QtObject {
    property bool stillImageRequested: false
    property bool hiResImageShown: false
    property bool activeDeviceIsWifi: false
    property int signalStatus: FrameSource.NoSignal
    property int streamType: FrameSource.UnknownStream
    property int latency: 0
    property double fps: 0
    property var frameDevices: []
    property var sorvantaProvider: null
    property int savedImages: 0
    function saveImages() { ++savedImages }
}
