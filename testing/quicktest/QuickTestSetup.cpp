#include "QuickTestSetup.h"

#include "BackendRig.h"
#include "ConsoleRecord.h"
#include "CursorHelper.h"
#include "FakeHeadset.h"
#include "GuideHelperForTests.h"
#include "LiveSourceRig.h"
#include "NoticeOvrDevice.h"
#include "RecordingOvrDevice.h"
#include "RecordingTray.h"
#include "RecordingViewManager.h"
#include "RemoteStartup.h"
#include "Screenshots.h"
#include "SensorFeed.h"
#include "SorvantaGammaCurveComponent.h"
#include "SorvantaWindowProperties.h"
#include "Velmira.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <functional>

namespace {

struct ContextName
{
    const char* name;
    // The value published under the name; an object made here is a child of owner.
    std::function<QVariant(QObject* owner)> make;
};

QVariant object(QObject* made)
{
    return QVariant::fromValue(made);
}

// The names the program publishes that the documents under test read. An object that cannot run
// here gets a fake of the same name in its row.
const ContextName kContextNames[] = {
    {"windowProperties", [](QObject* owner) { return object(new SorvantaWindowProperties(owner)); }},
    {"gCursorHelper", [](QObject* owner) { return object(new CursorHelper(owner)); }},
    {"gApplicationBuildId", [](QObject*) { return QVariant(RemoteStartup::buildId()); }},
};

} // namespace

QuickTestSetup::QuickTestSetup(const QString& screenshotDir, QObject* parent)
    : QObject(parent)
    , screenshotDir(screenshotDir)
    , context(screenshotDir)
{
}

void QuickTestSetup::applicationAvailable()
{
    RemoteStartup::registerTypes();
    // What only a host of the colour correction registers.
    registerGammaCurveComponentType();
    registerVelmiraTypes();
    const QString folder = screenshotDir;
    qmlRegisterSingletonType<Screenshots>("IxaTesting", 1, 0, "Screenshots",
                                          [folder](QQmlEngine*, QJSEngine*) -> QObject* {
                                              // Owned by the engine that asked for it.
                                              return new Screenshots(folder);
                                          });
    qmlRegisterType<BackendRig>("IxaTesting", 1, 0, "BackendRig");
    qmlRegisterType<LiveSourceRig>("IxaTesting", 1, 0, "LiveSourceRig");
    qmlRegisterType<GuideHelperForTests>("IxaTesting", 1, 0, "GuideHelper");
    qmlRegisterType<SensorFeed>("IxaTesting", 1, 0, "SensorFeed");
    qmlRegisterType<FakeHeadset>("IxaTesting", 1, 0, "FakeHeadset");
    qmlRegisterType<RecordingOvrDevice>("IxaTesting", 1, 0, "RecordingOvrDevice");
    qmlRegisterType<NoticeOvrDevice>("IxaTesting", 1, 0, "NoticeOvrDevice");
    qmlRegisterType<RecordingViewManager>("IxaTesting", 1, 0, "RecordingViewManager");
    qmlRegisterType<RecordingTray>("IxaTesting", 1, 0, "RecordingTray");
}

void QuickTestSetup::qmlEngineAvailable(QQmlEngine* engine)
{
    // Installed over Qt Quick Test's own handler, which is in place by now, so that both see
    // every message.
    ConsoleRecord::install();
    if (published.isEmpty()) {
        for (const ContextName& entry : kContextNames)
            published.insert(QString::fromLatin1(entry.name), entry.make(this));
    }
    QQmlContext* root = engine->rootContext();
    root->setContextObject(&context);
    for (auto it = published.cbegin(); it != published.cend(); ++it)
        root->setContextProperty(it.key(), it.value());
}
