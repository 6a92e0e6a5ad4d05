#include "OpenCLContext.h"
#include "ComputingDeviceInfo.h"
#include "ComputingDeviceSelection.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions_2_1>
#include <cstdlib>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

struct CapturedDebug
{
    static inline QStringList lines;
    static void handler(QtMsgType type, const QMessageLogContext&, const QString& message)
    {
        if (type == QtDebugMsg) {
            lines << message;
        }
    }
    CapturedDebug()
    {
        lines.clear();
        previous = qInstallMessageHandler(&CapturedDebug::handler);
    }
    ~CapturedDebug() { qInstallMessageHandler(previous); }
    QtMessageHandler previous = nullptr;
};

std::shared_ptr<ComputingDeviceInfo> firstDevice()
{
    try {
        const ComputingDeviceList devices = ComputingDeviceInfo::allDevices();
        return devices.empty() ? nullptr : devices[0];
    } catch (const std::exception&) {
        return nullptr;
    }
}

cl_uint referenceCount(cl_context context)
{
    cl_uint count = 0;
    clGetContextInfo(context, CL_CONTEXT_REFERENCE_COUNT, sizeof(count), &count, nullptr);
    return count;
}

// The shared context with one reference of the test's own, for looking at it after exit.
cl_context observedContext = nullptr;

// Runs after every static destructor of objects made after it was registered.
void reportWhetherTheContextSurvivedExit()
{
    // The test's own reference, the record's and the context object's: the object is still there.
    _exit(referenceCount(observedContext) >= 3 ? 0 : 1);
}

} // namespace

TEST(OpenCLContext, TheProcessWideContextOutlivesTheStaticDestructors)
{
    if (!firstDevice()) {
        GTEST_SKIP() << "no OpenCL device on this machine";
    }
    // A fresh process, so that the context is made after the handler below is registered, like
    // the record of a singleton's pool that is made before the first frame.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::atexit(&reportWhetherTheContextSurvivedExit);
            ClContextRecord* record = OpenCLContext::instance()->context();
            if (!record) {
                _exit(2);
            }
            observedContext = record->context;
            clRetainContext(observedContext);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(OpenCLContext, TheProcessWideContextLivesOnTheDisplayDeviceWithThreeQueues)
{
    if (!firstDevice()) {
        GTEST_SKIP() << "no OpenCL device on this machine";
    }
    OpenCLContext* shared = OpenCLContext::instance();
    ASSERT_EQ(shared, OpenCLContext::instance());
    ClContextRecord* record = shared->context();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->device, ComputingDeviceSelection::instance()->displayDevice()->deviceId);
    for (cl_command_queue queue : record->queues) {
        EXPECT_NE(queue, nullptr);
    }
    // The record holds its own reference besides the context object's.
    EXPECT_GE(referenceCount(record->context), 2u);
    EXPECT_EQ(shared->create(), CL_SUCCESS);
    EXPECT_EQ(shared->context(), record);

    const auto [context, queue] = record->lock();
    EXPECT_EQ(context, record->context);
    EXPECT_EQ(queue, record->queues[1]);
    record->unlock();
}

TEST(OpenCLContext, DeviceWithoutGlSharingGetsAPlainContextSilently)
{
    const auto device = firstDevice();
    if (!device) {
        GTEST_SKIP() << "no OpenCL device on this machine";
    }
    if (device->supportsGLSharing()) {
        GTEST_SKIP() << "the device shares with OpenGL";
    }
    CapturedDebug debug;
    OpenCLContext context([&] { return device; });
    ASSERT_EQ(context.create(), CL_SUCCESS);
    ASSERT_NE(context.context(), nullptr);
    EXPECT_TRUE(debug.lines.contains(QStringLiteral("Creating custom opencl context...")));
    EXPECT_TRUE(debug.lines.contains(QStringLiteral("Display device:")));
    // "  -", the device's OpenCL id and its name.
    const QString id = QString::asprintf("%p", static_cast<void*>(device->deviceId));
    EXPECT_TRUE(debug.lines.contains(QStringLiteral("  - ") + id + QStringLiteral(" ") +
                                     QString::fromStdString(device->deviceName)))
        << debug.lines.join(QStringLiteral("\n")).toStdString();
    EXPECT_FALSE(debug.lines.contains(QStringLiteral("Display device supports OpenCL->OpenGL interop")));
    EXPECT_FALSE(debug.lines.contains(QStringLiteral("OpenGL context is not available, interop won't be used")));
}

TEST(OpenCLContext, SharingDeviceWithoutCurrentGlContextGetsAPlainContext)
{
    const auto real = firstDevice();
    if (!real) {
        GTEST_SKIP() << "no OpenCL device on this machine";
    }
    ASSERT_EQ(QOpenGLContext::currentContext(), nullptr);
    // The same device, described as able to share.
    auto sharing = std::make_shared<ComputingDeviceInfo>(*real);
    sharing->extensions += " cl_khr_gl_sharing";
    CapturedDebug debug;
    OpenCLContext context([&] { return sharing; });
    ASSERT_EQ(context.create(), CL_SUCCESS);
    ASSERT_NE(context.context(), nullptr);
    EXPECT_TRUE(debug.lines.contains(QStringLiteral("Display device supports OpenCL->OpenGL interop")));
    EXPECT_TRUE(debug.lines.contains(QStringLiteral("OpenGL context is not available, interop won't be used")));
}

TEST(OpenCLContext, AFailedCreateReportsItsStatusAndIsRetried)
{
    const auto real = firstDevice();
    if (!real) {
        GTEST_SKIP() << "no OpenCL device on this machine";
    }
    auto missing = std::make_shared<ComputingDeviceInfo>(*real);
    missing->deviceId = nullptr;
    int calls = 0;
    OpenCLContext context([&] { return ++calls == 1 ? missing : real; });
    EXPECT_EQ(context.create(), CL_INVALID_DEVICE);
    EXPECT_EQ(context.context(), nullptr);
    // Nothing of the failed attempt is mistaken for success.
    ASSERT_EQ(context.create(), CL_SUCCESS);
    ASSERT_NE(context.context(), nullptr);
    EXPECT_EQ(context.context()->device, real->deviceId);
    EXPECT_EQ(calls, 2);
}

TEST(OpenCLContext, CurrentGlFunctionsNeedACurrentContext)
{
    EXPECT_THROW(OpenCLContext::currentGlFunctions(), std::runtime_error);

    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext gl;
    ASSERT_TRUE(gl.create() && gl.makeCurrent(&surface)) << "no OpenGL context on this display";
    QOpenGLFunctions_2_1* functions = OpenCLContext::currentGlFunctions();
    ASSERT_NE(functions, nullptr);
    EXPECT_NE(functions->glGetString(GL_VERSION), nullptr);

    // A sharing device with a current GL context asks for the GLX properties; a device that
    // cannot honour them must fail cleanly, never leave a context without its record.
    if (const auto real = firstDevice(); real && !real->supportsGLSharing()) {
        auto sharing = std::make_shared<ComputingDeviceInfo>(*real);
        sharing->extensions += " cl_khr_gl_sharing";
        CapturedDebug debug;
        OpenCLContext context([&] { return sharing; });
        const cl_int status = context.create();
        EXPECT_FALSE(debug.lines.contains(QStringLiteral("OpenGL context is not available, interop won't be used")));
        EXPECT_EQ(status == CL_SUCCESS, context.context() != nullptr);
    }
    gl.doneCurrent();
}
