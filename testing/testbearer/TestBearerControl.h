#pragma once

#include <QNetworkConfiguration>
#include <QObject>
#include <QString>

// QNetworkConfiguration is deprecated in Qt 5.15 but is what the code under test reads.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

// The test's side of the test bearer engine: finds the engine the configuration manager loaded
// and calls it on its own thread, returning once the call ran there.
class TestBearerControl
{
public:
    // The folder to make the application's only library path before the first
    // QNetworkConfigurationManager is created.
    static QString pluginRoot();

    // Null until a configuration manager loaded the engine.
    static QObject* engine();

    static bool add(const QString& id, const QString& name, QNetworkConfiguration::BearerType bearer,
                    QNetworkConfiguration::StateFlags state);
    static bool change(const QString& id, QNetworkConfiguration::StateFlags state);
    static bool remove(const QString& id);
    static bool removeAll();
    static int updateRequests();
};

QT_WARNING_POP
