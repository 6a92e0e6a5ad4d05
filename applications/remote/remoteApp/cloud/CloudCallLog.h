#pragma once

#include <QMutex>
#include <QString>
#include <QStringList>

// Until the cloud services are built, their entry points record each call here, one line per
// call ("operation arg1 arg2 ..."), so that their callers can be followed and tested. No line
// holds a secret: the entry points take serials, versions and file names only.
// Called from any thread; one mutex guards the list.
class CloudCallLog
{
public:
    static void record(const QString& line);
    static QStringList calls();
    static void clear();

private:
    static QMutex& mutex();
    static QStringList& lines();
};
