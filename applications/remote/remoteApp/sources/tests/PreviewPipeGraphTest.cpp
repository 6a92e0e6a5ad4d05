#include "ClipSelector.h"
#include "FramePoolGL.h"
#include "IspWrapper.h"
#include "J2kTestCodestream.h"
#include "OpenClTestSupport.h"
#include "PreviewPipe.h"
#include "SdiTestFrame.h"
#include "TextureFrameDispatcher.h"

#include <QElapsedTimer>
#include <QMutex>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QWaitCondition>
#include <future>
#include <gtest/gtest.h>
#include <vector>

namespace {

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

// A live frame of two cameras, each carrying four real code-streams of 32 x 32 samples (the
// half-size planes of a 64 x 64 picture) at the part locations the readers expect.
std::shared_ptr<SDITicketSection> liveFrame(int seed)
{
    static const SdiTestFrame::Location locations[4] = {SdiTestFrame::C, SdiTestFrame::D, SdiTestFrame::A,
                                                        SdiTestFrame::B};
    SdiTestFrame frame(2, 4711);
    for (int camera = 0; camera < 2; ++camera) {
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

class PreviewPipeGraph : public ::testing::Test
{
protected:
    void SetUp() override
    {
        surface.create();
        if (!context.create() || !context.makeCurrent(&surface)) {
            GTEST_SKIP() << "no OpenGL context on this display";
        }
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
    std::unique_ptr<PreviewPipe> smallPipe(int flags)
    {
        auto pipe = std::make_unique<PreviewPipe>();
        pipe->setPipeFlags(flags);
        pipe->setQualityLevel(1);
        pipe->setFullSize(64, 64);
        pipe->setFrameCap(4);
        // The image-processing program is built once for the whole test process.
        static const std::shared_ptr<IspWrapper> wrapper = IspWrapper::create();
        pipe->setIspWrapper(wrapper);
        return pipe;
    }
    QOffscreenSurface surface;
    QOpenGLContext context;
};

} // namespace

TEST_F(PreviewPipeGraph, SolidColourTicketsReachTheTargetAsWholeSetsInOrder)
{
    auto pipe = smallPipe(0);
    ASSERT_TRUE(pipe->init(-1));
    ASSERT_EQ(pipe->outputPools().size(), 2);
    EXPECT_EQ(pipe->clipSelector()->queueLimit(), 24);
    CollectingTarget target;
    ErrorsAccepted errors;
    for (int frame = 0; frame < 6; ++frame) {
        pipe->pushTickets(batch({InputKind::SolidColor, InputKind::SolidColor, InputKind::SolidColor}, frame, {0, 1, 2},
                                &target, &errors),
                          2, false);
    }
    EXPECT_TRUE(target.waitFor(6, 240000)) << target.arrivals.size() << " sets arrived";
    EXPECT_TRUE(errors.failures.empty());
    for (size_t i = 0; i < target.arrivals.size(); ++i) {
        EXPECT_EQ(target.arrivals[i].frameNumber, int(i));
        EXPECT_EQ(target.arrivals[i].cameras, (QList<int>{0, 1, 2}));
        EXPECT_EQ(target.arrivals[i].errors, 0);
    }
    auto destroyed = std::async(std::launch::async, [&] { pipe.reset(); });
    EXPECT_EQ(destroyed.wait_for(std::chrono::seconds(30)), std::future_status::ready);
}

TEST_F(PreviewPipeGraph, LiveCameraFramesOfEveryBranchArriveAsWholeSetsInSequenceOrder)
{
    auto pipe = smallPipe(PreviewPipe::FullResolutionClips);
    ASSERT_TRUE(pipe->init(5));
    EXPECT_EQ(pipe->clipSelector()->queueLimit(), 5);
    ASSERT_EQ(pipe->outputPools().size(), 3);
    CollectingTarget target;
    ErrorsAccepted errors;
    const std::vector<std::vector<InputKind>> kinds = {
        {InputKind::MovPreview, InputKind::MovPreview},
        {InputKind::MovQuarterPreview, InputKind::SolidColor},
        {InputKind::Mov, InputKind::Mov},
    };
    constexpr int Pictures = 9;
    for (int frame = 0; frame < Pictures; ++frame) {
        auto sdi = liveFrame(frame);
        ASSERT_NE(sdi, nullptr);
        pipe->pushTickets(batch(kinds[size_t(frame % 3)], frame, {0, 1}, &target, &errors, sdi), 2, false);
    }
    // Generous: with a cold kernel cache the device compiles each branch's programs first.
    EXPECT_TRUE(target.waitFor(Pictures, 240000)) << target.arrivals.size() << " sets arrived";
    {
        QMutexLocker lock(&errors.mutex);
        for (const auto& f : errors.failures) {
            ADD_FAILURE() << "ticket failed: " << f.first << " " << f.second;
        }
    }
    ASSERT_EQ(target.arrivals.size(), size_t(Pictures));
    for (int i = 0; i < Pictures; ++i) {
        EXPECT_EQ(target.arrivals[size_t(i)].frameNumber, i) << "the sorter keeps the order across outputs";
        EXPECT_EQ(target.arrivals[size_t(i)].cameras, (QList<int>{0, 1}));
        EXPECT_EQ(target.arrivals[size_t(i)].errors, 0) << i;
    }
    // Medium preview at half size, low preview at half size at quality 1, full resolution at full.
    EXPECT_EQ(target.arrivals[0].width, 32);
    EXPECT_EQ(target.arrivals[1].width, 32);
    EXPECT_EQ(target.arrivals[2].width, 64);
}

TEST_F(PreviewPipeGraph, DestructionEndsWhileStagesAreBlockedOnFullPools)
{
    auto pipe = smallPipe(0);
    ASSERT_TRUE(pipe->init(-3));
    EXPECT_EQ(pipe->clipSelector()->queueLimit(), -1) << "below -1 the head has no limit";
    // A target that never gives frames back: the output pools run dry and every stage blocks.
    class Hoarder : public TextureFrameDispatcherTicketSection::Target
    {
    public:
        void deliver(TextureFrameDispatcherTicketSection::FrameSet& set) override
        {
            QMutexLocker lock(&mutex);
            kept.push_back(set);
            arrived.wakeAll();
        }
        QMutex mutex;
        QWaitCondition arrived;
        std::vector<TextureFrameDispatcherTicketSection::FrameSet> kept;
    } hoarder;
    ErrorsAccepted errors;
    for (int frame = 0; frame < 20; ++frame) {
        pipe->pushTickets(batch({InputKind::SolidColor}, frame, {0}, &hoarder, &errors), 2, false);
    }
    {
        QMutexLocker lock(&hoarder.mutex);
        while (hoarder.kept.size() < 4) {
            ASSERT_TRUE(hoarder.arrived.wait(&hoarder.mutex, 60000)) << "the capped pool's frames arrive";
        }
    }
    auto destroyed = std::async(std::launch::async, [&] { pipe.reset(); });
    EXPECT_EQ(destroyed.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    for (auto& set : hoarder.kept) {
        for (auto& frame : set) {
            frame->readDone();
        }
    }
}
