#pragma once

#include <QDBusUnixFileDescriptor>
#include <QString>

// One idle-sleep inhibitor: logind's inhibitor lock, held as the descriptor logind hands out until
// it is closed, or, where logind does not answer, the cookie of the desktop screen saver's
// inhibition. Which buses are asked is read from the settings at each acquire (see
// SetThreadExecutionState). Movable, not copyable; released on destruction. Used by one thread.
class IdleSleepInhibitor
{
public:
    enum What
    {
        SleepAndIdle, // neither suspend nor the idle action
        IdleOnly,     // only the idle action (screen blanking, idle suspend)
    };
    enum Holder
    {
        Nobody,
        Logind,
        ScreenSaver,
    };

    IdleSleepInhibitor() = default;
    ~IdleSleepInhibitor();
    IdleSleepInhibitor(IdleSleepInhibitor&& other) noexcept;
    IdleSleepInhibitor& operator=(IdleSleepInhibitor&& other) noexcept;
    IdleSleepInhibitor(const IdleSleepInhibitor&) = delete;
    IdleSleepInhibitor& operator=(const IdleSleepInhibitor&) = delete;

    // Releases what is held, then asks logind, then the screen saver. The application's name is the
    // inhibitor's owner. Who took it; Nobody when neither answered.
    Holder acquire(What what, const QString& reason);
    void release();
    Holder holder() const { return held; }

private:
    Holder held = Nobody;
    QDBusUnixFileDescriptor lock; // logind's; closing the last copy ends the inhibitor
    QString screenSaverBus;       // the bus the cookie belongs to
    quint32 cookie = 0;
};
