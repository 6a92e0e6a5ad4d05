// The start-up benchmark's probe: builds an engine, shows the page of kit components given on the
// command line for one frame and quits. Exit code 0 only when the page showed and nothing warned;
// prints "load ms: <n>", the time from the engine's making to the page's creation. Linked once
// with the compiled and once with the plain resources.
#include "RemoteStartup.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QUrl>
#include <atomic>
#include <cstdio>

namespace {

std::atomic<int> warnings{0};

void countWarnings(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtDebugMsg || type == QtInfoMsg)
        return;
    ++warnings;
    std::fprintf(stderr, "%s\n", qPrintable(message));
}

} // namespace

int main(int argc, char** argv)
{
    RemoteStartup::prepareGraphics();
    qInstallMessageHandler(&countWarnings);
    QApplication app(argc, argv);
    RemoteStartup::registerTypes();
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <page.qml>\n", argv[0]);
        return 2;
    }
    QElapsedTimer loading;
    loading.start();
    QQmlApplicationEngine engine;
    QObject::connect(&engine, &QQmlApplicationEngine::objectCreated, &app, [&](QObject* root, const QUrl&) {
        std::printf("load ms: %.3f\n", loading.nsecsElapsed() / 1e6);
        std::fflush(stdout);
        auto* window = qobject_cast<QQuickWindow*>(root);
        if (!window) {
            QCoreApplication::exit(1);
            return;
        }
        QObject::connect(
            window, &QQuickWindow::frameSwapped, &app, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    });
    engine.load(QUrl::fromLocalFile(QString::fromLocal8Bit(argv[1])));
    if (engine.rootObjects().isEmpty())
        return 1;
    const int result = app.exec();
    return result == 0 && warnings == 0 ? 0 : 3;
}
