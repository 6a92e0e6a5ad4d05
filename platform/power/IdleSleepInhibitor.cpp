/*
 * Keeps the machine out of idle sleep by holding one inhibitor at a time, asked for over D-Bus. A
 * request goes to logind first and to the desktop's screen saver only if no valid descriptor comes
 * back. The holder recorded on success decides how release() gives it up: dropping the descriptor
 * for logind, or a further call with the cookie for the screen saver. Calls block their thread,
 * and a failed one counts as a refusal.
 */
#include "IdleSleepInhibitor.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QSettings>
#include <utility>

namespace {

// Long enough for a busy service, short enough that a stuck one cannot hold up the start.
constexpr int kCallTimeoutMs = 5000;

// "system", "session" or an address; the connection stays open for the process, like the two
// standard ones.
QDBusConnection busNamed(const QString& bus)
{
    if (bus == QLatin1String("system"))
        return QDBusConnection::systemBus();
    if (bus == QLatin1String("session"))
        return QDBusConnection::sessionBus();
    // Qt keeps connections by name, so a name derived from the address lets later calls find the
    // one opened earlier.
    const QString name = QStringLiteral("ixa-power-") + bus;
    QDBusConnection existing(name);
    if (existing.isConnected())
        return existing;
    // connectToBus returns whatever is already registered under the name, so a dead connection has
    // to be removed before a new one can be opened.
    QDBusConnection::disconnectFromBus(name);
    return QDBusConnection::connectToBus(bus, name);
}

QString settingBus(const char* key, const char* standard)
{
    return QSettings().value(QLatin1String(key), QLatin1String(standard)).toString();
}

QDBusMessage callOn(const QString& bus, const QString& service, const QString& path, const QString& interface,
                    const QString& method, const QVariantList& arguments)
{
    QDBusConnection connection = busNamed(bus);
    // An error message here lets callers treat a missing bus like a refused call, as they accept
    // only a ReplyMessage.
    if (!connection.isConnected())
        return QDBusMessage::createError(QStringLiteral("org.freedesktop.DBus.Error.Disconnected"),
                                         QStringLiteral("no connection to ") + bus);
    QDBusMessage call = QDBusMessage::createMethodCall(service, path, interface, method);
    call.setArguments(arguments);
    return connection.call(call, QDBus::Block, kCallTimeoutMs);
}

QString ownerName()
{
    const QString name = QCoreApplication::applicationName();
    return name.isEmpty() ? QStringLiteral("Ixa-Remote") : name;
}

} // namespace

IdleSleepInhibitor::~IdleSleepInhibitor()
{
    // The screen saver is left alone here: this may run at thread or process exit, when a call
    // could wait on a bus being torn down; it drops the inhibition when its owner leaves the bus.
    lock = QDBusUnixFileDescriptor();
}

IdleSleepInhibitor::IdleSleepInhibitor(IdleSleepInhibitor&& other) noexcept
{
    *this = std::move(other);
}

// A screen saver cookie already held here is overwritten without UnInhibit, so call release() on
// the target first, as SetThreadExecutionState does. The source is left at Nobody, which makes its
// own release() send nothing.
IdleSleepInhibitor& IdleSleepInhibitor::operator=(IdleSleepInhibitor&& other) noexcept
{
    if (this != &other) {
        held = std::exchange(other.held, Nobody);
        lock = std::exchange(other.lock, QDBusUnixFileDescriptor());
        screenSaverBus = std::exchange(other.screenSaverBus, QString());
        cookie = std::exchange(other.cookie, 0);
    }
    return *this;
}

// Up to three calls may wait in turn: UnInhibit for an old cookie, logind, then the screen saver,
// so about 15 seconds at 5 seconds each.
IdleSleepInhibitor::Holder IdleSleepInhibitor::acquire(What what, const QString& reason)
{
    release();
    // logind refuses an inhibitor without a reason.
    const QString why = reason.isEmpty() ? QStringLiteral("Keeping the machine awake") : reason;
    const QDBusMessage logind =
        callOn(settingBus("power/logindBus", "system"), QStringLiteral("org.freedesktop.login1"),
               QStringLiteral("/org/freedesktop/login1"), QStringLiteral("org.freedesktop.login1.Manager"),
               QStringLiteral("Inhibit"),
               {what == SleepAndIdle ? QStringLiteral("sleep:idle") : QStringLiteral("idle"), ownerName(), why,
                QStringLiteral("block")});
    if (logind.type() == QDBusMessage::ReplyMessage && !logind.arguments().isEmpty()) {
        // A reply of another type casts to an invalid descriptor and falls through to the screen
        // saver.
        const QDBusUnixFileDescriptor descriptor = qvariant_cast<QDBusUnixFileDescriptor>(logind.arguments().first());
        if (descriptor.isValid()) {
            lock = descriptor;
            held = Logind;
            return held;
        }
    }

    const QString bus = settingBus("power/screenSaverBus", "session");
    const QDBusMessage saver =
        callOn(bus, QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("/org/freedesktop/ScreenSaver"),
               QStringLiteral("org.freedesktop.ScreenSaver"), QStringLiteral("Inhibit"), {ownerName(), why});
    if (saver.type() == QDBusMessage::ReplyMessage && !saver.arguments().isEmpty()) {
        bool ok = false;
        const quint32 given = saver.arguments().first().toUInt(&ok);
        if (ok) {
            // The bus is kept with the cookie, so that release() still reaches the service that
            // issued it after the setting changes. A cookie of 0 is accepted, since held alone
            // marks possession.
            screenSaverBus = bus;
            cookie = given;
            held = ScreenSaver;
            return held;
        }
    }
    return Nobody;
}

// The UnInhibit reply is ignored and the fields are cleared regardless, so a second call does
// nothing.
void IdleSleepInhibitor::release()
{
    if (held == Logind)
        lock = QDBusUnixFileDescriptor();
    else if (held == ScreenSaver)
        callOn(screenSaverBus, QStringLiteral("org.freedesktop.ScreenSaver"),
               QStringLiteral("/org/freedesktop/ScreenSaver"), QStringLiteral("org.freedesktop.ScreenSaver"),
               QStringLiteral("UnInhibit"), {cookie});
    held = Nobody;
    screenSaverBus.clear();
    cookie = 0;
}
