// The start-up sequence: screen scale factors, the message handler and log rules in child
// processes, the QML registrations on a real engine, the real program started twice, a document
// without root, and the quit order of a run in this process.
#include "CalibrationDownloader.h"
#include "CameraManager.h"
#include "FakeWlanBackend.h"
#include "NetworkNotifier.h"
#include "RemoteProgram.h"
#include "RemoteStartup.h"
#include "ShellChild.h"
#include "SorvantaApplication.h"

#include <QFile>
#include <QGuiApplication>
#include <QMap>
#include <QPointer>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

constexpr int kChildMs = 60000;

struct ScaleCase
{
    QList<int> widths;
    const char* factors; // empty: left unset
};

class ScreenScaleFactors : public ::testing::TestWithParam<ScaleCase>
{
};

TEST_P(ScreenScaleFactors, GiveOneEntryPerScreenAndTwoForWideScreens)
{
    EXPECT_EQ(RemoteStartup::screenScaleFactors(GetParam().widths), QByteArray(GetParam().factors));
}

INSTANTIATE_TEST_SUITE_P(Widths, ScreenScaleFactors,
                         ::testing::Values(ScaleCase{{1920}, ""}, ScaleCase{{3840}, "2"}, ScaleCase{{1920, 3840}, ";2"},
                                           ScaleCase{{3840, 1920}, "2;"}, ScaleCase{{1920, 1920}, ";"},
                                           ScaleCase{{3840, 2560, 3840}, "2;;2"}, ScaleCase{{3839}, ""}),
                         [](const ::testing::TestParamInfo<ScaleCase>& info) {
                             std::string name = "Screens";
                             for (int width : info.param.widths)
                                 name += "_" + std::to_string(width);
                             return name;
                         });

struct ChildResult
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

ChildResult runChild(const QStringList& arguments, const QProcessEnvironment& environment)
{
    QProcess child;
    child.setProcessEnvironment(environment);
    child.start(ShellChild::testExecutable(), arguments);
    ChildResult result;
    if (!child.waitForFinished(kChildMs)) {
        child.kill();
        child.waitForFinished();
        return result;
    }
    result.exitCode = child.exitStatus() == QProcess::NormalExit ? child.exitCode() : -1;
    result.out = child.readAllStandardOutput();
    result.err = child.readAllStandardError();
    return result;
}

TEST(ScreenScaleFactorsChild, KeepsAPresetValueWithoutMakingAnApplicationAndProbesTheScreensOtherwise)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_SCREEN_SCALE_FACTORS"), QStringLiteral("3;1"));
    const ChildResult preset = runChild({QStringLiteral("--child=scale")}, environment);
    EXPECT_EQ(preset.exitCode, 0);
    EXPECT_EQ(preset.out, QByteArray("applications=0 factors=3;1 set=1\n"));

    QList<int> widths;
    for (QScreen* screen : QGuiApplication::screens())
        widths.append(screen->size().width());
    const QByteArray expected = RemoteStartup::screenScaleFactors(widths);
    environment.remove(QStringLiteral("QT_SCREEN_SCALE_FACTORS"));
    const ChildResult probed = runChild({QStringLiteral("--child=scale")}, environment);
    EXPECT_EQ(probed.exitCode, 0);
    EXPECT_EQ(probed.out, QByteArray("applications=1 factors=") + expected +
                              (expected.isEmpty() ? QByteArray(" set=0\n") : QByteArray(" set=1\n")));
}

TEST(MessageHandler, WritesOnlyCriticalMessagesOneLineEachAndTheQmlConsoleIsOff)
{
    const ChildResult result = runChild({QStringLiteral("--child=handler")}, QProcessEnvironment::systemEnvironment());
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.err, QByteArray("a critical line\n"));
    EXPECT_TRUE(result.out.isEmpty()) << result.out.constData();
}

TEST(QmlRegistrations, EveryModuleImportsAndEveryCreatableTypeIsMade)
{
    RemoteStartup::registerTypes();
    QQmlEngine engine;
    QQmlComponent component(&engine);
    component.setData("import QtQuick 2.5\n"
                      "import TextFileLoader 1.0\n"
                      "import SorvantaView 1.0\n"
                      "import CameraManager 1.0\n"
                      "import CaptureDevice 1.0\n"
                      "import RemoteSettings 1.0\n"
                      "import SorvantaSettings 1.0\n"
                      "import UpdateChecker 1.0\n"
                      "import AwsDownload 1.0\n"
                      "Item {\n"
                      "  property var made: [loader, manager, device, remote, plain, checker]\n"
                      "  property bool connectedNamed: CameraManager.Connected === 5 && CameraManager.Offline === 0\n"
                      "  property bool managerStateNamed: manager.connectionStatus === CameraManager.Scanning\n"
                      "  TextFileLoader { id: loader }\n"
                      "  CameraManager { id: manager }\n"
                      "  CaptureDevice { id: device }\n"
                      "  RemoteSettings { id: remote; settingsGroup: \"registrationTest\" }\n"
                      "  SorvantaSettings { id: plain; settingsGroup: \"registrationTest2\" }\n"
                      "  UpdateChecker { id: checker }\n"
                      "}\n",
                      QUrl(QStringLiteral("file:///registrations.qml")));
    std::unique_ptr<QObject> root(component.create());
    ASSERT_TRUE(root) << component.errorString().toStdString();
    EXPECT_EQ(root->property("made").toList().size(), 6);
    for (const QVariant& made : root->property("made").toList())
        EXPECT_NE(made.value<QObject*>(), nullptr);
    EXPECT_TRUE(root->property("connectedNamed").toBool());
    EXPECT_TRUE(root->property("managerStateNamed").toBool());
    EXPECT_GE(QMetaType::type("ConnectionState"), int(QMetaType::User));

    QQmlComponent refused(&engine);
    refused.setData("import AwsDownload 1.0\nAwsDownload {}\n", QUrl(QStringLiteral("file:///refused.qml")));
    std::unique_ptr<QObject> none(refused.create());
    EXPECT_FALSE(none);
    EXPECT_TRUE(refused.errorString().contains(QStringLiteral("Not to be generated in QML")))
        << refused.errorString().toStdString();
}

TEST(Program, ASecondStartExitsAtOnceWhileTheFirstRunsOn)
{
    QTemporaryDir folders;
    ASSERT_TRUE(folders.isValid());
    const QProcessEnvironment environment = ShellChild::isolatedEnvironment(folders);
    QProcess first;
    first.setProcessEnvironment(environment);
    first.start(QStringLiteral(IXA_REMOTE_PROGRAM), QStringList());
    ASSERT_TRUE(first.waitForStarted(kChildMs));
    const QString socket = folders.filePath(QStringLiteral("runtime/Ixa-Remote"));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return QFile::exists(socket) || first.state() == QProcess::NotRunning; }, kChildMs));
    ASSERT_EQ(first.state(), QProcess::Running) << first.readAllStandardError().constData();

    QProcess second;
    second.setProcessEnvironment(environment);
    second.start(QStringLiteral(IXA_REMOTE_PROGRAM), QStringList());
    ASSERT_TRUE(second.waitForFinished(kChildMs));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(second.readAllStandardError().isEmpty());

    EXPECT_EQ(first.state(), QProcess::Running);
    first.kill();
    first.waitForFinished(kChildMs);
}

TEST(Program, ADocumentWithoutRootEndsTheRunWithOneCriticalLineAndCode1)
{
    QTemporaryDir folders;
    ASSERT_TRUE(folders.isValid());
    const QString document = folders.filePath(QStringLiteral("broken.qml"));
    QFile file(document);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("import QtQuick 2.5\nItem {\n");
    file.close();
    const ChildResult result =
        runChild({QStringLiteral("--child=run"), document}, ShellChild::isolatedEnvironment(folders));
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err.count('\n'), 1) << result.err.constData();
    EXPECT_TRUE(result.err.contains("created no main window")) << result.err.constData();
}

TEST(Program, QuitSavesCamerasAndSettingsAndDeletesTheManagerAndSingletonsBeforeTheLoopReturns)
{
    auto* app = qobject_cast<SorvantaApplication*>(QCoreApplication::instance());
    ASSERT_NE(app, nullptr);
    {
        QSettings store;
        store.beginWriteArray(QStringLiteral("captureDevices"));
        const QStringList names = {QStringLiteral("Studio"), QStringLiteral("Field")};
        for (int i = 0; i < names.size(); ++i) {
            store.setArrayIndex(i);
            store.setValue(QStringLiteral("name"), names.at(i));
            store.setValue(QStringLiteral("identifier"), QStringLiteral("id-%1").arg(i));
            store.setValue(QStringLiteral("cameraSerial"), QStringLiteral("PC0100004%1").arg(i));
            store.setValue(QStringLiteral("warrantyId"), QStringLiteral("W-%1").arg(i));
        }
        store.endArray();
        store.setValue(QStringLiteral("commonSettings/width"), 1500);
        store.setValue(QStringLiteral("commonSettings/obsolete"), 1);
    }

    auto backend = std::make_shared<FakeWlanBackend>();
    RemoteProgram program(*app, [backend] { return new CameraManager(backend, false); });
    ASSERT_TRUE(program.load(QUrl(QStringLiteral("qrc:/qml/main.qml"))));
    auto* window = qobject_cast<QQuickWindow*>(program.engine().rootObjects().value(0));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->objectName(), QStringLiteral("remoteMainWindow"));
    EXPECT_EQ(window->width(), 1500);
    EXPECT_EQ(window->title(), QStringLiteral("Ixa Remote"));
    EXPECT_EQ(window->minimumSize(), QSize(1280, 600));
    auto* shortcuts = window->property("remoteShortcuts").value<QObject*>();
    ASSERT_NE(shortcuts, nullptr);
    EXPECT_EQ(shortcuts->property("searchForDevices").toString(), QStringLiteral("Ctrl+K"));
    EXPECT_EQ(shortcuts->property("hmdcenter").toString(), QStringLiteral("C"));
    EXPECT_EQ(program.cameraManager()->knownDevices().size(), 2);

    QPointer<CameraManager> manager = program.cameraManager();
    QPointer<CalibrationDownloader> downloader = CalibrationDownloader::instance();
    QPointer<NetworkNotifier> notifier = NetworkNotifier::instance();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    ShellChild::saveScreenshot(QStringLiteral("Program"), QStringLiteral("mainWindow"), window->grabWindow());
    QTimer::singleShot(0, window, [window] {
        window->resize(1400, 700);
        window->close();
    });
    QTimer failsafe;
    QObject::connect(&failsafe, &QTimer::timeout, app, [] { QCoreApplication::exit(7); });
    failsafe.start(kChildMs);
    EXPECT_EQ(app->exec(), 0);
    EXPECT_TRUE(manager.isNull());
    EXPECT_TRUE(downloader.isNull());
    EXPECT_TRUE(notifier.isNull());

    QSettings store;
    ASSERT_EQ(store.beginReadArray(QStringLiteral("captureDevices")), 2);
    QMap<QString, QString> saved; // name: warranty number
    for (int i = 0; i < 2; ++i) {
        store.setArrayIndex(i);
        saved.insert(store.value(QStringLiteral("name")).toString(),
                     store.value(QStringLiteral("warrantyId")).toString());
    }
    store.endArray();
    EXPECT_EQ(saved, (QMap<QString, QString>{{QStringLiteral("Studio"), QStringLiteral("W-0")},
                                             {QStringLiteral("Field"), QStringLiteral("W-1")}}));
    EXPECT_EQ(store.value(QStringLiteral("commonSettings/width")).toInt(), 1400);
    EXPECT_EQ(store.value(QStringLiteral("commonSettings/height")).toInt(), 700);
    EXPECT_FALSE(store.contains(QStringLiteral("commonSettings/obsolete")));
}

} // namespace
