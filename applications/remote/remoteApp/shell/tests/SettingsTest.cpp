// The settings elements on a real QML engine over the process's INI store; a restart is a new
// engine over the same store. Saved cameras go through the real camera manager on the fake
// wireless LAN.
#include "CameraManager.h"
#include "CaptureDevice.h"
#include "CapturedLog.h"
#include "FakeWlanBackend.h"
#include "RemoteStartup.h"
#include "ShellChild.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QSettings>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Gives each test a store holding just the isolation addresses, and lets one test make several
// runs over it. Earlier runs stay alive until TearDown, so a later run sees a value only if it was
// written at the time of the change, not at destruction.
class Settings : public ::testing::Test
{
protected:
    // gtest calls this once per suite, and SavedCameras inherits it, so registerTypes() can run
    // twice in one process.
    static void SetUpTestSuite() { RemoteStartup::registerTypes(); }

    void SetUp() override
    {
        // Clearing comes first because it also wipes the addresses that isolateStore() puts in.
        QSettings().clear();
        ShellChild::isolateStore();
    }

    void TearDown() override
    {
        // QML objects have to go before the engine that made them. The store is cleared after
        // both, so nothing written while they are destroyed reaches the next test.
        objects.clear();
        engines.clear();
        QSettings().clear();
        ShellChild::isolateStore();
    }

    // A new engine (a new run) creating the document; the manager, when given, as gCameraManager.
    QObject* run(const QByteArray& body, CameraManager* manager = nullptr)
    {
        engines.push_back(std::make_unique<QQmlEngine>());
        QQmlEngine& engine = *engines.back();
        // Set before creation, because the bindings are evaluated then. Without a manager the name
        // still exists and reads as null, where an unknown name would raise a ReferenceError.
        engine.rootContext()->setContextProperty(QStringLiteral("gCameraManager"), manager);
        QQmlComponent component(&engine);
        component.setData("import QtQuick 2.5\nimport SorvantaSettings 1.0\nimport RemoteSettings 1.0\n" + body,
                          QUrl(QStringLiteral("file:///settings.qml")));
        // The fixture owns the created object; the pointer returned below stays valid until
        // TearDown.
        objects.emplace_back(component.create());
        EXPECT_TRUE(objects.back()) << component.errorString().toStdString();
        return objects.back().get();
    }

    // QSettings objects on the same store in one process share their data, so this sees a value an
    // element has just set, without a sync.
    static QVariant stored(const QString& key) { return QSettings().value(key); }
    static bool has(const QString& key) { return QSettings().contains(key); }

    std::vector<std::unique_ptr<QQmlEngine>> engines;
    std::vector<std::unique_ptr<QObject>> objects;
};

// Three property types with known defaults; their keys are panel/count, panel/flag and
// panel/label.
const QByteArray kPanel = "SorvantaSettings { settingsGroup: \"panel\"\n"
                          "  property int count: 3\n  property bool flag: false\n  property string label: \"a\" }\n";

TEST_F(Settings, DefaultsStayUnwrittenUntilAPropertyChangesThenOnlyThatOneIsWritten)
{
    QObject* panel = run(kPanel);
    EXPECT_EQ(panel->property("count").toInt(), 3);
    EXPECT_FALSE(has(QStringLiteral("panel/count")));
    // The write must be done when setProperty() returns, since no event loop runs before the
    // checks. The element's own properties, settingsGroup and objectName, must stay out of the
    // store too.
    panel->setProperty("label", QStringLiteral("b"));
    EXPECT_EQ(stored(QStringLiteral("panel/label")).toString(), QStringLiteral("b"));
    EXPECT_FALSE(has(QStringLiteral("panel/count")));
    EXPECT_FALSE(has(QStringLiteral("panel/flag")));
    EXPECT_FALSE(has(QStringLiteral("panel/settingsGroup")));
    EXPECT_FALSE(has(QStringLiteral("panel/objectName")));

    QObject* again = run(kPanel);
    EXPECT_EQ(again->property("label").toString(), QStringLiteral("b"));
    EXPECT_EQ(again->property("count").toInt(), 3);
}

TEST_F(Settings, ABooleanReadBackAsTextConvertsAndIsNotWrittenAgain)
{
    // What an INI file read from disk gives for a boolean.
    QSettings().setValue(QStringLiteral("panel/flag"), QStringLiteral("true"));
    QObject* restarted = run(kPanel);
    EXPECT_EQ(restarted->property("flag"), QVariant(true));
    // Were the flag written again, this would turn back into "true".
    QSettings().setValue(QStringLiteral("panel/flag"), QStringLiteral("left alone"));
    // Changing count starts a store. The marker text survives it only if flag counts as unchanged
    // since it was loaded, whatever the store holds by now.
    restarted->setProperty("count", 4);
    EXPECT_EQ(stored(QStringLiteral("panel/flag")).toString(), QStringLiteral("left alone"));
    EXPECT_EQ(stored(QStringLiteral("panel/count")).toInt(), 4);
}

// "many" does not convert to an int, so count keeps its default 3 but differs from what is stored.
// The store started by label then replaces "many" with 3, whereas in the first test the missing
// count key stays missing.
TEST_F(Settings, AStoredValueThePropertyCannotTakeIsOverwrittenByTheNextStore)
{
    QSettings().setValue(QStringLiteral("panel/count"), QStringLiteral("many"));
    QObject* panel = run(kPanel);
    EXPECT_EQ(panel->property("count").toInt(), 3);
    panel->setProperty("label", QStringLiteral("c"));
    EXPECT_EQ(stored(QStringLiteral("panel/count")).toInt(), 3);
}

TEST_F(Settings, KeysOfTheGroupMatchingNoPropertyAreRemovedAndSubGroupsLeftAlone)
{
    // Made before the run, because the removal is logged while the element is being created.
    CapturedLog log;
    QSettings store;
    store.setValue(QStringLiteral("panel/stale"), 1);
    // Only direct keys of the group are candidates: "inner/kept" lies in the sub-group
    // panel/inner, so it is not taken for a stray key of panel.
    store.setValue(QStringLiteral("panel/inner/kept"), 2);
    store.setValue(QStringLiteral("other/kept"), 3);
    store.sync();
    run(kPanel);
    EXPECT_FALSE(has(QStringLiteral("panel/stale")));
    EXPECT_TRUE(has(QStringLiteral("panel/inner/kept")));
    EXPECT_TRUE(has(QStringLiteral("other/kept")));
    EXPECT_TRUE(log.contains(QStringLiteral("Removed unused setting: \"stale\"")));
}

// Without a settingsGroup the keys have no prefix, so level is stored as plain "level". The
// clean-up then covers the top-level keys only; camera/controlAddress, put there by
// isolateStore(), is in a group and stays.
TEST_F(Settings, AnEmptyGroupWorksAtTheTopLevelAndRemovesItsStrayKeys)
{
    QSettings().setValue(QStringLiteral("stray"), 1);
    QObject* top = run("SorvantaSettings { property int level: 1 }\n");
    EXPECT_FALSE(has(QStringLiteral("stray")));
    EXPECT_TRUE(has(QStringLiteral("camera/controlAddress")));
    top->setProperty("level", 2);
    EXPECT_EQ(stored(QStringLiteral("level")).toInt(), 2);
}

TEST_F(Settings, TwoElementsOfOneGroupRemoveEachOthersKeys)
{
    run("SorvantaSettings { settingsGroup: \"shared\"; property int a: 1 }\n")->setProperty("a", 5);
    // Creating this element removes shared/a, which holds 5 by now, because it has no property
    // called a. Elements that must keep their values therefore need groups of their own.
    run("SorvantaSettings { settingsGroup: \"shared\"; property int b: 1 }\n")->setProperty("b", 6);
    EXPECT_FALSE(has(QStringLiteral("shared/a")));
    EXPECT_EQ(stored(QStringLiteral("shared/b")).toInt(), 6);
}

TEST_F(Settings, ChangingTheGroupLaterReloadsNothingAndSendsTheNextWriteThere)
{
    QSettings().setValue(QStringLiteral("moved/count"), 9);
    QObject* panel = run(kPanel);
    // The spy starts after creation, so the first assignment of the group from the document is not
    // counted. Setting the same name again emits nothing; only the change to "moved" does.
    QSignalSpy changed(panel, SIGNAL(settingsGroupChanged(QString)));
    panel->setProperty("settingsGroup", QStringLiteral("panel"));
    EXPECT_EQ(changed.count(), 0);
    panel->setProperty("settingsGroup", QStringLiteral("moved"));
    EXPECT_EQ(changed.count(), 1);
    // The 9 waiting in moved/count is not loaded: the property keeps the value it had under the
    // old group.
    EXPECT_EQ(panel->property("count").toInt(), 3);
    panel->setProperty("label", QStringLiteral("z"));
    EXPECT_EQ(stored(QStringLiteral("moved/label")).toString(), QStringLiteral("z"));
    EXPECT_FALSE(has(QStringLiteral("panel/label")));
}

// Adds camera managers that share one fake backend. A new manager knows no cameras until a
// RemoteSettings element is given it, which is how these tests see what a restart restores.
class SavedCameras : public Settings
{
protected:
    void SetUp() override
    {
        Settings::SetUp();
        backend = std::make_shared<FakeWlanBackend>();
    }
    void TearDown() override
    {
        // The base class goes first: its objects still point to the managers through camManager,
        // so the managers must outlive them.
        Settings::TearDown();
        managers.clear();
    }
    CameraManager* newManager()
    {
        managers.push_back(std::make_unique<CameraManager>(backend, false));
        return managers.back().get();
    }
    // Creating this document with a manager loads the saved cameras into it at once. With null
    // nothing is read until camManager is set.
    QObject* runRemote(CameraManager* manager)
    {
        return run("RemoteSettings { settingsGroup: \"commonSettings\"; camManager: gCameraManager\n"
                   "  property int width: 1600\n  property bool maximized: false }\n",
                   manager);
    }
    static void saveArray(const QStringList& names)
    {
        QSettings store;
        store.beginWriteArray(QStringLiteral("captureDevices"));
        // QSettings counts array entries from 1 in the keys, so index 0 becomes
        // captureDevices/1/name. endArray() writes captureDevices/size as the last index plus one:
        // 3 for three names.
        for (int i = 0; i < names.size(); ++i) {
            store.setArrayIndex(i);
            store.setValue(QStringLiteral("name"), names.at(i));
            store.setValue(QStringLiteral("cameraSerial"), QStringLiteral("PC0200000%1").arg(i));
        }
        store.endArray();
    }

    std::shared_ptr<FakeWlanBackend> backend;
    std::vector<std::unique_ptr<CameraManager>> managers;
};

TEST_F(SavedCameras, TheEightKeysOfACameraSurviveARestart)
{
    CameraManager* first = newManager();
    QObject* settings = runRemote(first);
    first->addCaptureDevice(QStringLiteral("Rooftop"), QStringLiteral("wlan-7"), true, QStringLiteral("PC0100000007"),
                            QStringLiteral("2.1.4"), 1490000000u, QStringLiteral("WARRANTY-77"),
                            QStringLiteral("2.2.0"));
    ASSERT_TRUE(QMetaObject::invokeMethod(settings, "saveCaptureDevices"));
    // The value that the camera returns as magicNumber() is stored under the key warrantyId, and
    // no key called magicNumber may appear.
    EXPECT_EQ(stored(QStringLiteral("captureDevices/1/warrantyId")).toString(), QStringLiteral("WARRANTY-77"));
    EXPECT_FALSE(has(QStringLiteral("captureDevices/1/magicNumber")));

    CameraManager* second = newManager();
    runRemote(second);
    ASSERT_EQ(second->knownDevices().size(), 1);
    const CaptureDevice* camera = second->knownDevices().first();
    EXPECT_EQ(camera->name(), QStringLiteral("Rooftop"));
    EXPECT_EQ(camera->identifier(), QStringLiteral("wlan-7"));
    EXPECT_TRUE(camera->autoConnect());
    EXPECT_EQ(camera->cameraSerial(), QStringLiteral("PC0100000007"));
    EXPECT_EQ(camera->firmware(), QStringLiteral("2.1.4"));
    EXPECT_EQ(camera->calibration(), 1490000000u);
    EXPECT_EQ(camera->magicNumber(), QStringLiteral("WARRANTY-77"));
    EXPECT_EQ(camera->skipVersion(), QStringLiteral("2.2.0"));
}

// A store without the captureDevices array reads as a list of size 0.
TEST_F(SavedCameras, NoSavedCamerasAddsNoneAndReportsZero)
{
    CapturedLog log;
    CameraManager* manager = newManager();
    runRemote(manager);
    EXPECT_TRUE(manager->knownDevices().isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("Found 0 capture devices from SETTINGS")));
}

TEST_F(SavedCameras, TheSameManagerAgainDoesNothingAndNoManagerReadsNothing)
{
    saveArray({QStringLiteral("One")});
    CameraManager* manager = newManager();
    QObject* settings = runRemote(manager);
    ASSERT_EQ(manager->knownDevices().size(), 1);
    QSignalSpy changed(settings, SIGNAL(cameraManagerChanged(CameraManager*)));
    settings->setProperty("camManager", QVariant::fromValue(manager));
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(manager->knownDevices().size(), 1);
    // Taking the manager away is a change and is signalled. The save after it must not treat "no
    // manager" as "no cameras", which would turn the stored size 1 into 0.
    settings->setProperty("camManager", QVariant::fromValue<CameraManager*>(nullptr));
    EXPECT_EQ(changed.count(), 1);
    // Saving without a manager leaves the saved list as it was.
    ASSERT_TRUE(QMetaObject::invokeMethod(settings, "saveCaptureDevices"));
    EXPECT_EQ(stored(QStringLiteral("captureDevices/size")).toInt(), 1);
}

TEST_F(SavedCameras, AShrunkListRewritesTheSizeAndAnEmptyOneWritesZero)
{
    saveArray({QStringLiteral("One"), QStringLiteral("Two"), QStringLiteral("Three")});
    CameraManager* manager = newManager();
    QObject* settings = runRemote(manager);
    ASSERT_EQ(manager->knownDevices().size(), 3);
    ASSERT_TRUE(manager->forgetCaptureDevice(manager->knownDevices().last()));
    ASSERT_TRUE(QMetaObject::invokeMethod(settings, "saveCaptureDevices"));
    EXPECT_EQ(stored(QStringLiteral("captureDevices/size")).toInt(), 2);
    // Saving two cameras over three rewrites the size but leaves the third entry's keys behind.
    // The size alone decides what is read, so the next run finds 2 cameras.
    EXPECT_TRUE(has(QStringLiteral("captureDevices/3/name")));
    EXPECT_EQ(newManager()->knownDevices().size(), 0);
    // This is the manager made in the line above, which showed that it starts empty.
    CameraManager* next = managers.back().get();
    runRemote(next);
    EXPECT_EQ(next->knownDevices().size(), 2);

    CameraManager* empty = newManager();
    // The element starts without a manager and gets it through the property, so this also covers
    // loading after creation. The two cameras it loads are what the loop below removes.
    QObject* emptySettings = runRemote(nullptr);
    emptySettings->setProperty("camManager", QVariant::fromValue(empty));
    // The assertion leaves the test if a camera cannot be forgotten; otherwise this loop would
    // never end.
    while (!empty->knownDevices().isEmpty())
        ASSERT_TRUE(empty->forgetCaptureDevice(empty->knownDevices().first()));
    ASSERT_TRUE(QMetaObject::invokeMethod(emptySettings, "saveCaptureDevices"));
    EXPECT_EQ(stored(QStringLiteral("captureDevices/size")).toInt(), 0);
}

// The clean-up is bound to commonSettings, while the cameras are in a group beside it. The
// camManager property is left out of the stored keys as well.
TEST_F(SavedCameras, TheCommonGroupsCleanUpNeverTouchesTheSavedCameras)
{
    saveArray({QStringLiteral("One")});
    QSettings().setValue(QStringLiteral("commonSettings/unknown"), 1);
    QObject* settings = runRemote(newManager());
    EXPECT_FALSE(has(QStringLiteral("commonSettings/unknown")));
    EXPECT_TRUE(has(QStringLiteral("captureDevices/1/name")));
    EXPECT_FALSE(has(QStringLiteral("commonSettings/camManager")));
    settings->setProperty("width", 1300);
    EXPECT_EQ(stored(QStringLiteral("commonSettings/width")).toInt(), 1300);
    ASSERT_TRUE(QMetaObject::invokeMethod(settings, "saveCaptureDevices"));
    // Changed after the save on purpose: the key must land in commonSettings again and not below
    // the array the save has just written.
    settings->setProperty("maximized", true);
    EXPECT_EQ(stored(QStringLiteral("commonSettings/maximized")).toBool(), true);
}

} // namespace
