#include "FreedMemory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

FreedMemory::FreedMemory(QObject* parent)
    : QObject(parent)
{
}

void FreedMemory::returnAfterDestroyed(QObject* object)
{
    if (object == nullptr)
        return;
    // A window's scene graph goes with its render thread inside its destructor; the items it held
    // are deleted later in the same turn of the event loop, so the trim waits for the next one.
    connect(object, &QObject::destroyed, this,
            [this]() { QMetaObject::invokeMethod(this, &FreedMemory::returnNow, Qt::QueuedConnection); });
}

void FreedMemory::returnNow()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}
