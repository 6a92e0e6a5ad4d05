/*
 * Sends one hand-made frame from a frame pool through the preview provider to a camera view in a
 * real window, and checks the pixels on screen. The window comes first, because its render thread
 * creates the pool's buffers. The test then fills a frame, marks it written, reads it back as a
 * texture frame and delivers it from a second thread. At the end the buffers are released on the
 * render thread while the window still exists.
 */
#include "CameraView.h"
#include "FramePoolGL.h"
#include "GlCallQueue.h"
#include "MultiCameraViewManager.h"
#include "OpenClTestSupport.h"
#include "PreviewFeeder.h"
#include "PreviewProvider.h"
#include "ReadableTextureFrame.h"
#include "SphericalPanoramaTicketSection.h"
#include "ViewsGlTestSupport.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickView>
#include <cstring>
#include <memory>
#include <thread>

using namespace ViewsTest;

namespace {

TEST(CameraViewPreview, AViewShowsTheSetDeliveredToThePreviewProvider)
{
    if (!sharedRecord()) {
        GTEST_SKIP() << "no OpenCL device for the frames' device memory";
    }
    auto provider = std::make_unique<PipelessPreviewProvider>();
    auto window = std::make_unique<QQuickView>();
    window->setColor(Qt::black);
    // The QML below looks this name up while it is being created, so it has to be set before
    // create().
    window->rootContext()->setContextProperty("previewProvider", provider.get());
    QQmlComponent component(window->engine());
    component.setData(R"(
import QtQuick 2.15
import XVT 1.0
Item {
    width: 128; height: 128
    MultiCameraViewManager {
        id: manager; objectName: "manager"; enabled: true; provider: previewProvider
        activeCameras: MultiCameraViewManager.Camera1
    }
    CameraView { id: view; objectName: "view"; anchors.fill: parent; provider: previewProvider }
    Component.onCompleted: manager.setCameraView(0, view)
}
)",
                      QUrl());
    ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
    QObject* root = component.create();
    ASSERT_NE(root, nullptr);
    window->setContent(QUrl(), &component, root);
    auto* view = root->findChild<CameraView*>("view");
    ASSERT_NE(view, nullptr);
    window->resize(128, 128);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get())) << "the window was never shown on this display";
    ASSERT_FALSE(provider->selectedSourceIds().isEmpty());
    EXPECT_EQ(provider->selectedSourceIds().first(), 0) << "the wanted camera first";

    // The pool's pixel buffers are made on the render thread, where the provider runs the GL queue.
    auto pool = FramePoolGL::create("MovMedPreview");
    pool->setOpenClInterop(false);
    pool->setDimensions(rgba(16, 16));
    pool->setup(2, 0, false, true);
    pool->prepare();
    ASSERT_TRUE(waitFor([&] {
        // Each poll asks for another frame; a still scene would not be redrawn, and the queue
        // would not run.
        window->update();
        return pool->isGlReady();
    })) << "the render thread never made the pool's buffers";

    std::shared_ptr<WritableFrame> writable = pool->getFreeFrame(0);
    ASSERT_TRUE(writable);
    auto* pixels = static_cast<uint8_t*>(writable->hostData());
    for (int i = 0; i < 16 * 16; ++i) {
        const uint8_t texel[4] = {200, 100, 50, 255};
        std::memcpy(pixels + i * 4, texel, 4);
    }
    Ticket& ticket = writable->ticket();
    // Starts from a default ticket, so nothing left in a pooled frame remains. The fields and the
    // section are filled in before writeDone() hands the frame over.
    ticket = Ticket();
    ticket.sourceId = 0;
    ticket.pts = 0;
    ticket.duration = 1000;
    ticket.timeScale = 1000;
    ticket.ptsGeneration = 1;
    ticket.inputKind = InputKind::MovPreview;
    ticket.sequenceNumber = 0;
    // One eye of a stitched panorama, with a focal length that gives the view a scale.
    auto section = std::make_shared<SphericalPanoramaTicketSection>();
    section->values[0] = 2;
    const float focal = 0.3f;
    // Copies the float's bytes unchanged, where a plain assignment could convert the value to the
    // array's element type.
    std::memcpy(&section->values[4], &focal, sizeof focal);
    ticket.addSection(section);
    writable->writeDone(true);
    // The cast gives null both for a missing frame and for one of another type.
    auto readable = std::dynamic_pointer_cast<ReadableTextureFrame>(pool->getReadyFrame());
    ASSERT_TRUE(readable);
    PreviewProvider::FrameSet set;
    set.insert(0, readable);
    std::thread dispatcher([&] { provider->deliver(set); });
    // Joined at once, because the thread uses the local set by reference and the set is cleared
    // next.
    dispatcher.join();
    set.clear();
    readable.reset();

    ASSERT_TRUE(waitFor([&] { return view->hasTexture(); })) << "the delivered set never reached the view";
    EXPECT_EQ(view->textureWidth(), 16);
    const QImage shot = window->grabWindow().convertToFormat(QImage::Format_RGB32);
    saveScreenshot(shot, "delivered");
    EXPECT_TRUE(near(shot.pixel(64, 64), 200, 100, 50)) << describe(shot.pixel(64, 64));
    // The corner pixel is about 88 pixels from the centre, beyond the 64 that reach the middle of
    // an edge, so the black window colour shows.
    EXPECT_TRUE(near(shot.pixel(1, 1), 0, 0, 0)) << "outside the rim";

    // The pool's buffers go on the render thread too, before the window takes its context away.
    GlCallQueue::instance().post([](FramePoolGL* p) { p->releaseGlResources(); }, pool.get());
    EXPECT_TRUE(waitFor([&] {
        window->update();
        return GlCallQueue::instance().size() == 0;
    }));
    // The view and manager refer to the provider, so the window that holds them goes first.
    window.reset();
    provider.reset();
    pool->abort();
}

} // namespace
