#include "ClContextRecord.h"

#include "OpenCLException.h"

ClContextRecord::ClContextRecord(cl_context context, cl_device_id device)
    : device(device)
{
    checkOpenCLError(clRetainContext(context), "clRetainContext");
    this->context = context;
    for (cl_command_queue& queue : queues) {
        cl_int status = CL_SUCCESS;
        queue = clCreateCommandQueue(context, device, 0, &status);
        if (status != CL_SUCCESS) {
            queue = nullptr;
        }
    }
}

ClContextRecord::~ClContextRecord()
{
    for (cl_command_queue queue : queues) {
        if (queue) {
            clReleaseCommandQueue(queue);
        }
    }
    if (context) {
        clReleaseContext(context);
    }
}

std::pair<cl_context, cl_command_queue> ClContextRecord::lock()
{
    mutex.lock();
    return {context, queues[1]};
}

void ClContextRecord::unlock()
{
    mutex.unlock();
}
