// The clock label's cost as it runs: a window whose clock polls its callback every millisecond
// against the same clock given elapsedTime once per frame by a 16 ms timer, each run for the same
// wall time. The figure is the process's CPU time over that time, the scene graph's render thread
// included; the windows are made and shown before the measurement starts.
#include "RatioReporter.h"
#include "RemoteStartup.h"
#include "WindowCpuTime.h"

#include <QApplication>

namespace {

// Both windows count frames of 1/30 second from their creation.
const char kPolling[] = R"(
import QtQuick 2.4
import QtQuick.Window 2.2
import "qrc:/"
Window {
    width: 480; height: 120; visible: true; color: "black"
    readonly property real started: Date.now()
    SorvantaClockLabel {
        id: clock
        callback: function() { return Math.floor((Date.now() - started) * 0.03) }
        Component.onCompleted: start()
    }
}
)";

const char kPerFrame[] = R"(
import QtQuick 2.4
import QtQuick.Window 2.2
import "qrc:/"
Window {
    width: 480; height: 120; visible: true; color: "black"
    readonly property real started: Date.now()
    SorvantaClockLabel { id: clock }
    Timer {
        interval: 16; repeat: true; running: true
        onTriggered: clock.elapsedTime = Math.floor((Date.now() - started) * 0.03)
    }
}
)";

void runClock(benchmark::State& state, const char* document)
{
    QQmlEngine engine;
    WindowCpuTime::measure(state, engine, document);
}

void BM_PollingClock(benchmark::State& state)
{
    runClock(state, kPolling);
}
BENCHMARK(BM_PollingClock)->Arg(400)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PerFrameClock(benchmark::State& state)
{
    runClock(state, kPerFrame);
}
BENCHMARK(BM_PerFrameClock)->Arg(400)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    RemoteStartup::prepareGraphics();
    QApplication app(argc, argv);
    return RatioReporter::runAndPrintRatio(&argc, argv, "clock label 1 ms polling / per-frame update, CPU",
                                           "BM_PollingClock/400/iterations:3/manual_time",
                                           "BM_PerFrameClock/400/iterations:3/manual_time");
}
