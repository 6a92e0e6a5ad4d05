#pragma once

#include <QObject>

// Hands the pages glibc keeps free in its heaps back to the system once an object that took much
// memory for a while (a window shown now and then) is gone. glibc returns a heap's free pages only
// from its top, so what such an object freed stays resident, chopped up among the blocks still in
// use, until it is trimmed. GUI thread.
class FreedMemory : public QObject
{
    Q_OBJECT

public:
    explicit FreedMemory(QObject* parent = nullptr);

    // Once object has been destroyed, and what its destruction queued is done, trims the heaps.
    Q_INVOKABLE void returnAfterDestroyed(QObject* object);

    static void returnNow();
};
