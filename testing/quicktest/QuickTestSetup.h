#pragma once

#include "QuickTestContext.h"

#include <QObject>
#include <QString>
#include <QVariantMap>

class QQmlEngine;

// What quick_test_main_with_setup calls: registers the program's QML types under their real module
// names and versions, the test support module IxaTesting (its Screenshots, the back-end rig
// BackendRig, the sensors' pictures SensorFeed, the recording view manager RecordingViewManager
// and the headset devices that count its recentres, RecordingOvrDevice, and that shows the
// runtime's health-and-safety notice, NoticeOvrDevice), and gives each test
// engine the context names the program publishes (the real objects, made once from the table in
// QuickTestSetup.cpp) together with the test context. GUI thread.
class QuickTestSetup : public QObject
{
    Q_OBJECT

public:
    explicit QuickTestSetup(const QString& screenshotDir, QObject* parent = nullptr);

public slots:
    void applicationAvailable();
    void qmlEngineAvailable(QQmlEngine* engine);

private:
    QString screenshotDir;
    QuickTestContext context;
    // By context name; the objects among them are children of this setup.
    QVariantMap published;
};
