// The runner of the QML tests: the process as the program prepares it, a QApplication (Qt Quick
// Controls 1 needs Widgets), settings under a temporary configuration folder and the scene graph on
// OpenGL, drawn by the basic render loop. IXA_QML_TEST_NAME and IXA_QML_TEST_DIR come from
// ixa_add_qml_test; the screenshots go to $IXA_SCREENSHOT_DIR, else to "screenshots" in the working
// folder. IXA_QML_TEST_OPENGL_PROFILE=core asks for a core-profile context, where the documents
// leave out what needs the compatibility one.
#include "OpenSslLifetime.h"
#include "QuickTestSetup.h"
#include "RemoteStartup.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QSurfaceFormat>
#include <QTemporaryDir>
#include <QtQuickTest/quicktest.h>
#include <cstdio>

int main(int argc, char** argv)
{
    OpenSslLifetime::keepUntilProcessExit();
    RemoteStartup::prepareGraphics();
    // Never the software renderer: the tests probe what OpenGL draws.
    QQuickWindow::setSceneGraphBackend(QSGRendererInterface::OpenGL);
    // Before the application object, so that every window's context is made with it.
    if (qEnvironmentVariable("IXA_QML_TEST_OPENGL_PROFILE") == QLatin1String("core")) {
        QSurfaceFormat format = QSurfaceFormat::defaultFormat();
        format.setProfile(QSurfaceFormat::CoreProfile);
        format.setVersion(3, 3);
        QSurfaceFormat::setDefaultFormat(format);
    }

    // The threaded render loop steps the animation clock by a whole frame at each frame it syncs,
    // and with the swap interval of 0 set above frames come faster than that, so animations and QML
    // timers run ahead of the wall clock that the tests measure. The basic loop keeps to it.
    if (!qEnvironmentVariableIsSet("QSG_RENDER_LOOP"))
        qputenv("QSG_RENDER_LOOP", "basic");

    // Settings objects write here, never into the user's own store.
    QTemporaryDir configuration;
    if (!configuration.isValid()) {
        std::fprintf(stderr, "%s: no temporary configuration folder\n", IXA_QML_TEST_NAME);
        return 1;
    }
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configuration.path()));

    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QString::fromLatin1(RemoteStartup::applicationName));
    QCoreApplication::setOrganizationDomain(QString::fromLatin1(RemoteStartup::organizationDomain));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(RemoteStartup::applicationVersion));

    QString screenshots = qEnvironmentVariable("IXA_SCREENSHOT_DIR");
    if (screenshots.isEmpty())
        screenshots = QDir::current().filePath(QStringLiteral("screenshots"));
    QuickTestSetup setup(screenshots);
    return quick_test_main_with_setup(argc, argv, IXA_QML_TEST_NAME, IXA_QML_TEST_DIR, &setup);
}
