#pragma once

#include "ClipSelector.h"
#include "FramePoolGL.h"
#include "IspWrapper.h"
#include "J2kTestCodestream.h"
#include "OpenCLContext.h"
#include "OpenClTestSupport.h"
#include "PreviewPipe.h"
#include "SdiTestFrame.h"
#include "TextureFrameDispatcher.h"

#include "BuiltInKernelSource.h"
#include "Context_OpenCl.h"
#include "Handle.h"
#include "ItemFactory_Default.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QWaitCondition>
#include <future>
#include <gtest/gtest.h>
#include <vector>

namespace PipeGraphTest {

// Receives the pipe's sets like the provider and gives their frames back at once.
class CollectingTarget : public TextureFrameDispatcherTicketSection::Target
{
public:
    void deliver(TextureFrameDispatcherTicketSection::FrameSet& set) override
    {
        QMutexLocker lock(&mutex);
        Arrival a;
        a.cameras = set.keys();
        for (const auto& frame : set) {
            a.frameNumber = frame->ticket().frameNumber;
            a.errors += frame->ticket().errorText.empty() ? 0 : 1;
            a.width = frame->width();
            frame->readDone();
        }
        arrivals.push_back(a);
        arrived.wakeAll();
    }
    bool waitFor(size_t count, int timeoutMs)
    {
        QMutexLocker lock(&mutex);
        QElapsedTimer timer;
        timer.start();
        while (arrivals.size() < count) {
            const qint64 left = timeoutMs - timer.elapsed();
            if (left <= 0 || !arrived.wait(&mutex, static_cast<unsigned long>(left))) {
                return arrivals.size() >= count;
            }
        }
        return true;
    }
    struct Arrival
    {
        QList<int> cameras;
        int frameNumber = -1;
        int errors = 0;
        int width = 0;
    };
    QMutex mutex;
    QWaitCondition arrived;
    std::vector<Arrival> arrivals;
};

class ErrorsAccepted : public Ticket::ErrorHandler
{
public:
    bool ticketFailed(Ticket&, int code, std::string message) override
    {
        QMutexLocker lock(&mutex);
        failures.push_back({code, message});
        return true;
    }
    QMutex mutex;
    std::vector<std::pair<int, std::string>> failures;
};

// A live frame of two (or more) cameras, each carrying four real code-streams of 32 x 32 samples
// (the half-size planes of a 64 x 64 picture) at the part locations the readers expect.
std::shared_ptr<SDITicketSection> liveFrame(int seed, int cameras = 2)
{
    static const SdiTestFrame::Location locations[4] = {SdiTestFrame::C, SdiTestFrame::D, SdiTestFrame::A,
                                                        SdiTestFrame::B};
    SdiTestFrame frame(2, 4711);
    for (int camera = 0; camera < cameras; ++camera) {
        frame.addCamera();
        for (int p = 0; p < 4; ++p) {
            frame.setPart(camera, locations[p], j2ktest::encode(j2ktest::testPlane(32, 32, seed + 4 * camera + p)), 8);
        }
    }
    return frame.open();
}

// One picture's tickets, one per camera, with the kinds given per camera.
std::vector<Ticket> batch(const std::vector<InputKind>& kinds, int frame, const QList<int>& cameras,
                          TextureFrameDispatcherTicketSection::Target* target, Ticket::ErrorHandler* handler,
                          const std::shared_ptr<SDITicketSection>& sdi = nullptr)
{
    auto section = std::make_shared<TextureFrameDispatcherTicketSection>(cameras, target);
    std::vector<Ticket> tickets;
    for (int i = 0; i < cameras.size(); ++i) {
        const int camera = cameras[i];
        Ticket t;
        t.inputKind = kinds[size_t(i)];
        if (sdi && t.inputKind != InputKind::SolidColor) {
            t.addSection(std::shared_ptr<TicketSectionBase>(sdi));
        }
        t.sourceId = camera;
        t.frameNumber = frame;
        t.pts = frame;
        t.duration = 1;
        t.timeScale = 30;
        t.ptsGeneration = 1;
        t.clipName = "solid";
        t.errorHandler = handler;
        t.addSection(std::shared_ptr<TicketSectionBase>(section));
        tickets.push_back(t);
    }
    return tickets;
}

// The image-processing wrapper of the tests, whose work on the device a test can hold back: every
// kernel queued while it is held waits, as on a device busy with other work, until it is let go.
// Hold and let go on the test's thread; the stages queue their kernels on theirs.
class HoldableWrapper : public IspWrapper
{
public:
    static std::shared_ptr<HoldableWrapper> create()
    {
        const IxaIsp::KernelSourceText builtIn = IxaIsp::builtInKernelSource();
        std::shared_ptr<HoldableWrapper> wrapper(
            new HoldableWrapper(IxaIsp::createDefaultFactory(), std::string(builtIn.text, builtIn.size - 1)));
        return wrapper->init() ? wrapper : nullptr;
    }
    ~HoldableWrapper() override { letGo(); }

    // A barrier on the library's kernel queue that waits for an event of the test's.
    bool hold()
    {
        cl_int status = CL_SUCCESS;
        held = clCreateUserEvent(OpenCLContext::instance()->context()->context, &status);
        if (status != CL_SUCCESS) {
            held = nullptr;
            return false;
        }
        cl_command_queue queue = libraryHandle()->getContext<IxaIsp::Context_OpenCl>()->getQueue(-1)();
        return clEnqueueBarrierWithWaitList(queue, 1, &held, nullptr) == CL_SUCCESS && clFlush(queue) == CL_SUCCESS;
    }
    void letGo()
    {
        if (held) {
            clSetUserEventStatus(held, CL_COMPLETE);
            clReleaseEvent(held);
            held = nullptr;
        }
    }

private:
    using IspWrapper::IspWrapper;
    cl_event held = nullptr;
};

class PreviewPipeGraph : public ::testing::Test
{
protected:
    void SetUp() override
    {
        surface.create();
        ASSERT_TRUE(context.create() && context.makeCurrent(&surface)) << "no OpenGL context on this display";
        if (!sharedRecord()) {
            GTEST_SKIP() << "no OpenCL device";
        }
    }
    void TearDown() override
    {
        if (QOpenGLContext::currentContext() == &context) {
            context.doneCurrent();
        }
    }
    std::unique_ptr<PreviewPipe> smallPipe(int flags, int size = 64, int frameCap = 4)
    {
        auto pipe = std::make_unique<PreviewPipe>();
        pipe->setPipeFlags(flags);
        pipe->setQualityLevel(1);
        pipe->setFullSize(size, size);
        pipe->setFrameCap(frameCap);
        pipe->setIspWrapper(sharedWrapper());
        return pipe;
    }
    // The pipe's pool of the name, or null.
    static std::shared_ptr<FramePool> poolNamed(const PreviewPipe& pipe, const std::string& name)
    {
        for (const auto& pool : pipe.pools()) {
            if (pool->name() == name) {
                return pool;
            }
        }
        return nullptr;
    }
    // The image-processing program is built once for the whole test process.
    static const std::shared_ptr<HoldableWrapper>& sharedWrapper()
    {
        static const std::shared_ptr<HoldableWrapper> wrapper = HoldableWrapper::create();
        return wrapper;
    }
    QOffscreenSurface surface;
    QOpenGLContext context;
};

} // namespace PipeGraphTest
