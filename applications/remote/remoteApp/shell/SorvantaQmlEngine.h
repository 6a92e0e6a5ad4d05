#pragma once

#include <QQmlApplicationEngine>

// The program's QML engine: shows the splash screen as soon as it exists and closes it when it
// reports the result of its first load, whether or not a root object was created. GUI thread.
class SorvantaQmlEngine : public QQmlApplicationEngine
{
    Q_OBJECT

public:
    explicit SorvantaQmlEngine(QObject* parent = nullptr);

private:
    void showSplashScreen();
};
