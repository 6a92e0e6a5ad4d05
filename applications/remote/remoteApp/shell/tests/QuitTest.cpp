// The quit of a run in this process: the order of the aboutToQuit receivers and what is left when
// the loop returns. A quit ends the process-wide objects for good, as it does in the program, so
// this is the last test of the process: its file comes last in the target's sources.
#include "CalibrationDownloader.h"
#include "CalibrationUpdater.h"
#include "CameraManager.h"
#include "DeckLinkAPI.h"
#include "FakeDeckLinkDriver.h"
#include "FakeWlanBackend.h"
#include "FirmwareUpdater.h"
#include "NetworkNotifier.h"
#include "PrivateBus.h"
#include "RemoteProgram.h"
#include "ShellChild.h"
#include "SorvantaApplication.h"

#include <QCoreApplication>
#include <QMap>
#include <QPointer>
#include <QQuickWindow>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <memory>

namespace {

constexpr int kChildMs = 60000;
const QString kSaver = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kSaverPath = QStringLiteral("/org/freedesktop/ScreenSaver");

// The sleep control's peer: a desktop screen saver (no logind on this bus) that, when the run lets
// the machine sleep again, notes what the store file held at that moment.
QString screenSaverWitness(PrivateBus& bus, const QString& storeFile)
{
    if (!bus.startObject(kSaver, kSaverPath, kSaver))
        return QStringLiteral("the mock screen saver did not come up");
    const QString path = QString::fromLatin1(storeFile.toUtf8().toPercentEncoding());
    const QList<QVariantList> methods = {
        {kSaver, QStringLiteral("Inhibit"), QStringLiteral("ss"), QStringLiteral("u"), QStringLiteral("ret = 17")},
        {kSaver, QStringLiteral("UnInhibit"), QStringLiteral("u"), QString(),
         QStringLiteral("import urllib.parse\n"
                        "self.store_at_release = open(urllib.parse.unquote('%1')).read()")
             .arg(path)},
        {kSaver, QStringLiteral("StoreAtRelease"), QString(), QStringLiteral("s"),
         QStringLiteral("ret = getattr(self, 'store_at_release', '')")}};
    for (const QVariantList& method : methods) {
        const QDBusMessage added = bus.mock(kSaver, kSaverPath, QStringLiteral("AddMethod"), method);
        if (added.type() != QDBusMessage::ReplyMessage)
            return added.errorMessage();
    }
    return QString();
}

TEST(ProgramQuit, SavesCamerasAndSettingsAndDeletesTheManagerAndSingletonsButNotTheUpdatersBeforeTheLoopReturns)
{
    auto* app = qobject_cast<SorvantaApplication*>(QCoreApplication::instance());
    ASSERT_NE(app, nullptr);
    PrivateBus bus;
    if (!bus.skipReason().isEmpty())
        GTEST_SKIP() << bus.skipReason().toStdString();
    const QString witness = screenSaverWitness(bus, QSettings().fileName());
    ASSERT_TRUE(witness.isEmpty()) << witness.toStdString();
    QSettings().setValue(QStringLiteral("power/logindBus"), bus.address());
    QSettings().setValue(QStringLiteral("power/screenSaverBus"), bus.address());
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

    // A machine with the capture driver: without one the program opens its modal driver notice, which
    // holds off the window system's close of the main window until it is answered.
    struct CaptureDriver
    {
        CaptureDriver() { installDeckLinkDriver(std::make_shared<FakeDeckLinkDriver>()); }
        ~CaptureDriver() { installDeckLinkDriver(nullptr); }
    } captureDriver;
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
    // The run keeps the machine awake from the load on.
    EXPECT_FALSE(program.sleepController()->canSleep());
    const QList<QVariantList> inhibits = bus.calls(kSaver, kSaverPath, QStringLiteral("Inhibit"));
    ASSERT_EQ(inhibits.size(), 1);
    EXPECT_EQ(inhibits.first().value(1).toString(), QStringLiteral("Live preview"));

    QPointer<CameraManager> manager = program.cameraManager();
    QPointer<CalibrationDownloader> downloader = CalibrationDownloader::instance();
    QPointer<NetworkNotifier> notifier = NetworkNotifier::instance();
    QPointer<FirmwareUpdater> firmware = program.firmwareUpdater();
    QPointer<CalibrationUpdater> calibration = program.calibrationUpdater();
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
    // The updaters are never ended by the quit.
    EXPECT_FALSE(firmware.isNull());
    EXPECT_FALSE(calibration.isNull());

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

    // Sleep is allowed once, last: the store already held the saved cameras and settings.
    EXPECT_TRUE(program.sleepController()->canSleep());
    const QList<QVariantList> uninhibits = bus.calls(kSaver, kSaverPath, QStringLiteral("UnInhibit"));
    ASSERT_EQ(uninhibits.size(), 1);
    EXPECT_EQ(uninhibits.first().value(0).toUInt(), 17u);
    const QDBusMessage seen = bus.connection().call(
        QDBusMessage::createMethodCall(kSaver, kSaverPath, kSaver, QStringLiteral("StoreAtRelease")));
    ASSERT_EQ(seen.type(), QDBusMessage::ReplyMessage) << seen.errorMessage().toStdString();
    const QString storeAtRelease = seen.arguments().value(0).toString();
    // Keys only the quit's save writes, and the one its store of the common settings drops.
    EXPECT_TRUE(storeAtRelease.contains(QStringLiteral("autoConnect="))) << storeAtRelease.toStdString();
    EXPECT_TRUE(storeAtRelease.contains(QStringLiteral("skipVersion="))) << storeAtRelease.toStdString();
    EXPECT_TRUE(storeAtRelease.contains(QStringLiteral("width=1400"))) << storeAtRelease.toStdString();
    EXPECT_FALSE(storeAtRelease.contains(QStringLiteral("obsolete="))) << storeAtRelease.toStdString();
}

} // namespace
