#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <memory>
#include <vector>

class QProcess;

// A dbus-daemon that the test starts and ends by its own process, standing in for the system or
// the session bus, with python-dbusmock services on it. When dbus-daemon or python3-dbusmock is
// missing, or the daemon does not come up, skipReason() says why and nothing runs. Every service
// and the daemon end with the object. GUI or test thread only.
class PrivateBus
{
public:
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // Empty when the bus runs.
    QString skipReason() const { return reason; }
    // The daemon's address, as the settings that name a bus take it.
    QString address() const { return busAddress; }
    // The test's own connection to the bus.
    QDBusConnection connection() const;

    // Starts dbusmock with a template of its own ("logind", "notification_daemon", ...) and waits
    // until service is on the bus. parameters: the template's JSON parameters, or empty.
    bool startTemplate(const QString& templateName, const QString& service, const QString& parameters = QString());
    // Starts a bare dbusmock object at path with interface as its main interface, owning service.
    bool startObject(const QString& service, const QString& path, const QString& interface);

    // A method of dbusmock's own interface (AddMethod, GetMethodCalls, EmitSignal, ...) on an object.
    QDBusMessage mock(const QString& service, const QString& path, const QString& method,
                      const QVariantList& arguments = QVariantList()) const;
    // How often the object's method was called since the mock started.
    int callCount(const QString& service, const QString& path, const QString& method) const;
    // The arguments of each call of the object's method, in call order.
    QList<QVariantList> calls(const QString& service, const QString& path, const QString& method) const;

    static constexpr int waitMs = 10000;

private:
    bool startMock(const QStringList& arguments, const QString& service);
    static void end(QProcess& process);

    QString reason;
    QString busAddress;
    QString connectionName;
    std::unique_ptr<QProcess> daemon;
    std::vector<std::unique_ptr<QProcess>> mocks;
};
