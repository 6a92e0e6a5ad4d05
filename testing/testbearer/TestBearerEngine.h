#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QtNetwork/private/qbearerengine_p.h>
#include <QtNetwork/private/qnetworkconfiguration_p.h>

// QNetworkConfiguration is deprecated in Qt 5.15 but is what the code under test reads.
QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

// A bearer engine whose network configurations a test adds, changes and removes, so that the
// real QNetworkConfigurationManager reports them as the system's. Qt moves the engine to its
// bearer thread; tests reach it through the application property "ixaTestBearerEngine" and call
// its invokables there (TestBearerControl does so). A run of the whole program, which has no test
// beside it, names a file in IXA_TEST_BEARER_NETWORKS instead: one network a line,
// "<id> <wlan|ethernet> <discovered|active> <name>", read at the start and whenever the file is
// replaced; a network left out of the file goes. The engine's own mutex guards the tables that the
// configuration manager also reads.
class TestBearerEngine : public QBearerEngine
{
    Q_OBJECT
public:
    explicit TestBearerEngine(QObject* parent = nullptr);
    ~TestBearerEngine() override;

    bool hasIdentifier(const QString& id) override;
    QNetworkConfigurationManager::Capabilities capabilities() const override;
    QNetworkSessionPrivate* createSessionBackend() override;
    QNetworkConfigurationPrivatePointer defaultConfiguration() override;

    Q_INVOKABLE void addConfiguration(QString id, QString name, int bearerType, int state);
    Q_INVOKABLE void changeConfiguration(QString id, int state);
    Q_INVOKABLE void removeConfiguration(QString id);
    Q_INVOKABLE void removeAll();
    Q_INVOKABLE int updateRequests() const;

public slots:
    void initialize();
    void requestUpdate();

private:
    void readNetworksFile();

    int m_updateRequests = 0;
    QString networksFile;
    // The ids the file named last, to remove those it no longer names.
    QStringList fileNetworks;
    // Every configuration made, by id and bearer type; only touched on the bearer thread.
    QHash<QString, QNetworkConfigurationPrivatePointer> madeConfigurations;
};

QT_WARNING_POP
