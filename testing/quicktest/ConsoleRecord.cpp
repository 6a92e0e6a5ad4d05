/*
 * Records each message under a mutex, then forwards it to the displaced handler, or to stderr when
 * there is none.
 */
#include "ConsoleRecord.h"

#include <QMutexLocker>
#include <cstdio>

QMutex ConsoleRecord::mutex;
QStringList ConsoleRecord::recorded;
QtMessageHandler ConsoleRecord::previous = nullptr;

void ConsoleRecord::install()
{
    QMutexLocker lock(&mutex);
    const QtMessageHandler current = qInstallMessageHandler(&ConsoleRecord::handle);
    // Saving handle as its own predecessor would make it call itself without end.
    if (current != &ConsoleRecord::handle)
        previous = current;
}

QStringList ConsoleRecord::messages()
{
    // Called before locking, because install() takes the same non-recursive mutex.
    install();
    QMutexLocker lock(&mutex);
    return recorded;
}

void ConsoleRecord::clear()
{
    install();
    QMutexLocker lock(&mutex);
    recorded.clear();
}

void ConsoleRecord::handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    QtMessageHandler next;
    {
        // Released before forwarding, so a slow next handler does not block other threads'
        // messages.
        QMutexLocker lock(&mutex);
        recorded.append(message);
        next = previous;
    }
    if (next) {
        next(type, context, message);
    } else {
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
        std::fflush(stderr);
    }
}
