#include "SorvantaQmlEngine.h"

#include "SorvantaSplashScreen.h"

#include <QCoreApplication>

SorvantaQmlEngine::SorvantaQmlEngine(QObject* parent)
    : QQmlApplicationEngine(parent)
{
    showSplashScreen();
}

void SorvantaQmlEngine::showSplashScreen()
{
    // Owned by nobody: it deletes itself once the first document has been loaded.
    auto* splash = new SorvantaSplashScreen();
    QObject::connect(this, &QQmlApplicationEngine::objectCreated, splash,
                     &SorvantaSplashScreen::closeAndDeleteSplashScreen);
    splash->show();
    // Drawn now, not once the event loop runs: the engine is made to load documents synchronously.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}
