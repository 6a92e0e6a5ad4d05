#pragma once

#include <CL/cl.h>
#include <QMutex>

class ClContextRecord;

// The pair of OpenCL events that orders every command on one frame, across queues and threads:
// each command waits for waitEvent, delivers its own event into newEvent, and swapEvents makes
// that the next command's wait. Any thread may call it (OpenCL callbacks included); the mutex
// guards both events.
class FrameEvents
{
public:
    explicit FrameEvents(ClContextRecord* handle);
    ~FrameEvents();
    FrameEvents(const FrameEvents&) = delete;
    FrameEvents& operator=(const FrameEvents&) = delete;

    cl_uint waitListSize();
    // Address of waitEvent, or null when nothing is pending.
    const cl_event* waitList();
    cl_event* newEventSlot();
    // Releases the old wait and makes the new event the wait; false when the release failed.
    bool swapEvents();
    // Waits for the pending command first; false and no change when the wait fails.
    bool waitAndSwap();
    // Releases and clears both; false when a release failed.
    bool releaseEvents();
    // Releases its own wait and takes over other's, leaving other's empty (other is not locked).
    bool adoptWaitEvent(FrameEvents& other);

    ClContextRecord* const handle;
    cl_event waitEvent = nullptr;
    cl_event newEvent = nullptr;

private:
    bool swapLocked();
    QMutex mutex;
};
