#pragma once

#include <QObject>
#include <functional>

// Hands the pages glibc keeps free in its heaps back to the system once something that took much
// memory for a while is gone (a window shown now and then, the frames and working images of a
// still). glibc returns a heap's free pages only from its top, so what such an object freed stays
// resident, chopped up among the blocks still in use, until the heaps are trimmed. A trim walks
// every heap and takes each one's lock while it does, so it runs on a worker thread of its own:
// never on the render thread or under a lock that frames pass through. The object lives on the GUI
// thread; returnSoon may be called from any thread.
class FreedMemory : public QObject
{
    Q_OBJECT

public:
    explicit FreedMemory(QObject* parent = nullptr);

    // Once object has been destroyed, and what its destruction queued is done, trims the heaps.
    Q_INVOKABLE void returnAfterDestroyed(QObject* object);

    // Trims the heaps on the worker without waiting for it. Requests made while a trim is waiting
    // to start share it; one made while a trim runs gets a trim of its own after it.
    static void returnSoon();
    // Trims the heaps on the calling thread, which waits as long as that takes.
    static void returnNow();

    // For tests: what a trim does in place of trimming the heaps; an empty function trims them.
    // Set while no trim is queued or running.
    static void setTrim(std::function<void()> trim);
};
