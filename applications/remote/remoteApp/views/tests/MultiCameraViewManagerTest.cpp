/*
 * Checks how the manager turns a camera mask into a selection for its provider, files views and
 * angles by source id, and follows a change of provider. Most of it runs without a window: the
 * pattern provider records the selections it receives, and the tests compare that record. The last
 * test loads a manager and two views from QML and lets the render thread and the provider's update
 * requests drive them. There, counters shared between threads are atomic, and the test skips
 * itself if rendering happens on the GUI thread.
 */
#include "MultiCameraViewManager.h"
#include "CameraView.h"
#include "ViewsGlTestSupport.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickView>
#include <QSignalSpy>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

using namespace ViewsTest;

namespace {

// One camera mask and the split it must give: the sources whose bits are set, without order, and
// the remaining ones of the eight as a list whose order counts.
struct SelectionCase
{
    int activeCameras;
    QSet<quint8> primary;
    QList<quint8> further;
};

class ActiveCameras : public ::testing::TestWithParam<SelectionCase>
{
};

TEST_P(ActiveCameras, WantedCamerasGoToTheSetAndTheOthersToTheListInOrder)
{
    PatternProvider provider;
    MultiCameraViewManager manager;
    manager.setProvider(&provider);
    manager.setActiveCameras(GetParam().activeCameras);
    const QList<SelectedSources> sent = provider.receivedSelections();
    // A setter may send more than one selection, so only the last one has to match, after making
    // sure that there is one.
    ASSERT_FALSE(sent.isEmpty());
    EXPECT_EQ(sent.last().primary, GetParam().primary);
    EXPECT_EQ(sent.last().further, GetParam().further);
    EXPECT_EQ(manager.selection(), sent.last());
}

// Bit n stands for source n: 5 is binary 101 and picks 0 and 2, leaving the others in ascending
// order. In 256 + 128 the bit for 256 lies beyond the eight sources and is ignored, so only source
// 7 is picked.
INSTANTIATE_TEST_SUITE_P(Bits, ActiveCameras,
                         ::testing::Values(SelectionCase{5, {0, 2}, {1, 3, 4, 5, 6, 7}},
                                           SelectionCase{0, {}, {0, 1, 2, 3, 4, 5, 6, 7}},
                                           SelectionCase{255, {0, 1, 2, 3, 4, 5, 6, 7}, {}},
                                           SelectionCase{256 + 128, {7}, {0, 1, 2, 3, 4, 5, 6}}));

TEST(MultiCameraViewManager, ConvertsSourceIdsToCameraBits)
{
    // Ids 0 to 7 map to one bit each, the id being the shift, so id 3 gives 8. Ids just outside
    // that range, 8 and -1, give None rather than a shifted or wrapped bit.
    const std::pair<int, MultiCameraViewManager::Camera> cases[] = {{0, MultiCameraViewManager::Camera1},
                                                                    {3, MultiCameraViewManager::Camera4},
                                                                    {7, MultiCameraViewManager::Camera8},
                                                                    {8, MultiCameraViewManager::None},
                                                                    {-1, MultiCameraViewManager::None}};
    for (const auto& c : cases) {
        EXPECT_EQ(MultiCameraViewManager::convertSourceId(c.first), c.second) << c.first;
    }
    EXPECT_EQ(MultiCameraViewManager::convertSourceId(3), 8);
}

TEST(MultiCameraViewManager, FilesAViewUnderTheLowEightBitsOfItsId)
{
    MultiCameraViewManager manager;
    CameraView first, second;
    // 258 is 256 + 2, so its low eight bits file the view under 2, the same place the second view
    // takes below.
    manager.setCameraView(258, &first);
    EXPECT_EQ(manager.cameraView(2), &first);
    manager.setCameraView(2, &second);
    EXPECT_EQ(manager.cameraView(2), &second) << "a later view replaces the earlier";
    {
        // The view dies at the end of this scope while the manager still has it on file; the
        // lookup must then give null and not a dangling pointer.
        CameraView gone;
        manager.setCameraView(5, &gone);
    }
    EXPECT_EQ(manager.cameraView(5), nullptr) << "a destroyed view is skipped";
}

TEST(MultiCameraViewManager, AnglesComeFromTheProvidersRecordOrAreZero)
{
    MultiCameraViewManager manager;
    EXPECT_EQ(manager.yaw(2), 0.0);
    PatternProvider provider;
    manager.setProvider(&provider);
    // A provider alone is not enough: until it has a record for the source, the angle stays zero,
    // as it does without a provider.
    EXPECT_EQ(manager.yaw(2), 0.0);

    CameraGeometry g;
    g.yaw = 45.5f;
    g.pitch = -10;
    g.roll = 3.25f;
    QMap<quint8, PatternProvider::Source> sources;
    // The source carries geometry but no image, for the angles are all that is read here.
    sources[2] = {{}, g};
    provider.publish(sources);
    // Publishing needs a current context; without one the record is set through a frame tick.
    QOffscreenSurface surface;
    surface.create();
    QOpenGLContext context;
    ASSERT_TRUE(context.create() && context.makeCurrent(&surface)) << "no OpenGL context on this display";
    // Takes up the published sources, so the angles can be read from here on, even after the
    // context is released.
    provider.prepareFrame();
    context.doneCurrent();
    EXPECT_EQ(manager.yaw(2), 45.5);
    EXPECT_EQ(manager.pitch(2), -10.0);
    EXPECT_EQ(manager.roll(2), 3.25);
    // Angles use the same low eight bits as the views, so 258 reads the record of source 2, while
    // source 3 has none and stays at zero.
    EXPECT_EQ(manager.yaw(258), 45.5);
    EXPECT_EQ(manager.yaw(3), 0.0);
}

TEST(MultiCameraViewManager, ANewProviderEndsUpdatesFromTheOldOne)
{
    PatternProvider first, second;
    MultiCameraViewManager manager;
    manager.setActiveCameras(1);
    manager.setEnabled(true);
    QSignalSpy changed(&manager, &MultiCameraViewManager::providerChanged);
    manager.setProvider(&first);
    manager.setProvider(&second);
    ASSERT_EQ(changed.count(), 2);
    EXPECT_EQ(changed.last().at(0).value<SorvantaProvider*>(), &second);
    // Setting a provider may itself send selections, so both counts are taken afterwards and later
    // checks compare against them.
    const int firstCount = first.receivedSelections().size();
    const int secondCount = second.receivedSelections().size();

    emit first.requestUpdate();
    // Gives a queued handler the chance to run; without it, unchanged counts could just mean that
    // the request was still waiting.
    QCoreApplication::processEvents();
    EXPECT_EQ(first.receivedSelections().size(), firstCount);
    EXPECT_EQ(second.receivedSelections().size(), secondCount);

    emit second.requestUpdate();
    // The manager is enabled, so one request from the current provider sends the selection exactly
    // once more.
    ASSERT_TRUE(waitFor([&] { return second.receivedSelections().size() == secondCount + 1; }));

    // Disabled, new frames and forced refreshes change nothing.
    manager.setEnabled(false);
    emit second.requestUpdate();
    manager.forceRefresh();
    QCoreApplication::processEvents();
    EXPECT_EQ(second.receivedSelections().size(), secondCount + 1);

    manager.setProvider(nullptr);
    EXPECT_EQ(changed.last().at(0).value<SorvantaProvider*>(), nullptr);
}

// Runs a setter on a thread of its own, so that a deadlock fails the test instead of hanging it.
bool returnsInTime(const std::function<void()>& call)
{
    // The promise is shared and the call copied into the worker, because after a timeout the
    // thread is detached and may run on when this function has returned.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    std::thread worker([call, done] {
        call();
        done->set_value();
    });
    if (finished.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        worker.detach();
        return false;
    }
    worker.join();
    return true;
}

TEST(MultiCameraViewManager, AHandlerMayReadEnabledInsideAChangeSignal)
{
    // Left to leak if a call deadlocks: the stuck thread still uses it.
    auto* manager = new MultiCameraViewManager;
    auto* provider = new PatternProvider;
    QList<bool> seen;
    // Runs inside the signal, on the thread that called the setter. If a setter emitted while
    // holding a non-recursive lock that the getter also takes, this read would block and
    // returnsInTime would give up.
    auto read = [&] { seen.append(manager->enabled()); };
    QObject::connect(manager, &MultiCameraViewManager::enabledChanged, manager, read, Qt::DirectConnection);
    QObject::connect(manager, &MultiCameraViewManager::activeCamerasChanged, manager, read, Qt::DirectConnection);
    QObject::connect(manager, &MultiCameraViewManager::providerChanged, manager, read, Qt::DirectConnection);
    ASSERT_TRUE(returnsInTime([&] { manager->setEnabled(true); }));
    ASSERT_TRUE(returnsInTime([&] { manager->setActiveCameras(3); }));
    ASSERT_TRUE(returnsInTime([&] { manager->setProvider(provider); }));
    // One read for each setter. The first is already true, so the new value is stored before
    // enabledChanged goes out.
    EXPECT_EQ(seen, (QList<bool>{true, true, true}));
    delete manager;
    delete provider;
}

// A manager and two views in a real window with the threaded render loop.
class ManagedWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = std::make_unique<QQuickView>();
        window->setColor(Qt::black);
        // Set before the component is created, because its bindings look up testProvider at that
        // point.
        window->rootContext()->setContextProperty("testProvider", &provider);
        QQmlComponent component(window->engine());
        component.setData(R"(
import QtQuick 2.15
import XVT 1.0
Item {
    width: 256; height: 128
    MultiCameraViewManager {
        id: manager; objectName: "manager"; enabled: true; provider: testProvider
        activeCameras: MultiCameraViewManager.AllCameras
    }
    CameraView { id: a; width: 128; height: 128; provider: testProvider; sourceId: 0 }
    CameraView { id: b; x: 128; width: 128; height: 128; provider: testProvider; sourceId: 1 }
    Component.onCompleted: { manager.setCameraView(0, a); manager.setCameraView(1, b) }
}
)",
                          QUrl());
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        QObject* root = component.create();
        ASSERT_NE(root, nullptr);
        window->setContent(QUrl(), &component, root);
        manager = root->findChild<MultiCameraViewManager*>("manager");
        ASSERT_NE(manager, nullptr);
        // The direct connection runs the handler on the thread that renders, which is how the test
        // learns which thread that is.
        QObject::connect(
            window.get(), &QQuickWindow::beforeRendering, window.get(),
            [this] {
                renderThread.store(QThread::currentThread());
                frames.fetch_add(1);
            },
            Qt::DirectConnection);
        window->resize(256, 128);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get())) << "the window was never shown on this display";
    }

    // Declared before the window and so destroyed after it, since the manager and the views in the
    // window use it.
    PatternProvider provider;
    std::unique_ptr<QQuickView> window;
    MultiCameraViewManager* manager = nullptr;
    std::atomic<int> frames{0};
    std::atomic<QThread*> renderThread{nullptr};
};

TEST_F(ManagedWindowTest, TheProviderChoosesItsFrameOnTheRenderThreadBeforeEveryFrame)
{
    // The render thread is known only after a frame, so the comparison below has to wait for one.
    ASSERT_TRUE(waitFor([&] { return frames.load() > 0; })) << "no frame was rendered";
    if (renderThread.load() == QThread::currentThread()) {
        GTEST_SKIP() << "the platform gave no threaded render loop";
    }
    // AllCameras wants all eight sources, although only two of them have a view.
    EXPECT_EQ(manager->selection().primary.size(), 8);

    QMap<quint8, PatternProvider::Source> sources;
    sources[0] = {{filled(16, 16, QColor(200, 40, 40))}, unscaledLens(16)};
    sources[1] = {{filled(16, 16, QColor(40, 200, 40))}, unscaledLens(16)};
    provider.publish(sources);
    // New frames: the views repaint, the next render publishes, and the refresh repaints them again.
    const int before = provider.receivedSelections().size();
    // Each turn waits for a frame newer than its own request, so the six requests are spread over
    // at least six frames instead of piling up before one.
    for (int i = 0; i < 6; ++i) {
        const int frame = frames.load();
        emit provider.requestUpdate();
        ASSERT_TRUE(waitFor([&] { return frames.load() > frame; })) << "frame " << i;
    }
    // A lower bound only, because the selection may also be sent for other reasons while the
    // window is running.
    EXPECT_GE(provider.receivedSelections().size(), before + 6) << "each request re-sends the selection";
    EXPECT_EQ(provider.lastPrepareThread.load(), renderThread.load());
    // The call comes before the frame is counted, so between two reads of a running count it lies
    // from the first read to one past the second.
    const int framesBefore = frames.load();
    // Read between the two frame counts because rendering goes on meanwhile. With 10 frames before
    // and 12 after, anything from 10 to 13 calls fits, the 13th belonging to a frame that is
    // prepared but not yet counted.
    const int calls = provider.prepareCalls.load();
    const int framesAfter = frames.load();
    EXPECT_GE(calls, framesBefore) << "one call before every frame";
    EXPECT_LE(calls, framesAfter + 1);

    CameraView* a = manager->cameraView(0);
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(waitFor([&] { return a->hasTexture(); }));
    const QImage shot = window->grabWindow().convertToFormat(QImage::Format_RGB32);
    saveScreenshot(shot, "two_views");
    // The views are 128 wide and side by side, so x 64 and x 192 are their centres. Red on the
    // left and green on the right show that each view draws its own source.
    EXPECT_TRUE(near(shot.pixel(64, 64), 200, 40, 40)) << describe(shot.pixel(64, 64));
    EXPECT_TRUE(near(shot.pixel(192, 64), 40, 200, 40)) << describe(shot.pixel(192, 64));
}

} // namespace
