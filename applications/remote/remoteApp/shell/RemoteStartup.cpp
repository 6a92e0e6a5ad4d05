#include "RemoteStartup.h"

#include "AWSUpdateChecker.h"
#include "AudioSourcePlayer.h"
#include "AwsDownload.h"
#include "CameraManager.h"
#include "CameraViewTypes.h"
#include "CaptureDevice.h"
#include "CmptoEngine.h"
#include "FreedMemory.h"
#include "LiveSourceTypes.h"
#include "OpenSslLifetime.h"
#include "PreviewPipe.h"
#include "RemoteProgram.h"
#include "RemoteSettings.h"
#include "ShellLogging.h"
#include "SorvantaApplication.h"
#include "SorvantaSettings.h"
#include "SorvantaSystemNotification.h"
#include "TextFileLoader.h"
#include "WrappedText.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QQmlEngine>
#include <QScreen>
#include <QSurfaceFormat>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

QByteArray RemoteStartup::screenScaleFactors(const QList<int>& screenWidths)
{
    QByteArray factors;
    for (int i = 0; i < screenWidths.size(); ++i) {
        if (i > 0)
            factors.append(';');
        if (screenWidths.at(i) >= 3840)
            factors.append('2');
    }
    return factors;
}

void RemoteStartup::applyScreenScaleFactors(int argc, char** argv)
{
    if (!qEnvironmentVariableIsEmpty("QT_SCREEN_SCALE_FACTORS"))
        return;
    // Qt's argument processing works on a copy: the real arguments stay for the real application.
    int count = argc;
    std::vector<char*> arguments(argv, argv + argc);
    arguments.push_back(nullptr);
    QByteArray factors;
    {
        QApplication probe(count, arguments.data());
        QList<int> widths;
        for (QScreen* screen : QGuiApplication::screens())
            if (screen)
                widths.append(screen->size().width());
        factors = screenScaleFactors(widths);
    }
    if (!factors.isEmpty())
        qputenv("QT_SCREEN_SCALE_FACTORS", factors);
}

namespace {

// Whether logRules turns the category off, wholly or below critical.
bool isOffByRule(const char* category)
{
    return category != nullptr && (std::strncmp(category, "ixa.", 4) == 0 || std::strcmp(category, "qml") == 0 ||
                                   std::strcmp(category, "js") == 0);
}

} // namespace

void RemoteStartup::messageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    const QString line = qFormatLogMessage(type, context, message);
    if (type != QtCriticalMsg && type != QtFatalMsg && !isOffByRule(context.category))
        return;
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
}

void RemoteStartup::prepareGraphics()
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts, true);
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    format.setSwapInterval(0);
    QSurfaceFormat::setDefaultFormat(format);
}

void RemoteStartup::prepareProcess()
{
#if defined(__GLIBC__)
    // Frames, textures and pixel buffers are blocks of megabytes. glibc raises its mapping
    // threshold to the size of each such block it frees, so that later ones come from the heap and
    // stay resident after they are freed: the memory of a still or of a closed view never went
    // back. A fixed threshold keeps every such block a mapping of its own, returned when freed.
    mallopt(M_MMAP_THRESHOLD, LargeBlockBytes);
#endif
    OpenSslLifetime::keepUntilProcessExit();
    prepareGraphics();
    QLoggingCategory::setFilterRules(QString::fromLatin1(logRules));
    qInstallMessageHandler(&RemoteStartup::messageHandler);
}

void RemoteStartup::registerTypes()
{
    registerLiveSourceTypes();
    registerCameraViewTypes();
    qmlRegisterType<TextFileLoader>("TextFileLoader", 1, 0, "TextFileLoader");
    qmlRegisterType<WrappedText>("TextFileLoader", 1, 0, "WrappedText");
    qmlRegisterSingletonType<FreedMemory>("FreedMemory", 1, 0, "FreedMemory",
                                          [](QQmlEngine*, QJSEngine*) -> QObject* { return new FreedMemory; });
    // The revision-1 properties of QWindow for the windows of this module.
    qmlRegisterRevision<QWindow, 1>("SorvantaView", 1, 0);
    qmlRegisterType<AudioSourcePlayer>("SorvantaView", 1, 0, "AudioSourcePlayer");
    qmlRegisterType<CameraManager>("CameraManager", 1, 0, "CameraManager");
    qmlRegisterType<CaptureDevice>("CaptureDevice", 1, 0, "CaptureDevice");
    qmlRegisterType<RemoteSettings>("RemoteSettings", 1, 0, "RemoteSettings");
    qmlRegisterType<SorvantaSettings>("SorvantaSettings", 1, 0, "SorvantaSettings");
    qmlRegisterType<AWSUpdateChecker>("UpdateChecker", 1, 0, "UpdateChecker");
    qmlRegisterType<SorvantaSystemNotification>("IxaNotification", 1, 0, "IxaNotification");
    qRegisterMetaType<CameraManager::ConnectionState>("ConnectionState");
    qmlRegisterUncreatableType<AwsDownload>("AwsDownload", 1, 0, "AwsDownload",
                                            QStringLiteral("Not to be generated in QML"));
}

void RemoteStartup::run(int argc, char** argv, const QUrl& document)
{
    applyScreenScaleFactors(argc, argv);
    prepareProcess();

    // Held for the whole run, so that the one engine (and its device choice) is made now.
    const QSharedPointer<CmptoEngine> decoder = CmptoEngine::instance();

    QCoreApplication::setApplicationName(QString::fromLatin1(applicationName));
    QCoreApplication::setOrganizationDomain(QString::fromLatin1(organizationDomain));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(applicationVersion));

    SorvantaApplication app(argc, argv);
    app.checkSingleInstance(QString());

    RemoteProgram program(app, [] { return new CameraManager(false); });
    if (!program.load(document)) {
        // Without a window nothing could ever end this process, and it would hold the guard.
        qCCritical(lcShell).noquote() << "Ixa Remote:" << document.toString() << "created no main window";
        std::exit(1);
    }
    const int code = app.exec();
    // The process ends without destroying the program: the previews' stage threads, which may be
    // building their device programs right now, end first, or they would run on inside the
    // libraries the exit tears down.
    PreviewPipe::stopEveryPipe();
    std::exit(code);
}
