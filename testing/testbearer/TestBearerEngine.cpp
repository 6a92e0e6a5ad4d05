#include "TestBearerEngine.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QMutexLocker>
#include <QNetworkInterface>
#include <QVariant>
#include <QtNetwork/private/qnetworksession_p.h>

QT_WARNING_PUSH
QT_WARNING_DISABLE_DEPRECATED

TestBearerEngine::TestBearerEngine(QObject* parent)
    : QBearerEngine(parent)
{
    // Made on the thread that created the first configuration manager, the application's.
    if (QCoreApplication* app = QCoreApplication::instance())
        app->setProperty("ixaTestBearerEngine", QVariant::fromValue<QObject*>(this));
}

TestBearerEngine::~TestBearerEngine()
{
    if (QCoreApplication* app = QCoreApplication::instance()) {
        if (app->property("ixaTestBearerEngine").value<QObject*>() == this)
            app->setProperty("ixaTestBearerEngine", QVariant());
    }
}

bool TestBearerEngine::hasIdentifier(const QString& id)
{
    QMutexLocker lock(&mutex);
    return accessPointConfigurations.contains(id);
}

QNetworkConfigurationManager::Capabilities TestBearerEngine::capabilities() const
{
    return QNetworkConfigurationManager::ForcedRoaming;
}

namespace {

// What a network access manager asks of a session when the computer comes online: it is connected
// while its configuration is active, and opening or closing it changes nothing on the test's networks.
class TestBearerSession : public QNetworkSessionPrivate
{
public:
    void syncStateWithInterface() override
    {
        state = (publicConfig.state() & QNetworkConfiguration::Active) == QNetworkConfiguration::Active
                    ? QNetworkSession::Connected
                    : QNetworkSession::Disconnected;
    }
    QNetworkInterface currentInterface() const override { return QNetworkInterface(); }
    QVariant sessionProperty(const QString&) const override { return QVariant(); }
    void setSessionProperty(const QString&, const QVariant&) override {}
    void open() override
    {
        isOpen = true;
        syncStateWithInterface();
    }
    void close() override { isOpen = false; }
    void stop() override { close(); }
    void migrate() override {}
    void accept() override {}
    void ignore() override {}
    void reject() override {}
    QString errorString() const override { return QString(); }
    QNetworkSession::SessionError error() const override { return QNetworkSession::UnknownSessionError; }
    quint64 bytesWritten() const override { return 0; }
    quint64 bytesReceived() const override { return 0; }
    quint64 activeTime() const override { return 0; }
    QNetworkSession::UsagePolicies usagePolicies() const override { return QNetworkSession::NoPolicy; }
    void setUsagePolicies(QNetworkSession::UsagePolicies) override {}
};

} // namespace

QNetworkSessionPrivate* TestBearerEngine::createSessionBackend()
{
    // A network access manager makes one whenever the computer comes online; without it, it would crash.
    return new TestBearerSession();
}

QNetworkConfigurationPrivatePointer TestBearerEngine::defaultConfiguration()
{
    return QNetworkConfigurationPrivatePointer();
}

void TestBearerEngine::initialize()
{
    networksFile = qEnvironmentVariable("IXA_TEST_BEARER_NETWORKS");
    if (networksFile.isEmpty())
        return;
    // The folder is watched: a file replaced by a rename is a new file to a watcher of the file.
    auto* watcher = new QFileSystemWatcher({QFileInfo(networksFile).absolutePath()}, this);
    connect(watcher, &QFileSystemWatcher::directoryChanged, this, &TestBearerEngine::readNetworksFile);
    readNetworksFile();
}

void TestBearerEngine::readNetworksFile()
{
    QFile file(networksFile);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    QStringList listed;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        const QStringList fields = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (fields.size() < 4)
            continue;
        const int bearer = fields.at(1) == QLatin1String("ethernet") ? QNetworkConfiguration::BearerEthernet
                                                                     : QNetworkConfiguration::BearerWLAN;
        const int state =
            fields.at(2) == QLatin1String("active") ? QNetworkConfiguration::Active : QNetworkConfiguration::Discovered;
        QNetworkConfigurationPrivatePointer known;
        {
            QMutexLocker lock(&mutex);
            known = accessPointConfigurations.value(fields.at(0));
        }
        if (!known)
            addConfiguration(fields.at(0), fields.mid(3).join(QLatin1Char(' ')), bearer, state);
        else if (int(known->state) != state)
            changeConfiguration(fields.at(0), state);
        listed.append(fields.at(0));
    }
    for (const QString& id : qAsConst(fileNetworks))
        if (!listed.contains(id))
            removeConfiguration(id);
    fileNetworks = listed;
    emit updateCompleted();
}

void TestBearerEngine::requestUpdate()
{
    {
        QMutexLocker lock(&mutex);
        ++m_updateRequests;
    }
    emit updateCompleted();
}

int TestBearerEngine::updateRequests() const
{
    QMutexLocker lock(&mutex);
    return m_updateRequests;
}

void TestBearerEngine::addConfiguration(QString id, QString name, int bearerType, int state)
{
    // A network that comes back is the configuration it was before, as with a system engine. Each
    // thread's network access keeps a table of sessions keyed by configuration, whose hash reads the
    // bearer type, which Qt reports as unknown once a configuration is removed; the table prunes its
    // dead entries past 16 of them and then looks a removed one up under its new hash, and crashes.
    // With one configuration per network and bearer the table never grows that far.
    const QString key = id + QLatin1Char('/') + QString::number(bearerType);
    QNetworkConfigurationPrivatePointer ptr = madeConfigurations.value(key);
    if (!ptr) {
        ptr = QNetworkConfigurationPrivatePointer(new QNetworkConfigurationPrivate);
        madeConfigurations.insert(key, ptr);
    }
    {
        QMutexLocker lock(&ptr->mutex);
        ptr->id = id;
        ptr->name = name;
        ptr->isValid = true;
        ptr->state = QNetworkConfiguration::StateFlags(state);
        ptr->type = QNetworkConfiguration::InternetAccessPoint;
        ptr->purpose = QNetworkConfiguration::PublicPurpose;
        ptr->bearerType = QNetworkConfiguration::BearerType(bearerType);
    }
    {
        QMutexLocker lock(&mutex);
        accessPointConfigurations.insert(id, ptr);
    }
    emit configurationAdded(ptr);
}

void TestBearerEngine::changeConfiguration(QString id, int state)
{
    QNetworkConfigurationPrivatePointer ptr;
    {
        QMutexLocker lock(&mutex);
        ptr = accessPointConfigurations.value(id);
    }
    if (!ptr)
        return;
    {
        QMutexLocker lock(&ptr->mutex);
        ptr->state = QNetworkConfiguration::StateFlags(state);
    }
    emit configurationChanged(ptr);
}

void TestBearerEngine::removeConfiguration(QString id)
{
    QNetworkConfigurationPrivatePointer ptr;
    {
        QMutexLocker lock(&mutex);
        ptr = accessPointConfigurations.take(id);
    }
    if (!ptr)
        return;
    {
        QMutexLocker lock(&ptr->mutex);
        ptr->isValid = false;
    }
    emit configurationRemoved(ptr);
}

void TestBearerEngine::removeAll()
{
    QStringList ids;
    {
        QMutexLocker lock(&mutex);
        ids = accessPointConfigurations.keys();
    }
    for (const QString& id : qAsConst(ids))
        removeConfiguration(id);
}

QT_WARNING_POP
