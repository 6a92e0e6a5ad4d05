/*
 * Keeps a two-slot chain of OpenCL events in which each slot owns one reference. A command is
 * enqueued with waitList and newEventSlot, then swapEvents moves its event into the wait slot for
 * the next command.
 */
#include "FrameEvents.h"

FrameEvents::FrameEvents(ClContextRecord* handle)
    : handle(handle)
{
}

FrameEvents::~FrameEvents()
{
    releaseEvents();
}

cl_uint FrameEvents::waitListSize()
{
    QMutexLocker lock(&mutex);
    return waitEvent ? 1 : 0;
}

const cl_event* FrameEvents::waitList()
{
    QMutexLocker lock(&mutex);
    return waitEvent ? &waitEvent : nullptr;
}

// The enqueue call stores its event through this address, so the swap must follow it.
cl_event* FrameEvents::newEventSlot()
{
    QMutexLocker lock(&mutex);
    return &newEvent;
}

// Expects the mutex to be held. Having no old wait counts as success.
bool FrameEvents::swapLocked()
{
    bool released = true;
    if (waitEvent) {
        released = clReleaseEvent(waitEvent) == CL_SUCCESS;
        waitEvent = nullptr;
    }
    waitEvent = newEvent;
    newEvent = nullptr;
    return released;
}

bool FrameEvents::swapEvents()
{
    QMutexLocker lock(&mutex);
    return swapLocked();
}

bool FrameEvents::waitAndSwap()
{
    QMutexLocker lock(&mutex);
    if (waitEvent && clWaitForEvents(1, &waitEvent) != CL_SUCCESS) {
        return false;
    }
    return swapLocked();
}

bool FrameEvents::releaseEvents()
{
    QMutexLocker lock(&mutex);
    bool released = true;
    for (cl_event* event : {&waitEvent, &newEvent}) {
        if (*event) {
            // The release stands left of &&, so an earlier failure cannot skip it.
            released = clReleaseEvent(*event) == CL_SUCCESS && released;
            *event = nullptr;
        }
    }
    return released;
}

bool FrameEvents::adoptWaitEvent(FrameEvents& other)
{
    QMutexLocker lock(&mutex);
    bool released = true;
    if (waitEvent) {
        released = clReleaseEvent(waitEvent) == CL_SUCCESS;
    }
    // The reference moves without a retain, so other must give it up.
    waitEvent = other.waitEvent;
    other.waitEvent = nullptr;
    return released;
}
