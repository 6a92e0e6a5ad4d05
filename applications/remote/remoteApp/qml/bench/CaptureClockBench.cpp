// The capture clock's cost while a camera captures: the camera control group, whose timer label asks
// the camera for its capturing time every millisecond, against a plain text showing the same count
// from the same call on a 16 ms timer, each run for 2 s of wall time. The figure is the process's CPU
// time over that time, the scene graph's render thread included.
#include "CaptureDevice.h"
#include "RatioReporter.h"
#include "RemoteStartup.h"
#include "WindowCpuTime.h"

#include <QApplication>
#include <QQmlContext>

namespace {

// What the group reads of the camera manager: the active camera, capturing.
class CapturingCameraManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(CaptureDevice* activeCaptureDevice READ activeCaptureDevice NOTIFY activeCaptureDeviceChanged)
    Q_PROPERTY(int connectionStatus READ connectionStatus CONSTANT)

public:
    CapturingCameraManager() { device.setCapturing(true); }
    CaptureDevice* activeCaptureDevice() { return &device; }
    int connectionStatus() const { return 5; }

signals:
    void activeCaptureDeviceChanged(CaptureDevice* activeCaptureDevice);

private:
    CaptureDevice device;
};

const char kGroup[] = R"(
import QtQuick 2.4
import QtQuick.Window 2.2
import "qrc:/qml"
Window {
    id: host
    width: 330; height: 300; visible: true; color: "#323232"
    readonly property var currentCameraFeatures: null
    QtObject {
        id: cameraStateMachine
        readonly property bool notconnected: false
        readonly property bool connecting: false
        readonly property bool standby: false
        readonly property bool broadcasting: false
        readonly property bool capturing: true
        readonly property string state: "capturing"
    }
    CameraControlGroup { width: 330; isOpen: true; cameraStateMachine: cameraStateMachine; currentCameraFeatures: host.currentCameraFeatures }
}
)";

const char kPerFrame[] = R"(
import QtQuick 2.4
import QtQuick.Window 2.2
Window {
    width: 330; height: 300; visible: true; color: "#323232"
    Text { id: count; color: "white"; font.pixelSize: 46 }
    Timer {
        interval: 16; repeat: true; running: true
        onTriggered: count.text = gCameraManager.activeCaptureDevice.getCapturingTime()
    }
}
)";

void runClock(benchmark::State& state, const char* document)
{
    CapturingCameraManager manager;
    QQmlEngine engine;
    engine.rootContext()->setContextProperty(QStringLiteral("gCameraManager"), &manager);
    WindowCpuTime::measure(state, engine, document);
}

void BM_CaptureClock(benchmark::State& state)
{
    runClock(state, kGroup);
}
BENCHMARK(BM_CaptureClock)->Arg(2000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_FrameRateClock(benchmark::State& state)
{
    runClock(state, kPerFrame);
}
BENCHMARK(BM_FrameRateClock)->Arg(2000)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    RemoteStartup::prepareGraphics();
    QApplication app(argc, argv);
    RemoteStartup::registerTypes();
    return RatioReporter::runAndPrintRatio(&argc, argv, "capture clock / frame-rate clock",
                                           "BM_CaptureClock/2000/iterations:1/manual_time",
                                           "BM_FrameRateClock/2000/iterations:1/manual_time");
}

#include "CaptureClockBench.moc"
