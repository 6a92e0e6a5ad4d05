#pragma once

#include "ClContextRecord.h"
#include "ComputingDeviceInfo.h"

#include <CL/cl.h>
#include <QMutex>
#include <functional>
#include <memory>

class QOpenGLFunctions_2_1;

// The one OpenCL context of the live pipeline, on the display device, shared with the OpenGL
// context current on the creating thread when the device allows it. Any thread may call
// instance() and context(); create() is serialised by the object's mutex, which guards
// clContext and record.
class OpenCLContext
{
public:
    using DeviceSource = std::function<std::shared_ptr<ComputingDeviceInfo>()>;

    // The context is made on the device that displayDevice names (by default the process-wide
    // selection's display device) when create() runs.
    explicit OpenCLContext(DeviceSource displayDevice = {});
    virtual ~OpenCLContext();
    OpenCLContext(const OpenCLContext&) = delete;
    OpenCLContext& operator=(const OpenCLContext&) = delete;

    // The process-wide object, created with its context on the first call. Errors of the device
    // selection reach the caller, and the next call tries again.
    static OpenCLContext* instance();

    // The record, or null while no context could be made.
    ClContextRecord* context() const;

    // Makes the context when there is none: 0 on success or when it exists, else the status of
    // the failed OpenCL call. A failed attempt leaves nothing behind, so a later call retries.
    cl_int create();

    // The OpenGL 2.1 functions of the context current on the calling thread; throws
    // std::runtime_error when there is none.
    static QOpenGLFunctions_2_1* currentGlFunctions();

private:
    DeviceSource displayDevice;
    mutable QMutex mutex;
    cl_context clContext = nullptr;
    std::unique_ptr<ClContextRecord> record;
};
