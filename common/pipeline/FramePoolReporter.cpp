/*
 * Keeps a list of pools and logs a snapshot of each one's frame counts on request. The list and
 * the report share one mutex, so removing a pool waits for a running report to finish with it.
 */
#include "FramePoolReporter.h"

#include "FramePool.h"
#include "PipelineLogging.h"

#include <QDebug>

FramePoolReporter::FramePoolReporter(QObject* parent)
    : QObject(parent)
{
}

void FramePoolReporter::addPool(FramePool* pool)
{
    QMutexLocker locker(&mutex);
    // Duplicates are not filtered: a pool added twice is reported twice, until removePool drops
    // both entries.
    pools.append(pool);
}

void FramePoolReporter::removePool(FramePool* pool)
{
    QMutexLocker locker(&mutex);
    pools.removeAll(pool);
}

void FramePoolReporter::report()
{
    QMutexLocker locker(&mutex);
    qCDebug(lcPipeline) << "==== FramePool Report ===";
    const QList<FramePool*> listed = pools;
    for (FramePool* pool : listed) {
        // A persistent pool holds one frame for good: it never stalls a pipe.
        if (!pool || pool->persistentFrame) {
            continue;
        }
        const FramePool::Occupancy now = pool->occupancy();
        qCDebug(lcPipeline) << pool->name().c_str() << qulonglong(now.freeCount) << "->" << now.writingCount << "->"
                            << qulonglong(now.readyCount) << "->" << now.readingCount;
    }
}
