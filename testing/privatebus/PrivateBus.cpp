/*
 * Runs a dbus-daemon and dbusmock services as child processes of the test and talks to them over a
 * connection of its own. The constructor checks the tools, starts the daemon, reads its address
 * and connects; the first step that fails sets reason, and from then on startMock() refuses to
 * start anything. Each service is a python3 process pointed at that address, kept in mocks until
 * the destructor ends it. Calls to the mocks' own interface go through mock(), which calls() and
 * callCount() build on to read back what a service recorded.
 */
#include "PrivateBus.h"

#include <QDBusArgument>
#include <QDBusConnectionInterface>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

namespace {

const QString kDaemon = QStringLiteral("/usr/bin/dbus-daemon");
const QString kPython = QStringLiteral("/usr/bin/python3");
const QString kMockIface = QStringLiteral("org.freedesktop.DBus.Mock");

} // namespace

PrivateBus::PrivateBus()
{
    if (!QFileInfo::exists(kDaemon)) {
        reason = QStringLiteral("dbus-daemon is not installed");
        return;
    }
    // execute() also returns a nonzero value when python3 itself cannot be started, so a missing
    // interpreter ends up here too.
    if (QProcess::execute(kPython, {QStringLiteral("-c"), QStringLiteral("import dbusmock")}) != 0) {
        reason = QStringLiteral("python3-dbusmock is not installed");
        return;
    }
    daemon = std::make_unique<QProcess>();
    // With --nofork the daemon stays this QProcess, so ending the QProcess ends the bus. Its first
    // output line is the address, which is why the constructor waits for output as well as for the
    // start.
    daemon->start(kDaemon,
                  {QStringLiteral("--session"), QStringLiteral("--print-address"), QStringLiteral("--nofork")});
    if (!daemon->waitForStarted(waitMs) || !daemon->waitForReadyRead(waitMs)) {
        reason = QStringLiteral("dbus-daemon did not start");
        return;
    }
    busAddress = QString::fromLatin1(daemon->readLine()).trimmed();
    // The object's own address in hexadecimal keeps the names of two buses alive at once apart.
    // The name stays empty when the daemon did not start, which tells the destructor that there is
    // nothing to disconnect.
    connectionName = QStringLiteral("ixa-private-bus-%1").arg(quintptr(this), 0, 16);
    if (!QDBusConnection::connectToBus(busAddress, connectionName).isConnected())
        reason = QStringLiteral("the private bus takes no connection");
}

PrivateBus::~PrivateBus()
{
    if (!connectionName.isEmpty())
        QDBusConnection::disconnectFromBus(connectionName);
    // The services first, then their bus; each ended by its own process id.
    for (auto& mockProcess : mocks)
        end(*mockProcess);
    if (daemon)
        end(*daemon);
}

QDBusConnection PrivateBus::connection() const
{
    return QDBusConnection(connectionName);
}

bool PrivateBus::startTemplate(const QString& templateName, const QString& service, const QString& parameters)
{
    QStringList arguments = {QStringLiteral("--template"), templateName};
    if (!parameters.isEmpty())
        arguments << QStringLiteral("--parameters") << parameters;
    return startMock(arguments, service);
}

bool PrivateBus::startObject(const QString& service, const QString& path, const QString& interface)
{
    return startMock({service, path, interface}, service);
}

bool PrivateBus::startMock(const QStringList& arguments, const QString& service)
{
    if (!reason.isEmpty())
        return false;
    auto process = std::make_unique<QProcess>();
    // The daemon is both buses for the mock, whichever a template asks for.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), busAddress);
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
    process->setProcessEnvironment(environment);
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(kPython, QStringList{QStringLiteral("-m"), QStringLiteral("dbusmock")} + arguments);
    QProcess* started = process.get();
    // Stored before the waits, so that a service that fails to come up is still ended by the
    // destructor. The pointer in started stays good when the vector grows, as only the unique_ptr
    // moves.
    mocks.push_back(std::move(process));
    if (!started->waitForStarted(waitMs))
        return false;
    QDBusConnection bus = connection();
    // The wait ends early when the process exits, for example on a template it cannot load,
    // instead of lasting the full waitMs. The state check after it turns that early end into
    // false.
    return QTest::qWaitFor(
               [&] {
                   return started->state() == QProcess::NotRunning ||
                          (bus.interface() && bus.interface()->isServiceRegistered(service).value());
               },
               waitMs) &&
           started->state() == QProcess::Running;
}

QDBusMessage PrivateBus::mock(const QString& service, const QString& path, const QString& method,
                              const QVariantList& arguments) const
{
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, kMockIface, method);
    call.setArguments(arguments);
    // Blocks for up to waitMs. A failure comes back as a message of another type than
    // ReplyMessage, so callers have to look at type().
    return connection().call(call, QDBus::Block, waitMs);
}

// Two calls, one with "x" and one without arguments, give a list of two entries, the second empty.
// A failed query gives an empty list as well, so callCount() returns 0 both for a method not
// called and for an object that did not answer.
QList<QVariantList> PrivateBus::calls(const QString& service, const QString& path, const QString& method) const
{
    QList<QVariantList> list;
    const QDBusMessage reply = mock(service, path, QStringLiteral("GetMethodCalls"), {method});
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return list;
    // a(tav): a time stamp and the arguments of each call.
    const QDBusArgument array = reply.arguments().at(0).value<QDBusArgument>();
    array.beginArray();
    while (!array.atEnd()) {
        quint64 stamp = 0;
        QVariantList arguments;
        array.beginStructure();
        array >> stamp;
        array.beginArray();
        while (!array.atEnd()) {
            // Each argument travels inside a D-Bus variant and is unwrapped here, so callers get
            // the plain value.
            QDBusVariant value;
            array >> value;
            arguments.append(value.variant());
        }
        array.endArray();
        array.endStructure();
        list.append(arguments);
    }
    array.endArray();
    return list;
}

int PrivateBus::callCount(const QString& service, const QString& path, const QString& method) const
{
    return calls(service, path, method).size();
}

void PrivateBus::end(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    // Up to three seconds for an orderly exit, then a kill and a second wait, so that the QProcess
    // is not destroyed while its process still runs.
    process.terminate();
    if (!process.waitForFinished(3000))
        process.kill();
    process.waitForFinished(3000);
}
