/*
 * Drives the headset device, its shared state and single back ends against a fake runtime, from
 * discovery through initialisation, tracking and submission to unplugging or detachment. Polling
 * finds or drops a headset but leaves initialising to makeReady, which the tests call in place of
 * a frame. The fake is therefore set up before the device is made, a poll is waited for, and
 * makeReady comes after that. Two tests do without the device and take a RiftHmd from init to
 * submitFrame themselves.
 */
#include "FakeHmd.h"
#include "OculusHMD.h"
#include "OpenVRHmd.h"
#include "RiftHmd.h"
#include "RiftRenderTarget.h"
#include "ViewsGlTestSupport.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QSignalSpy>
#include <cmath>
#include <memory>
#include <thread>

using namespace ViewsTest;

namespace {

// A fake headset and a current GL context on the test thread, which stands in for the render thread.
class HeadsetDevice : public ::testing::Test
{
protected:
    // The fake is created but not installed here, because each test first picks its plug, tracking
    // and failure settings and the runtime shape.
    void SetUp() override
    {
        surface.create();
        ASSERT_TRUE(context.create() && context.makeCurrent(&surface)) << "no OpenGL context on this display";
        fake = FakeHmd::create();
        fake->setEyeSize(QSize(16, 16));
    }
    void TearDown() override
    {
        // The device goes first, while the fake runtime is still installed and the GL context
        // still current, because destroying it shuts an open session down.
        device.reset();
        FakeHmd::uninstall();
        context.doneCurrent();
    }

    void makeDevice()
    {
        device = std::make_unique<OculusHMD>();
        // At 10 ms a poll, the fixed waits of 40 to 60 ms in the tests span several polls, so a
        // state that has not changed by then was really looked at again.
        device->setPollInterval(10);
    }

    QOffscreenSurface surface;
    QOpenGLContext context;
    std::shared_ptr<FakeHmd> fake;
    std::unique_ptr<OculusHMD> device;
};

TEST_F(HeadsetDevice, WithoutARuntimeThereAreNoCandidatesNoPollingAndNoDevice)
{
    FakeHmd::uninstall();
    makeDevice();
    EXPECT_TRUE(device->candidateBackEnds().isEmpty());
    EXPECT_FALSE(device->isPolling());
    QTest::qWait(50);
    EXPECT_FALSE(device->deviceFound());
    // A frame without any back end must pass quietly; the projection then falls back to the
    // identity matrix.
    device->makeReady();
    EXPECT_FALSE(device->deviceFound());
    EXPECT_TRUE(device->eyeProjection(0).isIdentity());
}

TEST_F(HeadsetDevice, AnUnpluggedHeadsetIsShutDownWithinAPollAndAReplugIsInitialisedByTheNextFrame)
{
    fake->install(FakeHmd::Shape::Oculus);
    makeDevice();
    ASSERT_EQ(device->candidateBackEnds().size(), 1);
    ASSERT_TRUE(waitFor([&] { return device->deviceFound(); }));
    // The poll has only found the headset; the session opens here, which is why the init count is
    // checked after this call and not before.
    device->makeReady();
    EXPECT_EQ(fake->initCount(), 1);
    EXPECT_TRUE(fake->isOpen());

    fake->setPlugged(false);
    ASSERT_TRUE(waitFor([&] { return !device->deviceFound(); }, 1000)) << "the unplug was not noticed";
    EXPECT_FALSE(fake->isOpen());
    EXPECT_EQ(fake->shutdownCount(), 1);
    // The poll itself closed the session, with no frame in between, so the replug below has to
    // start from an uninitialised back end.
    EXPECT_FALSE(device->isInitialised());

    fake->setPlugged(true);
    ASSERT_TRUE(waitFor([&] { return device->deviceFound(); }, 1000));
    device->makeReady();
    EXPECT_EQ(fake->initCount(), 2) << "initialised again by the next frame";
    EXPECT_TRUE(device->isInitialised());
}

TEST_F(HeadsetDevice, AReleasedSessionLeavesTheHeadsetFoundAndTheNextFrameInitialisesItAgain)
{
    fake->install(FakeHmd::Shape::Oculus);
    makeDevice();
    ASSERT_TRUE(waitFor([&] { return device->deviceFound(); }));
    device->makeReady();
    ASSERT_TRUE(device->isInitialised());
    // The spy starts after the first discovery, so that a count of zero covers just the release
    // and the initialisation that follows.
    QSignalSpy foundChanges(device.get(), &OculusHMD::deviceFoundChanged);

    // The view moves to another window: its session ends there, the headset stays plugged in.
    device->releaseDevice();
    EXPECT_FALSE(fake->isOpen());
    EXPECT_FALSE(device->isInitialised());
    device->makeReady();
    EXPECT_TRUE(device->deviceFound());
    EXPECT_TRUE(device->isInitialised());
    EXPECT_EQ(fake->initCount(), 2) << "initialised again by the new window's first frame";
    EXPECT_EQ(foundChanges.count(), 0) << "the headset was reported gone";
}

TEST_F(HeadsetDevice, ARiftServiceWithoutHeadsetIsNeverInitialised)
{
    fake->setPlugged(false);
    fake->install(FakeHmd::Shape::Oculus);
    makeDevice();
    ASSERT_EQ(device->candidateBackEnds().size(), 1);
    // An installed runtime is enough to become a candidate, but only a present headset makes the
    // device found, and makeReady must not open a session without one.
    EXPECT_TRUE(device->candidateBackEnds().first()->isRuntimeInstalled());
    EXPECT_FALSE(device->candidateBackEnds().first()->isHmdPresent());
    QTest::qWait(60);
    device->makeReady();
    EXPECT_FALSE(device->deviceFound());
    EXPECT_EQ(fake->initCount(), 0);
}

TEST_F(HeadsetDevice, OpenVRFailingInitBacksOffForTenSecondsThenIsTriedAgain)
{
    fake->setFailingInit(true);
    fake->install(FakeHmd::Shape::OpenVR);
    makeDevice();
    ASSERT_EQ(device->candidateBackEnds().size(), 1);
    auto openvr = std::dynamic_pointer_cast<OpenVRHmd>(device->candidateBackEnds().first());
    ASSERT_TRUE(openvr);
    // A clock moved by hand, in milliseconds. The failure falls at 1000, so 10999 is still inside
    // the ten seconds and 11000 is the first moment the headset counts as present again.
    qint64 now = 1000;
    openvr->setClock([&now] { return now; });
    ASSERT_TRUE(waitFor([&] { return device->deviceFound(); })) << "present until a failure";
    // The failed init makes the back end report its headset absent at once, while the device keeps
    // its own found flag until the next poll.
    device->makeReady();
    EXPECT_FALSE(openvr->isInitialised());
    EXPECT_FALSE(openvr->isHmdPresent());
    ASSERT_TRUE(waitFor([&] { return !device->deviceFound(); }, 1000)) << "the next poll drops it";
    now += 9999;
    QTest::qWait(40);
    EXPECT_FALSE(device->deviceFound()) << "still backing off";
    now += 1;
    ASSERT_TRUE(waitFor([&] { return device->deviceFound(); }, 1000)) << "tried again after 10 s";
    // Init is made to work only after the headset was found again, which shows that the return
    // depends on the elapsed time and not on a successful attempt.
    fake->setFailingInit(false);
    device->makeReady();
    EXPECT_TRUE(openvr->isInitialised());
    EXPECT_EQ(openvr->headsetIndex(), 2);
    EXPECT_FALSE(device->eyeProjection(0).isIdentity());
}

TEST_F(HeadsetDevice, ARiftSubmissionBeforeTheFirstTrackedPoseDoesNothing)
{
    fake->setTracked(false);
    fake->install(FakeHmd::Shape::Oculus);
    RiftHmd rift;
    rift.init();
    ASSERT_EQ(rift.state(), 1);
    // Without a tracked pose the state stays at 1, so the submission is dropped and the frame
    // index does not move. The first submission after a pose therefore still carries index 0 and
    // raises the counter to 1.
    rift.updateTracking();
    rift.submitFrame();
    EXPECT_TRUE(fake->submissions().isEmpty());
    EXPECT_EQ(rift.frameIndex(), 0);
    fake->setTracked(true);
    fake->setOrientation(QQuaternion::fromAxisAndAngle(0, 1, 0, 30));
    rift.updateTracking();
    EXPECT_EQ(rift.state(), 2);
    rift.submitFrame();
    ASSERT_EQ(fake->submissions().size(), 1);
    EXPECT_EQ(fake->submissions().first().frameIndex, 0);
    EXPECT_EQ(rift.frameIndex(), 1);
    QMatrix4x4 expected;
    // The head matrix turns the world against the head, so a head turned by 30 degrees gives the
    // inverse rotation; for a unit quaternion that is its conjugate.
    expected.rotate(QQuaternion::fromAxisAndAngle(0, 1, 0, 30).conjugated());
    EXPECT_TRUE(qFuzzyCompare(rift.headOrientation(), expected));
}

TEST_F(HeadsetDevice, ASixBufferChainGetsSixFramebuffersAndBindsItsFirstFromCreation)
{
    fake->setSwapChainLength(6);
    fake->install(FakeHmd::Shape::Oculus);
    RiftHmd rift;
    rift.init();
    const RiftRenderTarget* left = rift.eyeTarget(0);
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(left->chainLength(), 6);
    EXPECT_EQ(left->framebufferCount(), 6);
    EXPECT_NE(left->currentFramebuffer(), 0u) << "never the window's framebuffer";
    rift.updateTracking();
    QOpenGLFunctions* gl = context.functions();
    // Collects the framebuffer bound in each of the six frames. Six different names at the end
    // mean that each submission moved on by one buffer and none was reused early.
    QSet<GLuint> used;
    for (int frame = 0; frame < 6; ++frame) {
        rift.bindEyeTarget(0);
        GLint bound = 0;
        gl->glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
        EXPECT_EQ(GLuint(bound), left->currentFramebuffer());
        used.insert(GLuint(bound));
        // A colour per frame, read back from what the runtime was handed.
        gl->glClearColor(frame / 10.0f, 0.5f, 0, 1);
        gl->glClear(GL_COLOR_BUFFER_BIT);
        rift.submitFrame();
        const QImage submitted = fake->submissions().last().left;
        ASSERT_FALSE(submitted.isNull());
        // Half of full green is 127.5 of 255, so the tolerance of 2 takes either way of rounding.
        EXPECT_NEAR(qGreen(submitted.pixel(8, 8)), 128, 2);
    }
    EXPECT_EQ(used.size(), 6) << "every buffer of the chain was drawn into";
}

TEST_F(HeadsetDevice, RenderThreadPoseChangesReachTheDeviceOnItsThreadAndADetachedStateDoesNothing)
{
    fake->install(FakeHmd::Shape::Oculus);
    fake->setOrientation(QQuaternion::fromAxisAndAngle(0, 1, 0, 30));
    makeDevice();
    ASSERT_TRUE(waitFor([&] { return device->deviceFound(); }));
    device->makeReady();
    const std::shared_ptr<HeadsetState> state = device->headsetState();

    QSignalSpy yawSpy(device.get(), &OculusHMD::yawChanged);
    QSignalSpy matrixSpy(device.get(), &OculusHMD::orientationMatrixChanged);
    QThread* signalledOn = nullptr;
    QObject::connect(device.get(), &OculusHMD::yawChanged, device.get(),
                     [&] { signalledOn = QThread::currentThread(); });
    std::thread renderThread([&] { state->announce(state->updateTracking()); });
    // The test thread handles no events up to the join, so a queued change is still pending at the
    // next check and arrives only while the spy waits.
    renderThread.join();
    EXPECT_EQ(yawSpy.count(), 0) << "queued onto the device's thread, not emitted on the render thread";
    ASSERT_TRUE(yawSpy.wait(1000));
    EXPECT_EQ(signalledOn, QThread::currentThread());
    EXPECT_EQ(matrixSpy.count(), 1);
    // Only the size of the angle is compared, so the test does not fix the sign convention of yaw.
    EXPECT_NEAR(std::fabs(device->yaw()), 30, 0.5);

    // The device goes while a view node still holds the state.
    const int shutdowns = fake->shutdownCount();
    const int inits = fake->initCount();
    // The shared pointer keeps the state alive past its device. Destroying the device must still
    // detach the state and close the session, which adds exactly one shutdown.
    device.reset();
    EXPECT_FALSE(state->isAttached());
    EXPECT_EQ(fake->shutdownCount(), shutdowns + 1);
    EXPECT_FALSE(fake->isOpen());
    EXPECT_EQ(state->pollCandidates(), HeadsetState::NoChange) << "a detached state takes no back end again";
    EXPECT_EQ(state->activeBackEnd(), nullptr);
    state->makeReady();
    state->announce(state->updateTracking());
    // Flags passed in by hand ask for signals although no device is left to emit them, a path that
    // the empty result of a detached updateTracking might not reach.
    state->announce(HeadsetState::PoseChanged | HeadsetState::FoundChanged);
    state->bindEyeTarget(0);
    state->submitFrame();
    EXPECT_TRUE(state->eyeProjection(0).isIdentity());
    EXPECT_EQ(fake->initCount(), inits);
    EXPECT_TRUE(fake->submissions().isEmpty());
}

} // namespace
