#include "QuickTestSetup.h"

#include "ConsoleRecord.h"
#include "RemoteStartup.h"
#include "Screenshots.h"

#include <QQmlContext>
#include <QQmlEngine>

QuickTestSetup::QuickTestSetup(const QString& screenshotDir, QObject* parent)
    : QObject(parent)
    , screenshotDir(screenshotDir)
    , context(screenshotDir)
{
}

void QuickTestSetup::applicationAvailable()
{
    RemoteStartup::registerTypes();
    const QString folder = screenshotDir;
    qmlRegisterSingletonType<Screenshots>("IxaTesting", 1, 0, "Screenshots",
                                          [folder](QQmlEngine*, QJSEngine*) -> QObject* {
                                              // Owned by the engine that asked for it.
                                              return new Screenshots(folder);
                                          });
}

void QuickTestSetup::qmlEngineAvailable(QQmlEngine* engine)
{
    // Installed over Qt Quick Test's own handler, which is in place by now, so that both see
    // every message.
    ConsoleRecord::install();
    QQmlContext* root = engine->rootContext();
    root->setContextObject(&context);
    root->setContextProperty(QStringLiteral("windowProperties"), &windowProperties);
    root->setContextProperty(QStringLiteral("gCursorHelper"), &cursorHelper);
    root->setContextProperty(QStringLiteral("gApplicationBuildId"), RemoteStartup::buildId());
}
