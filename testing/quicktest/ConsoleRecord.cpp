#include "ConsoleRecord.h"

#include <QMutexLocker>

QMutex ConsoleRecord::mutex;
QStringList ConsoleRecord::recorded;
QtMessageHandler ConsoleRecord::previous = nullptr;

void ConsoleRecord::install()
{
    QMutexLocker lock(&mutex);
    if (previous)
        return;
    previous = qInstallMessageHandler(&ConsoleRecord::handle);
}

QStringList ConsoleRecord::messages()
{
    QMutexLocker lock(&mutex);
    return recorded;
}

void ConsoleRecord::clear()
{
    QMutexLocker lock(&mutex);
    recorded.clear();
}

void ConsoleRecord::handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    QtMessageHandler next;
    {
        QMutexLocker lock(&mutex);
        recorded.append(message);
        next = previous;
    }
    if (next)
        next(type, context, message);
}
