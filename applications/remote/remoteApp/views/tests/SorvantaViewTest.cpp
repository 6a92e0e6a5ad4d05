/*
 * Shows the stereo view in a real window, with or without a fake headset, and checks the pixels it
 * draws and submits. A test publishes pictures through the provider, calls show() to build the QML
 * scene, then changes the view on the GUI thread. Rendering runs through the provider's
 * prepareFrame(), and afterwards the capture copies the node's framebuffers under its mutex. Tests
 * wait for counted frames or submissions, because a change reaches the pixels some frames later.
 * The fake headset is installed before show(), and TearDown() frees a held frame before it drops
 * the window.
 */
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
#include <cmath>
#include <memory>

using namespace ViewsTest;

namespace {

constexpr int Cameras = RigCameras;

// Holds the render thread inside one frame, once armed, until the test lets it go on.
struct FrameGate
{
    // Set on the GUI thread and cleared on the render thread, hence atomic.
    std::atomic<bool> armed{false};
    QSemaphore entered;
    QSemaphore released;

    // Render thread. Bounded, so that a failing test cannot leave the render thread stuck.
    void pass()
    {
        // exchange() reads and clears the flag in one step, so one arming holds one frame and the
        // frames after it run straight through.
        if (armed.exchange(false)) {
            entered.release();
            // Waits at most 10 seconds for the permit. The result is ignored because the frame
            // goes on either way.
            released.tryAcquire(1, 10000);
        }
    }
};

// The pattern provider with every published camera active, as a live provider reports them.
class RigProvider : public PatternProvider
{
public:
    FrameGate gate;

    // Passes the gate before the base class prepares anything, so a held frame still has its
    // preparation and drawing ahead of it. It needs a current GL context.
    bool prepareFrame() override
    {
        gate.pass();
        PatternProvider::prepareFrame();
        // Plain textures without mipmaps, as the live providers make theirs.
        QOpenGLFunctions* gl = QOpenGLContext::currentContext()->functions();
        // GL's default minifying filter reads mipmaps, and a texture without them counts as
        // incomplete and samples as black. GL_LINEAR needs just the base level.
        for (const SourceTexture& t : textures()) {
            gl->glBindTexture(GL_TEXTURE_2D, t.texture);
            gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
            gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        }
        gl->glBindTexture(GL_TEXTURE_2D, 0);
        // The active set follows the published geometry: ids 0 to 7 for the eight-camera rig, and
        // none when a test publishes nothing.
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
        // Camera 2 looks along yaw 90, the same k * 45 that faceCamera() gives the view. The two
        // must keep the same step, or the markers leave the centre of the picture.
        s.geometry.yaw = float(k * 45);
        // The principal point at 16 is the middle of the 32 pixel picture, where
        // fisheyeWithMarker() paints the marker.
        s.geometry.imageWidth = s.geometry.imageHeight = 32;
        s.geometry.cx = s.geometry.cy = 16;
        // A crop size of 1 is a fraction and takes the whole picture; sizes above 1 would be read
        // as pixels.
        s.geometry.rectWidth = s.geometry.rectHeight = 1;
        rig[quint8(k)] = s;
    }
    return rig;
}

// The overlay notice of the tests: a blue card at 0.7 over the picture.
constexpr int NoticeSide = 40;
// Used for the QML opacity and for the expected pixels, so that both change together.
constexpr double NoticeAlpha = 0.7;

// The columns of a row where the overlay changed the picture, first and last; (-1, -1) for none.
std::pair<int, int> changedColumns(const QImage& before, const QImage& after, int row)
{
    std::pair<int, int> span(-1, -1);
    for (int x = 0; x < std::min(before.width(), after.width()); ++x) {
        const QRgb a = before.pixel(x, row);
        const QRgb b = after.pixel(x, row);
        // Over the grey of 96 the card gives about 29, 29, 207, a summed change of 67 + 67 + 111 =
        // 245. The limit of 60 lies far below that and ignores small rendering differences.
        const int change =
            std::abs(qRed(a) - qRed(b)) + std::abs(qGreen(a) - qGreen(b)) + std::abs(qBlue(a) - qBlue(b));
        if (change > 60) {
            // The first column is kept once found, while the last moves on with each further
            // change. A gap inside the span therefore goes unnoticed.
            span.first = span.first < 0 ? x : span.first;
            span.second = x;
        }
    }
    return span;
}

// Columns are counted by their edges, hence the + 1: the span (28, 67) covers 40 columns and has
// its centre at 48, the middle of 96. For the empty span (-1, -1) it gives -0.5, so callers that
// may get one check it first.
double centreOf(const std::pair<int, int>& span)
{
    return (span.first + span.second + 1) * 0.5;
}

class SorvantaViewTest : public ::testing::Test
{
protected:
    // A failed assertion can leave the render thread held in the gate. Disarming and releasing
    // come first, so that closing the window does not have to wait out the gate's time limit.
    void TearDown() override
    {
        provider.gate.armed = false;
        provider.gate.released.release();
        // The render callback writes into the capture, which as a later member would be destroyed
        // before the window. Dropping the window here ends the rendering while the capture still
        // exists.
        window.reset();
        FakeHmd::uninstall();
    }

    // A view over the provider, with or without a headset device, in preview or on the headset.
    bool show(bool withDevice, bool preview, int size = 96)
    {
        window = std::make_unique<QQuickView>();
        window->setColor(Qt::black);
        window->setResizeMode(QQuickView::SizeRootObjectToView);
        // Set before the component is created, so that the binding to rigProvider resolves at
        // once.
        window->rootContext()->setContextProperty("rigProvider", &provider);
        // Without a device a plain Item takes the id. It has no object name, so the search below
        // leaves hmd null.
        const QString device = withDevice ? "OVRDevice { id: device; objectName: \"device\" }" : "Item { id: device }";
        const QString ovr = withDevice ? "ovr: device" : "";
        QQmlComponent component(window->engine());
        // Each arg() call fills the lowest-numbered places still open, so the calls must stay in
        // this order: the size for %1, three strings for %2 to %4, then %5 and %6. The notice is
        // invisible but has a layer, so its pixels reach the window only through the view; the
        // plain item has no layer to offer.
        component.setData(QString(R"(
import QtQuick 2.15
import SorvantaView 1.0
Item {
    width: %1; height: %1
    %2
    Item {
        objectName: "notice"; width: %5; height: %5; visible: false; layer.enabled: true
        Rectangle { anchors.fill: parent; color: "#0000ff"; opacity: %6 }
    }
    Item { objectName: "plain"; width: %5; height: %5; visible: false }
    SorvantaView {
        objectName: "view"; anchors.fill: parent
        preview: %3; sorvantaProvider: rigProvider; %4
    }
}
)")
                              .arg(size)
                              .arg(device, preview ? "true" : "false", ovr)
                              .arg(NoticeSide)
                              .arg(NoticeAlpha)
                              .toUtf8(),
                          QUrl());
        EXPECT_TRUE(component.isReady()) << component.errorString().toStdString();
        QObject* root = component.create();
        if (!root) {
            return false;
        }
        window->setContent(QUrl(), &component, root);
        view = root->findChild<SorvantaView*>("view");
        notice = root->findChild<QQuickItem*>("notice");
        plain = root->findChild<QQuickItem*>("plain");
        hmd = root->findChild<OculusHMD*>("device");
        if (hmd) {
            hmd->setPollInterval(20);
        }
        // Provider and capture are connected before the window is shown, so the first frame
        // already has both.
        provider.attach(window.get());
        capture.follow(window.get(), view);
        window->resize(size, size);
        window->show();
        return QTest::qWaitForWindowExposed(window.get());
    }

    // The eight-camera rig on a fake headset with eyes of the size.
    bool showOnAHeadset(FakeHmd& fake, QSize eyeSize)
    {
        // The fake and its eye size must be in place before show() creates the OVRDevice.
        fake.setEyeSize(eyeSize);
        fake.install(FakeHmd::Shape::Oculus);
        provider.publish(eightCameraRig());
        return show(true, false);
    }

    void faceCamera(int k) { view->setYaw(k * 45.0); }

    // Waits for the frames after a change to be drawn.
    bool framesPass(int count)
    {
        // Counts from now, so frames drawn before the change do not satisfy the wait. The capture
        // counts a frame only while the view has a node.
        const int start = capture.frameCount();
        return waitFor([&] {
            // A scene at rest draws no new frames, so each poll asks for one.
            window->update();
            return capture.frameCount() >= start + count;
        });
    }

    RigProvider provider;
    std::unique_ptr<QQuickView> window;
    // The frame's framebuffers once a few frames have passed.
    std::pair<QImage, QImage> framebuffersAfterFrames()
    {
        EXPECT_TRUE(framesPass(3));
        // One lock for both copies, so that A and B come from the same frame.
        QMutexLocker locker(&capture.mutex);
        return {capture.a, capture.b};
    }

    // These four point into the QML scene, which the window owns. They are null until show() and
    // must not be used after the window is reset.
    SorvantaView* view = nullptr;
    QQuickItem* notice = nullptr;
    QQuickItem* plain = nullptr;
    OculusHMD* hmd = nullptr;
    EyeCapture capture;
};

TEST_F(SorvantaViewTest, WithoutAHeadsetDeviceNothingIsDrawnAndNoCamerasAreAsked)
{
    provider.publish(eightCameraRig());
    ASSERT_TRUE(show(false, true)) << "the window was never shown on this display";
    // The capture counts frames only with a node, so passing here also shows that the view makes
    // one without a device.
    ASSERT_TRUE(framesPass(5));
    EXPECT_TRUE(provider.receivedSelections().isEmpty());
    EXPECT_EQ(qAlpha(capture.centreOf(0)), 0) << "framebuffer A stays clear";
    const QImage shot = window->grabWindow();
    saveScreenshot(shot, "nothing");
    // The view leaves its pixels transparent, so the window's black shows through.
    EXPECT_TRUE(near(shot.pixel(48, 48), 0, 0, 0)) << describe(shot.pixel(48, 48));
}

TEST_F(SorvantaViewTest, AResizeMakesANewNodeOfTheNewSize)
{
    // Starts before the window is shown, so that the two initialisations counted at the end
    // include the node of 96 by 96.
    CapturedLog log;
    provider.publish(eightCameraRig());
    ASSERT_TRUE(show(true, true)) << "the window was never shown on this display";
    ASSERT_TRUE(framesPass(2));
    {
        QMutexLocker locker(&capture.mutex);
        EXPECT_EQ(capture.nodeSize, QSize(96, 96));
    }
    window->resize(128, 80);
    // Waits for the node and its framebuffer image together. The lock is taken anew in each poll,
    // as the render thread needs it to store the next frame.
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
    ASSERT_TRUE(showOnAHeadset(*fake, QSize(48, 48))) << "the window was never shown on this display";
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
        // Copied under the lock, because the render thread replaces the list after each frame.
        QMutexLocker locker(&capture.mutex);
        layers = capture.layers;
    }
    ASSERT_FALSE(layers.isEmpty());
    // The eye with camera 2 on top looks along its axis, at its marker; the other eye's top
    // camera is 45 degrees off there and shows grey.
    const int leftTop = layers.last().left.last();
    const int rightTop = layers.last().right.last();
    EXPECT_TRUE(leftTop == 2 || rightTop == 2) << "camera 2 is on top in one eye";
    // Which eye gets camera 2 on top is left open; the expected colours follow from the layer that
    // was really drawn.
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
    // Many frames, but the back end was initialised once.
    EXPECT_EQ(fake->initCount(), 1);
}

TEST_F(SorvantaViewTest, ALayeredOverlayIsBlendedOverThePreviewCentredAndOtherItemsAreNotDrawn)
{
    provider.publish(eightCameraRig());
    ASSERT_TRUE(show(true, true)) << "the window was never shown on this display";
    faceCamera(2);
    // Set before the reference pictures are taken, so that they differ from the later ones by the
    // overlay alone.
    view->setOverlayDisparity(30);
    const auto [plainA, plainB] = framebuffersAfterFrames();
    ASSERT_FALSE(plainA.isNull());
    const int row = plainA.height() / 2;
    const QRgb picture = plainA.pixel(plainA.width() / 2, row);

    struct Case
    {
        const char* name;
        QObject* overlay;
        const char* log;
    };
    for (const Case& c : {Case{"a plain item", plain, "Overlay is not a valid texture provider!"},
                          Case{"nothing", nullptr, "Overlay is not a valid texture provider!"}}) {
        // A fresh log for each case, so that the second cannot pass on the message of the first.
        CapturedLog log;
        // The null case is a valid QVariant that holds a null QObject pointer, unlike the empty
        // QVariant that clears the overlay below.
        view->setOverlay(QVariant::fromValue(c.overlay));
        const auto [a, b] = framebuffersAfterFrames();
        EXPECT_TRUE(log.contains(c.log)) << c.name;
        EXPECT_EQ(changedColumns(plainA, a, row), std::make_pair(-1, -1)) << c.name << " draws nothing";
        EXPECT_EQ(changedColumns(plainB, b, row), std::make_pair(-1, -1)) << c.name << " draws nothing";
        view->setOverlay(QVariant());
    }

    CapturedLog log;
    view->setOverlay(QVariant::fromValue<QObject*>(notice));
    const auto [a, b] = framebuffersAfterFrames();
    EXPECT_TRUE(log.contains("Set overlay provider to "));
    saveScreenshot(a, "overlay_A_left");
    saveScreenshot(b, "overlay_B_right");
    const QImage shot = window->grabWindow();
    saveScreenshot(shot, "overlay_window");
    // The card at 0.7 over the picture, with premultiplied alpha.
    const QRgb centre = a.pixel(a.width() / 2, row);
    // The card's channel is already multiplied by its alpha, so it is added as it is: a picture
    // channel of 230 becomes 69 under the card, and blue gains about 179.
    const auto over = [&](int channel, int card) { return int(std::lround(channel * (1 - NoticeAlpha) + card)); };
    const int blue = int(std::lround(255 * NoticeAlpha));
    EXPECT_TRUE(near(centre, over(qRed(picture), 0), over(qGreen(picture), 0), over(qBlue(picture), blue), 4))
        << "the card over " << describe(picture) << " gives " << describe(centre);
    EXPECT_TRUE(near(shot.pixel(48, 48), qRed(centre), qGreen(centre), qBlue(centre), 4))
        << "the item shows the notice: " << describe(shot.pixel(48, 48));
    // Column 3 lies outside the card, which covers about columns 28 to 67 here, so the pixel must
    // match exactly.
    EXPECT_EQ(a.pixel(3, row), plainA.pixel(3, row)) << "the panorama shows around the notice";
    // At its own size in the 96 view, centred in the flat picture, half the disparity to the left
    // in the right eye.
    const auto spanA = changedColumns(plainA, a, row);
    const auto spanB = changedColumns(plainB, b, row);
    EXPECT_EQ(spanA.second - spanA.first + 1, NoticeSide);
    EXPECT_NEAR(centreOf(spanA), a.width() / 2.0, 1.0);
    // With 96 columns the centre moves from 48 to 33.
    EXPECT_NEAR(centreOf(spanB), a.width() / 2.0 - 15, 1.0);
}

TEST_F(SorvantaViewTest, WithoutAPictureTheTranslucentNoticeKeepsItsShadeFromFrameToFrame)
{
    // No rig is published, so no picture covers the previous frame beneath the notice.
    ASSERT_TRUE(show(true, true)) << "the window was never shown on this display";
    view->setOverlay(QVariant::fromValue<QObject*>(notice));
    ASSERT_TRUE(framesPass(3));
    // Blue should stay near 179. Blended over its own last frame it would become 179 * 0.3 + 179,
    // about 232, and go on rising, far outside the tolerance of 3.
    const QRgb first = capture.centreOf(0);
    ASSERT_TRUE(framesPass(5));
    const QRgb later = capture.centreOf(0);
    const int blue = int(std::lround(255 * NoticeAlpha));
    EXPECT_TRUE(near(first, 0, 0, blue, 3)) << describe(first);
    EXPECT_TRUE(near(later, 0, 0, blue, 3)) << "not blended over itself again: " << describe(later);
}

TEST_F(SorvantaViewTest, OnAHeadsetTheOverlayIsSeenInFrontWithTheDisparityBetweenTheEyes)
{
    auto fake = FakeHmd::create();
    ASSERT_TRUE(showOnAHeadset(*fake, QSize(96, 96))) << "the window was never shown on this display";
    ASSERT_NE(hmd, nullptr);
    ASSERT_TRUE(waitFor([&] { return hmd->deviceFound(); }));
    faceCamera(2);
    view->setOverlayDisparity(30);
    const auto submittedAfterFrames = [&] {
        // Counts from the call, so the submission returned comes after the latest change to the
        // view.
        const int start = fake->submissions().size();
        EXPECT_TRUE(waitFor([&] {
            window->update();
            return fake->submissions().size() >= start + 3;
        })) << "nothing was submitted";
        return fake->submissions().last();
    };
    const FakeHmd::Submission before = submittedAfterFrames();
    const QImage mirrorBefore = framebuffersAfterFrames().first;
    view->setOverlay(QVariant::fromValue<QObject*>(notice));
    const FakeHmd::Submission after = submittedAfterFrames();
    const QImage mirror = framebuffersAfterFrames().first;
    saveScreenshot(after.left, "overlay_headset_left");
    saveScreenshot(after.right, "overlay_headset_right");
    saveScreenshot(mirror, "overlay_headset_mirror");
    const int row = 48;
    const auto left = changedColumns(before.left, after.left, row);
    const auto right = changedColumns(before.right, after.right, row);
    const auto flat = changedColumns(mirrorBefore, mirror, mirror.height() / 2);
    // An empty span would give a centre of -0.5 and make the distances below meaningless.
    ASSERT_GE(left.first, 0) << "the left eye shows the notice";
    ASSERT_GE(right.first, 0) << "the right eye shows the notice";
    // Crossed: the left eye sees it further right, so it stands in front of the picture.
    EXPECT_NEAR(centreOf(left) - centreOf(right), 30, 1.0);
    EXPECT_NEAR((centreOf(left) + centreOf(right)) * 0.5, 48, 1.0);
    EXPECT_NEAR(centreOf(flat), mirror.width() / 2.0, 1.0) << "the mirror shows it centred";
    EXPECT_EQ(after.left.pixel(3, row), before.left.pixel(3, row)) << "the panorama shows around the notice";
}

TEST_F(SorvantaViewTest, DestroyingTheHeadsetDeviceInTheMiddleOfAFrameEndsItsHeadsetOutputSafely)
{
    auto fake = FakeHmd::create();
    ASSERT_TRUE(showOnAHeadset(*fake, QSize(48, 48))) << "the window was never shown on this display";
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
        // Keeps asking for frames, because the gate holds one only when rendering reaches the
        // provider.
        window->update();
        return provider.gate.entered.tryAcquire();
    })) << "no frame reached the provider";
    // A weak pointer, so that the test itself does not keep the state alive and expired() tells
    // whether the node still does.
    const std::weak_ptr<HeadsetState> state = hmd->headsetState();
    const int shutdowns = fake->shutdownCount();
    delete hmd;
    hmd = nullptr;
    EXPECT_FALSE(state.expired()) << "the node in the middle of its frame keeps the headset state";
    // Read while the frame is still held, so a submission by the rest of that frame would show up
    // as a higher count.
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
