#pragma once

#include <QByteArray>
#include <QEventLoop>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QTimer>
#include <QUrl>
#include <benchmark/benchmark.h>
#include <ctime>
#include <memory>

// The process's CPU time while a window made from a QML document runs for a given wall time, the
// scene graph's render thread included; the window is made and drawn once before the count starts.
// GUI thread.
namespace WindowCpuTime {

inline double processCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

inline void runEventsFor(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// One iteration per window made from the document in the engine, each timed by CPU seconds over
// state.range(0) milliseconds.
inline void measure(benchmark::State& state, QQmlEngine& engine, const char* document)
{
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        state.SkipWithError("no display: the clock is shown in a window");
        return;
    }
    const int wallMilliseconds = int(state.range(0));
    for (auto _ : state) {
        QQmlComponent component(&engine);
        component.setData(QByteArray(document), QUrl(QStringLiteral("qrc:/ClockBench.qml")));
        std::unique_ptr<QObject> window(component.create());
        auto* quickWindow = qobject_cast<QQuickWindow*>(window.get());
        if (!quickWindow) {
            state.SkipWithError(qPrintable(component.errorString()));
            return;
        }
        QEventLoop shown;
        QObject::connect(quickWindow, &QQuickWindow::frameSwapped, &shown, &QEventLoop::quit);
        QTimer::singleShot(5000, &shown, &QEventLoop::quit);
        shown.exec();
        const double before = processCpuSeconds();
        runEventsFor(wallMilliseconds);
        state.SetIterationTime(processCpuSeconds() - before);
    }
}

} // namespace WindowCpuTime
