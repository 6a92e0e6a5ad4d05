#include "SorvantaLogger.h"

#include "CloudCallLog.h"

#include <QMutexLocker>

int SorvantaLogger::appendLogData(QString key, int amount)
{
    int total = 0;
    {
        QMutexLocker lock(&mutex());
        total = (counters()[key] += amount);
    }
    CloudCallLog::record(QStringLiteral("appendLogData %1 %2").arg(key).arg(amount));
    return total;
}

QMutex& SorvantaLogger::mutex()
{
    static QMutex m;
    return m;
}

QMap<QString, int>& SorvantaLogger::counters()
{
    static QMap<QString, int> c;
    return c;
}
