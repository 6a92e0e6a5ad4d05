#pragma once

#include <QMutex>
#include <QStringList>
#include <QtGlobal>

// Keeps every message of the process (console.log, console.warn, Qt's own warnings) from its
// installation on, and passes each on to the handler that was installed before, so that Qt Quick
// Test's ignoreWarning and its log keep working. Qt Quick Test installs its own handler when the
// first test case starts, so the record installs itself again on top of it whenever a test reads
// or clears it. Messages arrive on any thread (the scene graph renders on its own); the list and
// the next handler are guarded by the mutex.
class ConsoleRecord
{
public:
    // Puts the record on top of the current message handler, unless it is there already.
    static void install();

    static QStringList messages();
    static void clear();

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message);

    static QMutex mutex;
    static QStringList recorded;
    static QtMessageHandler previous;
};
