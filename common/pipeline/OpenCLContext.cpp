#include "OpenCLContext.h"

#include "ComputingDeviceSelection.h"
#include "GlxCurrentContext.h"
#include "OpenCLException.h"
#include "PipelineLogging.h"

#include <CL/cl_gl.h>
#include <QDebug>
#include <QOpenGLContext>
#include <QOpenGLFunctions_2_1>
#include <new>
#include <stdexcept>
#include <vector>

namespace {

std::shared_ptr<ComputingDeviceInfo> selectedDisplayDevice()
{
    return ComputingDeviceSelection::instance()->displayDevice();
}

// Sharing properties for the GLX context current on this thread, or none when there is none.
std::vector<cl_context_properties> glSharingProperties(const ComputingDeviceInfo& device)
{
    const GlxCurrentContext glx = GlxCurrentContext::current();
    if (!glx.context || !glx.display) {
        qCDebug(lcPipeline) << "OpenGL context is not available, interop won't be used";
        return {};
    }
    return {CL_GL_CONTEXT_KHR,
            reinterpret_cast<cl_context_properties>(glx.context),
            CL_GLX_DISPLAY_KHR,
            reinterpret_cast<cl_context_properties>(glx.display),
            CL_CONTEXT_PLATFORM,
            reinterpret_cast<cl_context_properties>(device.platformId),
            0};
}

} // namespace

OpenCLContext::OpenCLContext(DeviceSource displayDevice)
    : displayDevice(displayDevice ? std::move(displayDevice) : DeviceSource(&selectedDisplayDevice))
{
}

OpenCLContext::~OpenCLContext()
{
    record.reset();
    if (clContext) {
        clReleaseContext(clContext);
    }
}

OpenCLContext* OpenCLContext::instance()
{
    // Never destroyed: frames of objects that outlive the static destructors (pools of
    // process-wide singletons made before this one) still reach the record while they go.
    // A throwing initialiser leaves the static uninitialised, so the next call tries again.
    struct Created : OpenCLContext
    {
        Created() { create(); }
    };
    alignas(Created) static unsigned char storage[sizeof(Created)];
    static Created* const context = new (storage) Created;
    return context;
}

ClContextRecord* OpenCLContext::context() const
{
    QMutexLocker lock(&mutex);
    return record.get();
}

cl_int OpenCLContext::create()
{
    QMutexLocker lock(&mutex);
    if (record) {
        return CL_SUCCESS;
    }
    qCDebug(lcPipeline) << "Creating custom opencl context...";
    const std::shared_ptr<ComputingDeviceInfo> device = displayDevice();
    qCDebug(lcPipeline) << "Display device:";
    qCDebug(lcPipeline).noquote() << "  -" << static_cast<void*>(device->deviceId)
                                  << QString::fromStdString(device->deviceName);

    std::vector<cl_context_properties> properties;
    if (device->supportsGLSharing()) {
        qCDebug(lcPipeline) << "Display device supports OpenCL->OpenGL interop";
        properties = glSharingProperties(*device);
    }

    cl_context made = nullptr;
    try {
        cl_int status = CL_SUCCESS;
        made = clCreateContext(properties.empty() ? nullptr : properties.data(), 1, &device->deviceId, nullptr, nullptr,
                               &status);
        checkOpenCLError(status, "clCreateContext");
        auto newRecord = std::make_unique<ClContextRecord>(made, device->deviceId);
        record = std::move(newRecord);
        clContext = made;
        return CL_SUCCESS;
    } catch (const OpenCLException& e) {
        // Nothing half-made survives: a later create starts again instead of reporting success
        // without a record.
        if (made) {
            clReleaseContext(made);
        }
        return e.errorCode();
    }
}

QOpenGLFunctions_2_1* OpenCLContext::currentGlFunctions()
{
    QOpenGLContext* current = QOpenGLContext::currentContext();
    QOpenGLFunctions_2_1* functions = current ? current->versionFunctions<QOpenGLFunctions_2_1>() : nullptr;
    if (!functions) {
        throw std::runtime_error("OpenGL 2.1 functions not available");
    }
    return functions;
}
