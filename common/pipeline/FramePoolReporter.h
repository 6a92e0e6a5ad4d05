#pragma once

#include <QList>
#include <QMutex>
#include <QObject>

class FramePool;

// Prints where the frames of a set of pools are, one debug line per pool, to find where a pipe
// stalls. report may run on any thread: mutex guards the pool list and is held for a whole
// report; each pool is read under its own lock. The pools are not owned and must outlive the
// reporter.
class FramePoolReporter : public QObject
{
    Q_OBJECT

public:
    explicit FramePoolReporter(QObject* parent = nullptr);

    void addPool(FramePool* pool);
    void removePool(FramePool* pool);

public slots:
    // A header line, then per pool that is not persistent: its name, free frames, frames being
    // written, frames queued ready and frames being read, joined by "->".
    void report();

private:
    QMutex mutex;
    QList<FramePool*> pools;
};
