/*
 * Keeps the calls in function-local statics, built on first use, so recording works even during
 * static initialisation; calls() returns a copy made under the lock.
 */
#include "CloudCallLog.h"

#include <QMutexLocker>

void CloudCallLog::record(const QString& line)
{
    QMutexLocker lock(&mutex());
    lines().append(line);
}

QStringList CloudCallLog::calls()
{
    QMutexLocker lock(&mutex());
    return lines();
}

void CloudCallLog::clear()
{
    QMutexLocker lock(&mutex());
    lines().clear();
}

QMutex& CloudCallLog::mutex()
{
    static QMutex m;
    return m;
}

QStringList& CloudCallLog::lines()
{
    static QStringList l;
    return l;
}
