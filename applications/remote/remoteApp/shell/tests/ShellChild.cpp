#include "ShellChild.h"

#include "CameraLogging.h"
#include "RemoteStartup.h"
#include "SorvantaSystemNotification.h"
#include "SourcesLogging.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QSettings>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace {

int applicationsMade = 0;

void countApplication()
{
    ++applicationsMade;
}

const char* const kStore = "[camera]\n"
                           "controlAddress=127.0.0.1\n"
                           "controlPort=9\n"
                           "maintenanceAddress=127.0.0.1\n"
                           "maintenancePort=9\n"
                           "[network]\n"
                           "reachabilityUrl=http://127.0.0.1:9/\n"
                           "[wlan]\n"
                           "networkManagerBus=unix:path=/nonexistent/ixa-test-bus\n"
                           "[power]\n"
                           "logindBus=unix:path=/nonexistent/ixa-test-bus\n"
                           "screenSaverBus=unix:path=/nonexistent/ixa-test-bus\n";

// The message handler with the process's log rules: only the critical line may reach stderr.
int handlerChild(int argc, char** argv)
{
    RemoteStartup::prepareProcess();
    QGuiApplication app(argc, argv);
    qDebug("a debug line");
    qWarning("a warning line");
    qInfo("an info line");
    qCritical("a critical line");
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQml 2.2\n"
                      "QtObject { Component.onCompleted: { console.log('console log'); "
                      "console.error('console error'); console.warn('console warn') } }",
                      QUrl());
    delete component.create();
    return 0;
}

// The program's categories and Qt's default one at every level, and the QML console, under the process's
// log rules and whatever QT_LOGGING_RULES adds.
int categoriesChild(int argc, char** argv)
{
    RemoteStartup::prepareProcess();
    QCoreApplication app(argc, argv);
    qDebug("a debug line");
    qWarning("a warning line");
    qCDebug(lcCamera, "a camera debug line");
    qCWarning(lcCamera, "a camera warning line");
    qCInfo(lcSources, "a sources info line");
    qCCritical(lcSources, "a sources critical line");
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQml 2.2\nQtObject { Component.onCompleted: console.log('console log') }", QUrl());
    delete component.create();
    return 0;
}

long residentKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// Frees frame-sized blocks after the process's preparation, as a stage thread frees a still's
// frames: on a thread of its own (whose heap is not the main one), a first block freed (which
// teaches the allocator its size), then ten written ones, each followed by a small block that
// stays, as the heap's other users leave theirs. Reports the resident memory they leave behind, in
// megabytes.
int largeBlocksChild(int, char**)
{
    RemoteStartup::prepareProcess();
    constexpr size_t Block = 16u << 20;
    // Written a byte a page through a volatile pointer, so that the blocks are really made.
    const auto touch = [](void* block) {
        auto* bytes = static_cast<volatile char*>(block);
        for (size_t i = 0; i < Block; i += 4096)
            bytes[i] = 1;
    };
    std::thread stage([&] {
        void* first = std::malloc(Block);
        touch(first);
        std::free(first);
        const long before = residentKilobytes();
        std::vector<void*> blocks;
        std::vector<void*> small;
        for (int i = 0; i < 10; ++i) {
            blocks.push_back(std::malloc(Block));
            touch(blocks.back());
            small.push_back(std::malloc(64));
        }
        const long written = residentKilobytes();
        for (void* block : blocks)
            std::free(block);
        std::printf("written=%ld left=%ld\n", (written - before) / 1024, (residentKilobytes() - before) / 1024);
        for (void* block : small)
            std::free(block);
    });
    stage.join();
    return 0;
}

// Reports how many application objects the screen check made and what the variable holds.
int scaleChild(int argc, char** argv)
{
    qAddPreRoutine(&countApplication);
    RemoteStartup::applyScreenScaleFactors(argc, argv);
    std::printf("applications=%d factors=%s set=%d\n", applicationsMade, qgetenv("QT_SCREEN_SCALE_FACTORS").constData(),
                qEnvironmentVariableIsSet("QT_SCREEN_SCALE_FACTORS") ? 1 : 0);
    return 0;
}

// One notification through the desktop's real tray on the session bus the test gave: reports
// whether Qt found a tray, the id, and each click; ends after the first click.
int trayChild(int argc, char** argv)
{
    QCoreApplication::setApplicationName(QString::fromLatin1(RemoteStartup::applicationName));
    QApplication app(argc, argv);
    SorvantaSystemNotification notice;
    notice.setTitle(QStringLiteral("Battery low"));
    notice.setText(QStringLiteral("<b>PC01000042</b> & 10%"));
    QObject::connect(&notice, &SorvantaSystemNotification::activated, &app, [&app] {
        std::printf("activated\n");
        std::fflush(stdout);
        QTimer::singleShot(100, &app, [&app] { app.exit(0); });
    });
    notice.present();
    std::printf("tray=%d id=%d\n", QSystemTrayIcon::isSystemTrayAvailable() ? 1 : 0, notice.notificationId());
    std::fflush(stdout);
    QTimer::singleShot(30000, &app, [&app] { app.exit(3); });
    return app.exec();
}

} // namespace

int ShellChild::run(int argc, char** argv)
{
    const char* mode = argv[1] + std::strlen("--child=");
    if (std::strcmp(mode, "handler") == 0)
        return handlerChild(argc, argv);
    if (std::strcmp(mode, "categories") == 0)
        return categoriesChild(argc, argv);
    if (std::strcmp(mode, "scale") == 0)
        return scaleChild(argc, argv);
    if (std::strcmp(mode, "large-blocks") == 0)
        return largeBlocksChild(argc, argv);
    if (std::strcmp(mode, "tray") == 0)
        return trayChild(argc, argv);
    if (std::strcmp(mode, "run") == 0 && argc >= 3)
        RemoteStartup::run(argc, argv, QUrl::fromLocalFile(QString::fromLocal8Bit(argv[2])));
    std::fprintf(stderr, "unknown child mode\n");
    return 2;
}

void ShellChild::isolateStore()
{
    QSettings settings;
    settings.setValue(QStringLiteral("camera/controlAddress"), QStringLiteral("127.0.0.1"));
    settings.setValue(QStringLiteral("camera/controlPort"), 9);
    settings.setValue(QStringLiteral("camera/maintenanceAddress"), QStringLiteral("127.0.0.1"));
    settings.setValue(QStringLiteral("camera/maintenancePort"), 9);
    settings.setValue(QStringLiteral("network/reachabilityUrl"), QStringLiteral("http://127.0.0.1:9/"));
    settings.setValue(QStringLiteral("wlan/networkManagerBus"), QStringLiteral("unix:path=/nonexistent/ixa-test-bus"));
    settings.setValue(QStringLiteral("power/logindBus"), QStringLiteral("unix:path=/nonexistent/ixa-test-bus"));
    settings.setValue(QStringLiteral("power/screenSaverBus"), QStringLiteral("unix:path=/nonexistent/ixa-test-bus"));
}

QProcessEnvironment ShellChild::isolatedEnvironment(const QTemporaryDir& folders)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    const QString runtime = folders.filePath(QStringLiteral("runtime"));
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString config = folders.filePath(QStringLiteral("config"));
    QDir().mkpath(config + QStringLiteral("/Ixa"));
    QFile store(config + QStringLiteral("/Ixa/Ixa-Remote.conf"));
    if (store.open(QIODevice::WriteOnly | QIODevice::Truncate))
        store.write(kStore);
    store.close();
    QDir().mkpath(folders.filePath(QStringLiteral("home")));
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
    environment.insert(QStringLiteral("HOME"), folders.filePath(QStringLiteral("home")));
    environment.remove(QStringLiteral("QT_SCREEN_SCALE_FACTORS"));
    return environment;
}

QString ShellChild::testExecutable()
{
    return QCoreApplication::applicationFilePath();
}

void ShellChild::saveScreenshot(const QString& test, const QString& state, const QImage& image)
{
    const QString folder = QStringLiteral(QT_TESTCASE_BUILDDIR "/screenshots/") + test;
    QDir().mkpath(folder);
    image.save(folder + QLatin1Char('/') + state + QStringLiteral(".png"));
}
