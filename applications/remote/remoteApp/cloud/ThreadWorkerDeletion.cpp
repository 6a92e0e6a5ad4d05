#include "ThreadWorkerDeletion.h"

#include <QObject>
#include <QThread>

void deleteWhenThreadFinishes(QThread& thread, QObject* worker)
{
    // finished is emitted on the ending thread itself, the worker's, so a direct call deletes it there.
    QObject::connect(
        &thread, &QThread::finished, worker, [worker] { delete worker; }, Qt::DirectConnection);
}
