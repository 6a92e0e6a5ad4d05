#include "SorvantaView.h"
#include "CapturedLog.h"
#include "FakeHmd.h"
#include "OculusHMD.h"
#include "SorvantaViewNode.h"
#include "StereoRigPictures.h"
#include "StereoViewCapture.h"
#include "ViewsGlTestSupport.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickView>
#include <QSemaphore>
#include <memory>

using namespace ViewsTest;

namespace {

constexpr int Cameras = RigCameras;

// Holds the render thread inside one frame, once armed, until the test lets it go on.
struct FrameGate
{
    std::atomic<bool> armed{false};
    QSemaphore entered;
    QSemaphore released;

    // Render thread. Bounded, so that a failing test cannot leave the render thread stuck.
    void pass()
    {
        if (armed.exchange(false)) {
            entered.release();
            released.tryAcquire(1, 10000);
        }
    }
};

// The pattern provider with every published camera active, as a live provider reports them.
class RigProvider : public PatternProvider
{
public:
    FrameGate gate;

    bool prepareFrame() override
    {
        gate.pass();
        PatternProvider::prepareFrame();
        // Plain textures without mipmaps, as the live providers make theirs.
        QOpenGLFunctions* gl = QOpenGLContext::currentContext()->functions();
        for (const SourceTexture& t : textures()) {
            gl->glBindTexture(GL_TEXTURE_2D, t.texture);
            gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        }
        gl->glBindTexture(GL_TEXTURE_2D, 0);
        const QList<quint8> ids = cameraGeometry().keys();
        setActiveSources(QSet<quint8>(ids.begin(), ids.end()));
        return false;
    }
};

// Eight equisolid cameras around the horizon, 45 degrees apart, each a picture of its own colour.
QMap<quint8, PatternProvider::Source> eightCameraRig()
{
    QMap<quint8, PatternProvider::Source> rig;
    for (int k = 0; k < Cameras; ++k) {
        PatternProvider::Source s;
        s.planes = {fisheyeWithMarker(k, 32)};
        s.geometry.sourceId = quint8(k);
        s.geometry.lensModel = 1;
        s.geometry.yaw = float(k * 45);
        s.geometry.imageWidth = s.geometry.imageHeight = 32;
        s.geometry.cx = s.geometry.cy = 16;
        s.geometry.rectWidth = s.geometry.rectHeight = 1;
        rig[quint8(k)] = s;
    }
    return rig;
}

class SorvantaViewTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        provider.gate.armed = false;
        provider.gate.released.release();
        window.reset();
        FakeHmd::uninstall();
    }

    // A view over the provider, with or without a headset device, in preview or on the headset.
    bool show(bool withDevice, bool preview, int size = 96)
    {
        window = std::make_unique<QQuickView>();
        window->setColor(Qt::black);
        window->setResizeMode(QQuickView::SizeRootObjectToView);
        window->rootContext()->setContextProperty("rigProvider", &provider);
        const QString device = withDevice ? "OVRDevice { id: device; objectName: \"device\" }" : "Item { id: device }";
        const QString ovr = withDevice ? "ovr: device" : "";
        QQmlComponent component(window->engine());
        component.setData(QString(R"(
import QtQuick 2.15
import SorvantaView 1.0
Item {
    width: %1; height: %1
    %2
    SorvantaView {
        objectName: "view"; anchors.fill: parent
        preview: %3; sorvantaProvider: rigProvider; %4
    }
}
)")
                              .arg(size)
                              .arg(device, preview ? "true" : "false", ovr)
                              .toUtf8(),
                          QUrl());
        EXPECT_TRUE(component.isReady()) << component.errorString().toStdString();
        QObject* root = component.create();
        if (!root) {
            return false;
        }
        window->setContent(QUrl(), &component, root);
        view = root->findChild<SorvantaView*>("view");
        hmd = root->findChild<OculusHMD*>("device");
        if (hmd) {
            hmd->setPollInterval(20);
        }
        provider.attach(window.get());
        capture.follow(window.get(), view);
        window->resize(size, size);
        window->show();
        return QTest::qWaitForWindowExposed(window.get());
    }

    void faceCamera(int k) { view->setYaw(k * 45.0); }

    // Waits for the frames after a change to be drawn.
    bool framesPass(int count)
    {
        const int start = capture.frameCount();
        return waitFor([&] {
            window->update();
            return capture.frameCount() >= start + count;
        });
    }

    RigProvider provider;
    std::unique_ptr<QQuickView> window;
    SorvantaView* view = nullptr;
    OculusHMD* hmd = nullptr;
    EyeCapture capture;
};

TEST_F(SorvantaViewTest, WithoutAHeadsetDeviceNothingIsDrawnAndNoCamerasAreAsked)
{
    provider.publish(eightCameraRig());
    if (!show(false, true)) {
        GTEST_SKIP() << "the window was never shown on this display";
    }
    ASSERT_TRUE(framesPass(5));
    EXPECT_TRUE(provider.receivedSelections().isEmpty());
    EXPECT_EQ(qAlpha(capture.centreOf(0)), 0) << "framebuffer A stays clear";
    const QImage shot = window->grabWindow();
    saveScreenshot(shot, "nothing");
    EXPECT_TRUE(near(shot.pixel(48, 48), 0, 0, 0)) << describe(shot.pixel(48, 48));
}

TEST_F(SorvantaViewTest, AResizeMakesANewNodeOfTheNewSize)
{
    CapturedLog log;
    provider.publish(eightCameraRig());
    if (!show(true, true)) {
        GTEST_SKIP() << "the window was never shown on this display";
    }
    ASSERT_TRUE(framesPass(2));
    {
        QMutexLocker locker(&capture.mutex);
        EXPECT_EQ(capture.nodeSize, QSize(96, 96));
    }
    window->resize(128, 80);
    ASSERT_TRUE(waitFor([&] {
        window->update();
        QMutexLocker locker(&capture.mutex);
        return capture.nodeSize == QSize(128, 80) && capture.a.size() == QSize(128, 80);
    }));
    EXPECT_EQ(log.lines().filter("Initializing SorvantaViewNode").size(), 2);
    EXPECT_TRUE(log.contains("Destroying node!"));
}

TEST_F(SorvantaViewTest, OnAHeadsetBothEyeTargetsAreDrawnAndSubmittedWithTheLeftEyeMirroredIntoTheItem)
{
    auto fake = FakeHmd::create();
    fake->setEyeSize(QSize(48, 48));
    fake->install(FakeHmd::Shape::Oculus);
    provider.publish(eightCameraRig());
    if (!show(true, false)) {
        GTEST_SKIP() << "the window was never shown on this display";
    }
    ASSERT_NE(hmd, nullptr);
    ASSERT_TRUE(waitFor([&] { return hmd->deviceFound(); }));
    faceCamera(2);
    ASSERT_TRUE(waitFor([&] {
        window->update();
        return fake->submissions().size() >= 3;
    })) << "nothing was submitted";
    const FakeHmd::Submission s = fake->submissions().last();
    ASSERT_EQ(s.left.size(), QSize(48, 48));
    ASSERT_EQ(s.right.size(), QSize(48, 48));
    saveScreenshot(s.left, "headset_left");
    saveScreenshot(s.right, "headset_right");
    QList<BlendLayer> layers;
    {
        QMutexLocker locker(&capture.mutex);
        layers = capture.layers;
    }
    ASSERT_FALSE(layers.isEmpty());
    // The eye with camera 2 on top looks along its axis, at its marker; the other eye's top
    // camera is 45 degrees off there and shows grey.
    const int leftTop = layers.last().left.last();
    const int rightTop = layers.last().right.last();
    EXPECT_TRUE(leftTop == 2 || rightTop == 2) << "camera 2 is on top in one eye";
    const QColor l = leftTop == 2 ? markerOf(2) : rigBackground();
    const QColor r = rightTop == 2 ? markerOf(2) : rigBackground();
    const QRgb left = s.left.pixel(24, 24);
    const QRgb right = s.right.pixel(24, 24);
    EXPECT_TRUE(near(left, l.red(), l.green(), l.blue(), 4)) << describe(left);
    EXPECT_TRUE(near(right, r.red(), r.green(), r.blue(), 4)) << describe(right);
    const QImage shot = window->grabWindow();
    saveScreenshot(shot, "headset_mirror");
    EXPECT_TRUE(near(shot.pixel(48, 48), l.red(), l.green(), l.blue(), 4))
        << "the item mirrors the left eye: " << describe(shot.pixel(48, 48));
    EXPECT_EQ(fake->initCount(), 1);
}

TEST_F(SorvantaViewTest, DestroyingTheHeadsetDeviceInTheMiddleOfAFrameEndsItsHeadsetOutputSafely)
{
    auto fake = FakeHmd::create();
    fake->setEyeSize(QSize(48, 48));
    fake->install(FakeHmd::Shape::Oculus);
    provider.publish(eightCameraRig());
    if (!show(true, false)) {
        GTEST_SKIP() << "the window was never shown on this display";
    }
    ASSERT_NE(hmd, nullptr);
    ASSERT_TRUE(waitFor([&] { return hmd->deviceFound(); }));
    ASSERT_TRUE(waitFor([&] {
        window->update();
        return fake->submissions().size() >= 3;
    })) << "nothing was submitted";

    // Catch the render thread after the frame made the back end ready and before it tracks, draws
    // the eye targets and submits: the rest of that frame runs after the device has gone.
    provider.gate.armed = true;
    ASSERT_TRUE(waitFor([&] {
        window->update();
        return provider.gate.entered.tryAcquire();
    })) << "no frame reached the provider";
    const std::weak_ptr<HeadsetState> state = hmd->headsetState();
    const int shutdowns = fake->shutdownCount();
    delete hmd;
    hmd = nullptr;
    EXPECT_FALSE(state.expired()) << "the node in the middle of its frame keeps the headset state";
    const int submitted = fake->submissions().size();
    provider.gate.released.release();

    ASSERT_TRUE(framesPass(5)) << "the view stopped rendering";
    // The session closes after its swap chains, on the render thread.
    EXPECT_EQ(fake->shutdownCount(), shutdowns + 1);
    EXPECT_FALSE(fake->isOpen());
    EXPECT_EQ(fake->submissions().size(), submitted) << "nothing is submitted without the device";
    EXPECT_EQ(fake->initCount(), 1) << "the detached state never initialises a back end again";
    EXPECT_TRUE(state.expired()) << "the node let go of the state of the destroyed device";
}

} // namespace
