#pragma once

#include <QMutex>
#include <QStringList>
#include <QtGlobal>

// Keeps every message of the process (console.log, console.warn, Qt's own warnings) from its
// installation on, and passes each on to the handler that was installed before, so that Qt Quick
// Test's ignoreWarning and its log keep working. Messages arrive on any thread (the scene graph
// renders on its own); the list is guarded by the mutex.
class ConsoleRecord
{
public:
    // Installs the record as the process's message handler; once per process.
    static void install();

    static QStringList messages();
    static void clear();

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message);

    static QMutex mutex;
    static QStringList recorded;
    static QtMessageHandler previous;
};
