#pragma once

#include <CL/cl.h>
#include <QMutex>
#include <array>
#include <utility>

// The application's shared OpenCL context with its display device and three in-order command
// queues; every frame's events point to it. The queues are used from many threads at once
// (OpenCL queues are thread-safe); the mutex is taken only through lock().
class ClContextRecord
{
public:
    // Retains context once more (an OpenCLException when that fails) and creates the queues;
    // a queue that cannot be created stays null.
    ClContextRecord(cl_context context, cl_device_id device);
    ~ClContextRecord();
    ClContextRecord(const ClContextRecord&) = delete;
    ClContextRecord& operator=(const ClContextRecord&) = delete;

    // The first queue carries every frame transfer.
    cl_command_queue transferQueue() const { return queues[0]; }

    // Takes the mutex and hands out the context and the second queue.
    std::pair<cl_context, cl_command_queue> lock();
    void unlock();

    cl_context context = nullptr;
    cl_device_id device = nullptr;
    std::array<cl_command_queue, 3> queues{};

private:
    QMutex mutex;
};
