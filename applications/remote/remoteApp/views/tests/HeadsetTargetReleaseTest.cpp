// The headset's eye targets are released on the render thread, with the scene graph's context
// current, however their back end goes: an unplug or a candidate switch found by the GUI thread's
// poll, the device, the view or the whole window going away. Every GL name the targets made is
// looked up in the render thread's context afterwards.
#include "FakeHmd.h"
#include "HeadsetState.h"
#include "OculusHMD.h"
#include "OpenVRHmd.h"
#include "OpenVRRenderTarget.h"
#include "RiftHmd.h"
#include "RiftRenderTarget.h"
#include "SorvantaView.h"
#include "ViewsGlTestSupport.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>
#include <memory>
#include <sstream>

using namespace ViewsTest;

namespace {

// GL names by kind.
struct NameSet
{
    QSet<GLuint> framebuffers;
    QSet<GLuint> renderbuffers;
    QSet<GLuint> textures;

    void add(const HmdRenderTarget::GlNames& names)
    {
        framebuffers.unite(QSet<GLuint>(names.framebuffers.begin(), names.framebuffers.end()));
        renderbuffers.unite(QSet<GLuint>(names.renderbuffers.begin(), names.renderbuffers.end()));
        textures.unite(QSet<GLuint>(names.textures.begin(), names.textures.end()));
    }
    void unite(const NameSet& other)
    {
        framebuffers.unite(other.framebuffers);
        renderbuffers.unite(other.renderbuffers);
        textures.unite(other.textures);
    }
    void subtract(const NameSet& other)
    {
        framebuffers.subtract(other.framebuffers);
        renderbuffers.subtract(other.renderbuffers);
        textures.subtract(other.textures);
    }
    bool isEmpty() const { return framebuffers.isEmpty() && renderbuffers.isEmpty() && textures.isEmpty(); }
    std::string describe() const
    {
        std::ostringstream out;
        out << framebuffers.size() << " framebuffers, " << renderbuffers.size() << " renderbuffers, " << textures.size()
            << " textures";
        return out.str();
    }
};

// Render thread, GUI thread blocked in the synchronisation: what the active back end's targets hold.
NameSet targetNamesOf(const std::shared_ptr<IHmd>& backEnd)
{
    NameSet names;
    for (int eye = 0; eye < 2; ++eye) {
        const HmdRenderTarget* target = nullptr;
        if (auto* rift = dynamic_cast<RiftHmd*>(backEnd.get())) {
            target = rift->eyeTarget(eye);
        } else if (auto* openvr = dynamic_cast<OpenVRHmd*>(backEnd.get())) {
            target = openvr->eyeTarget(eye);
        }
        if (target) {
            names.add(target->glNames());
        }
    }
    return names;
}

// Render thread: the names that are still objects of the current context.
NameSet stillObjects(const NameSet& names)
{
    QOpenGLFunctions* gl = QOpenGLContext::currentContext()->functions();
    NameSet objects;
    for (GLuint n : names.framebuffers) {
        if (gl->glIsFramebuffer(n)) {
            objects.framebuffers.insert(n);
        }
    }
    for (GLuint n : names.renderbuffers) {
        if (gl->glIsRenderbuffer(n)) {
            objects.renderbuffers.insert(n);
        }
    }
    for (GLuint n : names.textures) {
        if (gl->glIsTexture(n)) {
            objects.textures.insert(n);
        }
    }
    return objects;
}

// Follows a window on its render thread: gathers every name the headset's eye targets make and,
// when asked, looks them up in the window's context.
class TargetProbe
{
public:
    struct Check
    {
        bool done = false;
        // Names of targets that are gone yet still GL objects.
        NameSet leaked;
        // Names of the targets alive now, and those of them that are not GL objects.
        NameSet live;
        NameSet missing;
    };

    void follow(QQuickWindow* window, std::weak_ptr<HeadsetState> headset)
    {
        state = std::move(headset);
        QObject::connect(
            window, &QQuickWindow::afterSynchronizing, window, [this] { onSync(); }, Qt::DirectConnection);
        // Connected after the view's own handler, so it looks once the view has let go.
        QObject::connect(
            window, &QQuickWindow::sceneGraphInvalidated, window, [this] { onInvalidated(); }, Qt::DirectConnection);
    }

    // GUI thread: looks at the second synchronisation from now, so that a whole frame has passed.
    Check checkAfterAFrame(QQuickWindow* window)
    {
        {
            QMutexLocker locker(&mutex);
            checkAt = syncs + 2;
            result = Check();
        }
        EXPECT_TRUE(waitFor([&] {
            window->update();
            QMutexLocker locker(&mutex);
            return result.done;
        })) << "the window stopped synchronising";
        QMutexLocker locker(&mutex);
        return result;
    }

    // What the scene graph's invalidation found, once the window has gone.
    Check atInvalidation()
    {
        QMutexLocker locker(&mutex);
        return invalidation;
    }

    // The targets made from now on belong to another window's context.
    void freeze()
    {
        QMutexLocker locker(&mutex);
        frozen = true;
    }

    NameSet everySeen()
    {
        QMutexLocker locker(&mutex);
        return seen;
    }

private:
    void onSync()
    {
        QMutexLocker locker(&mutex);
        ++syncs;
        const std::shared_ptr<HeadsetState> headset = state.lock();
        const NameSet live = headset && !frozen ? targetNamesOf(headset->activeBackEnd()) : NameSet();
        seen.unite(live);
        if (checkAt >= 0 && syncs >= checkAt) {
            checkAt = -1;
            result.live = live;
            result.missing = live;
            result.missing.subtract(stillObjects(live));
            // A name given back to GL may already serve a target made since.
            result.leaked = stillObjects(seen);
            result.leaked.subtract(live);
            result.done = true;
        }
    }

    void onInvalidated()
    {
        QMutexLocker locker(&mutex);
        invalidation.leaked = stillObjects(seen);
        invalidation.done = true;
    }

    QMutex mutex;
    std::weak_ptr<HeadsetState> state;
    NameSet seen;
    int syncs = 0;
    int checkAt = -1;
    bool frozen = false;
    Check result;
    Check invalidation;
};

class HeadsetTargetRelease : public ::testing::Test
{
protected:
    void SetUp() override
    {
        rift = FakeHmd::create();
        rift->setEyeSize(QSize(16, 16));
        openvr = FakeHmd::create();
        openvr->setEyeSize(QSize(16, 16));
    }

    void TearDown() override
    {
        delete root;
        window.reset();
        FakeHmd::uninstall();
    }

    // A headset-mode view with its device in a window of its own; the root item belongs to the
    // window's content item, so that a window going away takes the view with it.
    bool show()
    {
        window = std::make_unique<QQuickWindow>();
        window->setColor(Qt::black);
        window->resize(64, 64);
        QQmlComponent component(&engine);
        component.setData(R"(
import QtQuick 2.15
import SorvantaView 1.0
Item {
    width: 64; height: 64
    OVRDevice { id: device; objectName: "device" }
    SorvantaView { objectName: "view"; anchors.fill: parent; preview: false; ovr: device }
}
)",
                          QUrl());
        EXPECT_TRUE(component.isReady()) << component.errorString().toStdString();
        root = qobject_cast<QQuickItem*>(component.create());
        if (!root) {
            return false;
        }
        root->setParent(window->contentItem());
        root->setParentItem(window->contentItem());
        view = root->findChild<SorvantaView*>("view");
        hmd = root->findChild<OculusHMD*>("device");
        hmd->setPollInterval(20);
        probe.follow(window.get(), hmd->headsetState());
        window->show();
        return QTest::qWaitForWindowExposed(window.get());
    }

    bool submitted(const std::shared_ptr<FakeHmd>& fake, int count)
    {
        const int start = fake->submissions().size();
        return waitFor([&] {
            window->update();
            return fake->submissions().size() >= start + count;
        });
    }

    // Every name of a target that has gone is no GL object any more; the live targets' are.
    void expectOnlyLiveTargets(const char* when, bool anyLive)
    {
        const TargetProbe::Check check = probe.checkAfterAFrame(window.get());
        EXPECT_TRUE(check.leaked.isEmpty()) << when << ": " << check.leaked.describe() << " left behind";
        EXPECT_TRUE(check.missing.isEmpty()) << when << ": live targets lost " << check.missing.describe();
        EXPECT_EQ(check.live.isEmpty(), !anyLive) << when;
    }

    // The device goes while the view renders on: neither runtime stays open, no target is left.
    void destroyDevice()
    {
        delete hmd;
        hmd = nullptr;
        expectOnlyLiveTargets("the device destroyed", false);
        EXPECT_FALSE(rift->isOpen());
        EXPECT_FALSE(openvr->isOpen());
    }

    QQmlEngine engine;
    TargetProbe probe;
    std::unique_ptr<QQuickWindow> window;
    QQuickItem* root = nullptr;
    SorvantaView* view = nullptr;
    OculusHMD* hmd = nullptr;
    std::shared_ptr<FakeHmd> rift;
    std::shared_ptr<FakeHmd> openvr;
};

TEST_F(HeadsetTargetRelease, AnUnplugAReplugAndTheDeviceGoingAwayLeaveNoTargetBehind)
{
    rift->install(FakeHmd::Shape::Oculus);
    ASSERT_TRUE(show()) << "the window was never shown on this display";
    ASSERT_TRUE(waitFor([&] { return hmd->deviceFound(); }));
    ASSERT_TRUE(submitted(rift, 2));
    expectOnlyLiveTargets("in use", true);
    const NameSet first = probe.everySeen();
    // A framebuffer, a renderbuffer and a texture per buffer of each eye's three-buffer chain.
    EXPECT_EQ(first.framebuffers.size(), 6);
    EXPECT_EQ(first.renderbuffers.size(), 6);
    EXPECT_EQ(first.textures.size(), 6);

    rift->setPlugged(false);
    ASSERT_TRUE(waitFor([&] { return !hmd->deviceFound(); }, 1000)) << "the unplug was not noticed";
    expectOnlyLiveTargets("unplugged", false);
    EXPECT_FALSE(rift->isOpen()) << "the session closes after its swap chains";
    EXPECT_EQ(rift->shutdownCount(), 1);

    rift->setPlugged(true);
    ASSERT_TRUE(waitFor([&] { return hmd->deviceFound(); }, 1000));
    ASSERT_TRUE(submitted(rift, 2));
    EXPECT_EQ(rift->initCount(), 2);
    expectOnlyLiveTargets("plugged in again", true);

    destroyDevice();
    EXPECT_EQ(rift->shutdownCount(), 2);
}

TEST_F(HeadsetTargetRelease, SwitchingCandidatesBothWaysAndTheDeviceGoingAwayLeaveNoTargetBehind)
{
    rift->install(FakeHmd::Shape::Oculus);
    openvr->install(FakeHmd::Shape::OpenVR, FakeHmd::OtherShape::Kept);
    ASSERT_TRUE(show()) << "the window was never shown on this display";
    ASSERT_EQ(hmd->candidateBackEnds().size(), 2);
    ASSERT_TRUE(submitted(rift, 2));
    expectOnlyLiveTargets("the Rift in use", true);

    // The Rift goes, OpenVR still reports a headset: the poll switches over.
    rift->setPlugged(false);
    ASSERT_TRUE(submitted(openvr, 2)) << "OpenVR never took over";
    EXPECT_TRUE(hmd->deviceFound());
    expectOnlyLiveTargets("switched to OpenVR", true);
    EXPECT_FALSE(rift->isOpen());

    rift->setPlugged(true);
    ASSERT_TRUE(submitted(rift, 2)) << "the Rift never took over again";
    EXPECT_FALSE(openvr->isOpen());
    expectOnlyLiveTargets("switched back to the Rift", true);

    destroyDevice();
    EXPECT_EQ(rift->initCount(), 2);
    EXPECT_EQ(openvr->initCount(), 1);
}

enum class Going
{
    View,
    ViewToAnotherWindow,
    WindowAfterItsItems,
    WindowHoldingItsItems,
};

const char* nameOf(Going going)
{
    static const char* const names[] = {"View", "ViewToAnotherWindow", "WindowAfterItsItems", "WindowHoldingItsItems"};
    return names[int(going)];
}

void PrintTo(Going going, std::ostream* out)
{
    *out << nameOf(going);
}

class HeadsetTargetReleaseWhenGoing : public HeadsetTargetRelease, public ::testing::WithParamInterface<Going>
{
};

TEST_P(HeadsetTargetReleaseWhenGoing, TheTargetsAreReleasedInTheRenderThreadsContext)
{
    rift->install(FakeHmd::Shape::Oculus);
    ASSERT_TRUE(show()) << "the window was never shown on this display";
    ASSERT_TRUE(submitted(rift, 2));
    expectOnlyLiveTargets("in use", true);

    switch (GetParam()) {
    case Going::View:
        delete view;
        expectOnlyLiveTargets("the view destroyed", false);
        break;
    case Going::ViewToAnotherWindow: {
        probe.freeze();
        QQuickWindow other;
        other.resize(64, 64);
        other.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
        view->setParentItem(other.contentItem());
        ASSERT_TRUE(submitted(rift, 2)) << "nothing was submitted from the other window";
        EXPECT_EQ(rift->initCount(), 2) << "initialised again in the other window's context";
        expectOnlyLiveTargets("the view moved to another window", false);
        view->setParentItem(nullptr);
        break;
    }
    case Going::WindowAfterItsItems:
        // As a QQuickView goes: its items first, then the window and its scene graph.
        delete root;
        [[fallthrough]];
    case Going::WindowHoldingItsItems: {
        // Otherwise the scene graph goes first, while the view and the device still stand.
        root = nullptr;
        window.reset();
        const TargetProbe::Check check = probe.atInvalidation();
        ASSERT_TRUE(check.done) << "the scene graph was never invalidated";
        EXPECT_TRUE(check.leaked.isEmpty()) << check.leaked.describe() << " left behind";
        break;
    }
    }
    EXPECT_FALSE(rift->isOpen());
    EXPECT_EQ(rift->shutdownCount(), rift->initCount());
}

INSTANTIATE_TEST_SUITE_P(Ways, HeadsetTargetReleaseWhenGoing,
                         ::testing::Values(Going::View, Going::ViewToAnotherWindow, Going::WindowAfterItsItems,
                                           Going::WindowHoldingItsItems),
                         [](const ::testing::TestParamInfo<Going>& info) { return nameOf(info.param); });

} // namespace
