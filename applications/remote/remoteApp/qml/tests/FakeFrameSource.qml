import QtQml 2.2
import XVT 1.0

// The live-source control's readouts that the main window's status bar shows, for a stream of a
// chosen kind, rate and latency without a camera sending one, and the live-source events the main
// window answers: a capture card chosen or failing, a camera serial seen, the card driver missing.
QtObject {
    property bool stillImageRequested: false
    property bool hiResImageShown: false
    property bool activeDeviceIsWifi: false
    property bool wifiSourceAvailable: false
    property bool sdiSourceAvailable: false
    property bool receivingFrames: signalStatus !== FrameSource.NoSignal && signalStatus !== FrameSource.Buffering
    property int signalStatus: FrameSource.NoSignal
    property int streamType: FrameSource.UnknownStream
    property int latency: 0
    property double fps: 0
    property var frameDevices: []
    property var sorvantaProvider: null
    property int savedImages: 0
    property string deviceSerial: ""
    property int sceneKelvin: 0
    property bool sdiDriverInstalled: true
    property int streamStarts: 0
    signal activeFrameDeviceChanged(var frameDevice)
    signal frameDeviceError(string error)
    function saveImages() { ++savedImages }
    function startStreamingActiveDevice() { ++streamStarts }
}
