// The stereo view in a real window over a real preview provider fed frame sets: a stitched
// two-eye panorama, a rig of eight fisheye cameras whose pictures each carry a marker of their
// own on the optical axis, and the eight cameras as a live camera's frames describe them.
#include "LiveFrameTestSupport.h"
#include "OculusHMD.h"
#include "OpenClTestSupport.h"
#include "PreviewFeeder.h"
#include "SdiMetadataCodec.h"
#include "SdiMetadataTicketSection.h"
#include "SorvantaView.h"
#include "SphericalPanoramaTicketSection.h"
#include "StereoRigPictures.h"
#include "StereoViewCapture.h"
#include "ViewsGlTestSupport.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickView>
#include <cmath>
#include <memory>

using namespace ViewsTest;

namespace {

constexpr int Cameras = RigCameras;
constexpr int Stripes = 16;

QColor stripeColour(int stripe)
{
    return QColor::fromHsv((stripe % Stripes) * 360 / Stripes, 200, 220);
}

// An eye of an equirectangular panorama: vertical stripes, one colour per 22.5 degrees of
// longitude; the right eye's are half a turn on from the left eye's.
QImage panoramaEye(int eye)
{
    QImage image(64, 32, QImage::Format_RGBA8888);
    for (int x = 0; x < image.width(); ++x) {
        const QColor c = stripeColour(x * Stripes / image.width() + (eye == 0 ? 0 : Stripes / 2));
        for (int y = 0; y < image.height(); ++y) {
            image.setPixelColor(x, y, c);
        }
    }
    return image;
}

class SorvantaViewPreviewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!sharedRecord()) {
            GTEST_SKIP() << "no OpenCL device for the frames' device memory";
        }
    }

    void TearDown() override
    {
        if (window) {
            EXPECT_TRUE(feeder.stop());
        }
        window.reset();
        provider.reset();
        feeder.abort();
    }

    // A preview-mode view with a headset device over the provider; the feeder's pool made.
    bool show(int frames, QSize pictureSize)
    {
        window = std::make_unique<QQuickView>();
        window->setColor(Qt::black);
        window->setResizeMode(QQuickView::SizeRootObjectToView);
        window->rootContext()->setContextProperty("previewProvider", provider.get());
        QQmlComponent component(window->engine());
        component.setData(R"(
import QtQuick 2.15
import SorvantaView 1.0
Item {
    width: 96; height: 96
    OVRDevice { id: device }
    SorvantaView {
        objectName: "view"; anchors.fill: parent
        preview: true; sorvantaProvider: previewProvider; ovr: device
    }
}
)",
                          QUrl());
        EXPECT_TRUE(component.isReady()) << component.errorString().toStdString();
        QObject* root = component.create();
        if (!root) {
            return false;
        }
        window->setContent(QUrl(), &component, root);
        view = root->findChild<SorvantaView*>("view");
        capture.follow(window.get(), view);
        window->resize(96, 96);
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get())) {
            return false;
        }
        return feeder.start(window.get(), frames, pictureSize);
    }

    bool framesPass(int count)
    {
        const int start = capture.frameCount();
        return waitFor([&] {
            window->update();
            return capture.frameCount() >= start + count;
        });
    }

    // Faces the direction and waits for its cameras to be drawn.
    bool face(double yaw, double pitch = 0)
    {
        view->setYaw(yaw);
        view->setPitch(pitch);
        return framesPass(3);
    }

    std::unique_ptr<PipelessPreviewProvider> provider = std::make_unique<PipelessPreviewProvider>();
    PreviewFeeder feeder;
    std::unique_ptr<QQuickView> window;
    SorvantaView* view = nullptr;
    EyeCapture capture;
};

TEST_F(SorvantaViewPreviewTest, ATwoEyePanoramaFillsFramebufferAWithTheLeftEyeAndBWithTheRight)
{
    ASSERT_TRUE(show(2, QSize(64, 32))) << "the window or its frame pool never came up on this display";
    PreviewProvider::FrameSet set;
    for (int eye = 0; eye < 2; ++eye) {
        auto section = std::make_shared<SphericalPanoramaTicketSection>();
        section->stereoLayout() = SphericalPanoramaTicketSection::FramePerEye;
        auto frame = feeder.frame(quint8(eye), panoramaEye(eye), section);
        ASSERT_TRUE(frame);
        set.insert(eye, frame);
    }
    PreviewFeeder::deliver(*provider, set);
    set.clear();

    // The middle of stripe i faces the view at a yaw of 360 * (0.5 - (i + 0.5) / 16) degrees.
    for (int stripe : {7, 3, 12}) {
        const double yaw = 360.0 * (0.5 - (stripe + 0.5) / Stripes);
        ASSERT_TRUE(face(yaw));
        const QList<BlendLayer> layers = capture.lastLayers();
        ASSERT_EQ(layers.size(), 1);
        EXPECT_EQ(layers.last().left, QList<quint8>{0});
        EXPECT_EQ(layers.last().right, QList<quint8>{1});
        const QColor left = stripeColour(stripe);
        const QColor right = stripeColour(stripe + Stripes / 2);
        const QRgb a = capture.centreOf(0);
        const QRgb b = capture.centreOf(1);
        EXPECT_TRUE(near(a, left.red(), left.green(), left.blue(), 4))
            << "yaw " << yaw << ": framebuffer A " << describe(a) << ", left eye's stripe " << stripe;
        EXPECT_TRUE(near(b, right.red(), right.green(), right.blue(), 4))
            << "yaw " << yaw << ": framebuffer B " << describe(b) << ", right eye's stripe " << stripe;
        {
            QMutexLocker locker(&capture.mutex);
            saveScreenshot(capture.a, QString("stripe%1_A_left").arg(stripe));
            saveScreenshot(capture.b, QString("stripe%1_B_right").arg(stripe));
        }
        const QImage shot = window->grabWindow();
        EXPECT_TRUE(near(shot.pixel(48, 48), left.red(), left.green(), left.blue(), 4))
            << "the item shows the left eye: " << describe(shot.pixel(48, 48));
    }
}

TEST_F(SorvantaViewPreviewTest, AnEightFisheyeRigShowsTheFacedCamerasMarkerAndKeepsItsCamerasUnderASmallTurn)
{
    ASSERT_TRUE(show(Cameras, QSize(64, 64))) << "the window or its frame pool never came up on this display";
    PreviewProvider::FrameSet set;
    for (int k = 0; k < Cameras; ++k) {
        auto section = std::make_shared<SdiMetadataTicketSection>();
        section->liftedCameraBlock = QSharedPointer<SdiCameraBlock>::create(SdiCameraBlock::create(k));
        section->liftedCameraBlock->setF32(32, float(k * 45));
        section->cameraBlock = section->liftedCameraBlock.data();
        auto frame = feeder.frame(quint8(k), fisheyeWithMarker(k), section);
        ASSERT_TRUE(frame);
        set.insert(k, frame);
    }
    PreviewFeeder::deliver(*provider, set);
    set.clear();

    for (int k : {0, 2, 5, 7}) {
        ASSERT_TRUE(face(k * 45.0));
        const QList<BlendLayer> layers = capture.lastLayers();
        ASSERT_EQ(layers.size(), 1);
        const int tops[2] = {layers.last().left.last(), layers.last().right.last()};
        EXPECT_TRUE(tops[0] == k || tops[1] == k) << "camera " << k << " is on top in one eye";
        for (int eye = 0; eye < 2; ++eye) {
            // The eye that shows camera k looks along its axis, at its marker; the other one sees
            // its own top camera 45 degrees off the axis, where the picture is plain grey.
            const QColor expected = tops[eye] == k ? markerOf(k) : rigBackground();
            const QRgb centre = capture.centreOf(eye);
            EXPECT_TRUE(near(centre, expected.red(), expected.green(), expected.blue(), 6))
                << "facing camera " << k << ", eye " << eye << " with camera " << tops[eye] << " on top shows "
                << describe(centre);
        }
        {
            QMutexLocker locker(&capture.mutex);
            saveScreenshot(capture.a, QString("camera%1_A_left").arg(k));
            saveScreenshot(capture.b, QString("camera%1_B_right").arg(k));
        }
    }

    ASSERT_TRUE(face(3 * 45.0));
    const int asked = provider->receivedSelections().size();
    const QList<BlendLayer> before = capture.lastLayers();
    ASSERT_TRUE(face(3 * 45.0 + 6));
    ASSERT_TRUE(framesPass(3));
    EXPECT_EQ(provider->receivedSelections().size(), asked) << "a small turn asks for no other cameras";
    EXPECT_EQ(capture.lastLayers(), before);
    ASSERT_TRUE(face(3 * 45.0 + 90));
    EXPECT_GT(provider->receivedSelections().size(), asked) << "a turn past the threshold selects again";
    const SelectedSources last = provider->receivedSelections().last();
    EXPECT_EQ(last.primary.size() + last.further.size(), Cameras);
    EXPECT_FALSE(provider->selectedSourceIds().isEmpty()) << "the provider took the selection";
}

// The metadata record of a live camera's frame as the frame decoder opens it from the frame's bytes.
QSharedPointer<SdiMetadata> liveCameraRecord()
{
    QByteArray bytes = LiveTest::testFrame(LiveTest::FrameSpec()).bytes();
    SdiMetadataCodec codec;
    if (codec.openMetadataOnly(reinterpret_cast<uint32_t*>(bytes.data()), std::size_t(bytes.size()),
                               SdiMetadataCodec::frameWidth, SdiMetadataCodec::frameHeight) != 0) {
        return nullptr;
    }
    return QSharedPointer<SdiMetadata>::create(codec.metadata());
}

// The 360 view turned away from straight ahead, where a rig whose lenses all look ahead shows
// nothing: the double-click a quarter of the way down the panorama, and the rest of the sphere.
struct LiveRigCase
{
    double yaw;
    double pitch;
};

class SorvantaViewLiveRigTest : public SorvantaViewPreviewTest, public ::testing::WithParamInterface<LiveRigCase>
{
};

TEST_P(SorvantaViewLiveRigTest, ALiveCamerasFramesShowAPictureWhereverTheViewLooks)
{
    const QSharedPointer<SdiMetadata> record = liveCameraRecord();
    ASSERT_TRUE(record) << "the live camera's frame does not open";
    ASSERT_TRUE(show(Cameras, QSize(64, 64))) << "the window or its frame pool never came up on this display";
    PreviewProvider::FrameSet set;
    for (int k = 0; k < Cameras; ++k) {
        auto section = std::make_shared<SdiMetadataTicketSection>();
        section->ownedRecord = record;
        Ticket ticket;
        ticket.sourceId = k;
        ASSERT_EQ(section->parse(*record, ticket), QString()) << k;
        auto frame = feeder.frame(quint8(k), fisheyeWithMarker(k), section);
        ASSERT_TRUE(frame);
        set.insert(k, frame);
    }
    PreviewFeeder::deliver(*provider, set);
    set.clear();

    const LiveRigCase direction = GetParam();
    ASSERT_TRUE(face(direction.yaw, direction.pitch));
    const QList<BlendLayer> layers = capture.lastLayers();
    ASSERT_EQ(layers.size(), 1) << "no cameras chosen for yaw " << direction.yaw << ", pitch " << direction.pitch;
    QImage left;
    {
        QMutexLocker locker(&capture.mutex);
        left = capture.a;
    }
    saveScreenshot(left, QString("live_rig_yaw%1_pitch%2").arg(direction.yaw).arg(direction.pitch));
    ASSERT_FALSE(left.isNull());
    // The picture covers the view: at the centre and half way to each corner a camera's grey or
    // marker, nowhere the empty black.
    for (const QPointF& at :
         {QPointF(0.5, 0.5), QPointF(0.25, 0.25), QPointF(0.75, 0.25), QPointF(0.25, 0.75), QPointF(0.75, 0.75)}) {
        const QRgb pixel = left.pixel(int(at.x() * left.width()), int(at.y() * left.height()));
        EXPECT_GT(qRed(pixel) + qGreen(pixel) + qBlue(pixel), 150)
            << "yaw " << direction.yaw << ", pitch " << direction.pitch << ": " << describe(pixel) << " at " << at.x()
            << ", " << at.y();
    }
}

INSTANTIATE_TEST_SUITE_P(Directions, SorvantaViewLiveRigTest,
                         ::testing::Values(LiveRigCase{0, 45}, LiveRigCase{0, -45}, LiveRigCase{90, 0},
                                           LiveRigCase{180, 20}, LiveRigCase{-120, -70}));

} // namespace
