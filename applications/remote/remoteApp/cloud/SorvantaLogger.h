#pragma once

#include <QMap>
#include <QMutex>
#include <QString>

// The application's usage log: named counters. Until the application shell is built the counters
// live in this process only and each addition is also recorded in CloudCallLog. Any thread; one
// mutex guards the counters.
class SorvantaLogger
{
public:
    // Adds amount to the counter key and returns the new total.
    static int appendLogData(QString key, int amount);

private:
    static QMutex& mutex();
    static QMap<QString, int>& counters();
};
