/*
 * Checks the stereo view item, the overlay placement and the headset window without any preview
 * provider. The view tests build a bare SorvantaView, repeat a call on it and count the signals or
 * look at the application's override cursor, so they need no window. Placement and screen choice
 * are static functions, run over tables of inputs and expected results. Only the last test shows a
 * window, since it moves the real pointer and waits for the window to push it out.
 */
#include "HMDWindow.h"
#include "OculusHMD.h"
#include "SorvantaView.h"
#include "ViewOverlay.h"
#include "ViewsGlTestSupport.h"

#include <QCursor>
#include <QSignalSpy>
#include <cmath>
#include <optional>

using namespace ViewsTest;

namespace {

TEST(SorvantaViewItem, EachChangeNotifiesOnceAndNaNAlwaysCounts)
{
    SorvantaView view;
    struct Setter
    {
        const char* name;
        void (SorvantaView::*set)(double);
        void (SorvantaView::*signal)();
    };
    for (const Setter& s :
         {Setter{"yaw", &SorvantaView::setYaw, &SorvantaView::yawChanged},
          Setter{"pitch", &SorvantaView::setPitch, &SorvantaView::pitchChanged},
          Setter{"roll", &SorvantaView::setRoll, &SorvantaView::rollChanged},
          Setter{"fov", &SorvantaView::setFov, &SorvantaView::fovChanged},
          Setter{"overlayDisparity", &SorvantaView::setOverlayDisparity, &SorvantaView::overlayDisparityChanged},
          Setter{"crossBlendDuration", &SorvantaView::setCrossBlendDuration,
                 &SorvantaView::crossBlendDurationChanged}}) {
        // The first 12.5 has to differ from the property's initial value, or the count below would
        // be 0.
        QSignalSpy spy(&view, s.signal);
        (view.*s.set)(12.5);
        (view.*s.set)(12.5);
        EXPECT_EQ(spy.count(), 1) << s.name;
        (view.*s.set)(std::nan(""));
        (view.*s.set)(std::nan(""));
        // The spy still holds the signal from 12.5, so the two NaN calls make 3. NaN is unequal
        // even to itself, so comparing with the stored value cannot recognise the repeat.
        EXPECT_EQ(spy.count(), 3) << s.name << ": NaN is always a change";
    }
    QSignalSpy preview(&view, &SorvantaView::previewChanged);
    view.setPreview(true);
    view.setPreview(true);
    EXPECT_EQ(preview.count(), 1);
    EXPECT_TRUE(view.hmdMirroringEnabled());
}

TEST(SorvantaViewItem, OnlyAHeadsetDeviceIsTakenAsOvr)
{
    SorvantaView view;
    QSignalSpy spy(&view, &SorvantaView::ovrDeviceChanged);
    QQuickItem foreign;
    // The variant carries a valid QObject pointer, so the refusal has to rest on the object's
    // type.
    view.setOvr(QVariant::fromValue<QObject*>(&foreign));
    EXPECT_EQ(spy.count(), 0);
    EXPECT_FALSE(view.ovr().isValid());
    // Declared after the view and so destroyed before it: the view outlives the device it holds.
    OculusHMD device;
    view.setOvr(QVariant::fromValue<QObject*>(&device));
    view.setOvr(QVariant::fromValue<QObject*>(&device));
    EXPECT_EQ(spy.count(), 1);
}

TEST(SorvantaViewItem, ADeviceMadeWhereADestroyedOneLivedIsTaken)
{
    SorvantaView view;
    QSignalSpy spy(&view, &SorvantaView::ovrDeviceChanged);
    // One slot, so the second device has the first one's address, as an allocator may give it.
    std::optional<OculusHMD> slot;
    slot.emplace();
    view.setOvr(QVariant::fromValue<QObject*>(&*slot));
    // The view still has this device set when it dies. If it compared bare addresses, the next
    // setOvr would look like a repeat and the count would stay at 1.
    slot.reset();
    slot.emplace();
    view.setOvr(QVariant::fromValue<QObject*>(&*slot));
    EXPECT_EQ(spy.count(), 2) << "the new device replaces the destroyed one";
}

TEST(SorvantaViewItem, ARepeatedHideLeavesNoBlankCursorBehind)
{
    SorvantaView view;
    view.hideMouseCursor();
    // Qt stacks override cursors, so a second push here would survive the single showMouseCursor
    // below.
    view.hideMouseCursor();
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::BlankCursor);
    view.showMouseCursor();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "one push, one pop";
    view.showMouseCursor();
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

struct PlacementCase
{
    const char* name;
    QSize target;
    QSize notice;
    // Horizontal shift in target pixels: 15 moves the left edge from 448 to 463.
    double offset;
    QRectF place;
};

class OverlayPlacement : public ::testing::TestWithParam<PlacementCase>
{
};

TEST_P(OverlayPlacement, KeepsItsOwnSizeUpToThreeQuartersOfTheTargetCentredAndMovedByTheOffset)
{
    const PlacementCase& c = GetParam();
    EXPECT_EQ(ViewOverlay::placement(c.target, c.notice, c.offset), c.place);
}

// For the 400 x 1000 target the limits are 300 x 750. The 1024 x 512 notice shrinks to 300 x 150,
// centred at (400 - 300) / 2 = 50 and (1000 - 150) / 2 = 425.
INSTANTIATE_TEST_SUITE_P(
    Cases, OverlayPlacement,
    ::testing::Values(PlacementCase{"OwnSize", {1920, 1440}, {1024, 1024}, 0, {448, 208, 1024, 1024}},
                      PlacementCase{"ShrunkToTheHeight", {800, 800}, {1024, 1024}, 0, {100, 100, 600, 600}},
                      PlacementCase{"ShrunkToTheWidthWithItsAspect", {400, 1000}, {1024, 512}, 0, {50, 425, 300, 150}},
                      PlacementCase{"MovedRight", {1920, 1440}, {1024, 1024}, 15, {463, 208, 1024, 1024}},
                      PlacementCase{"EmptyNotice", {800, 800}, {0, 1024}, 0, {}}),
    [](const ::testing::TestParamInfo<PlacementCase>& info) { return info.param.name; });

struct ScreenCase
{
    const char* name;
    QStringList screens;
    int primary;
    int chosen;
};

class HeadsetScreenChoice : public ::testing::TestWithParam<ScreenCase>
{
};

TEST_P(HeadsetScreenChoice, PicksTheLastExactlyNamedScreenElseThePrimary)
{
    EXPECT_EQ(HMDWindow::headsetScreenIndex(GetParam().screens, GetParam().primary), GetParam().chosen);
}

// In ThirdOfThree the name matches at 0 and 2 while the primary is 1, so neither the first match
// nor the fallback gives the expected 2.
INSTANTIATE_TEST_SUITE_P(Cases, HeadsetScreenChoice,
                         ::testing::Values(ScreenCase{"ThirdOfThree", {"Rift DK2", "HDMI-1", "Rift DK2"}, 1, 2},
                                           ScreenCase{"CaseSensitive", {"DP-1", "rift dk2"}, 0, 0},
                                           ScreenCase{"PrimaryOtherwise", {"DP-1", "HDMI-1"}, 1, 1}),
                         [](const ::testing::TestParamInfo<ScreenCase>& info) { return info.param.name; });

TEST(HMDWindowPointer, AMoveInsideThePointerGoesTenPixelsLeftOfTheWindow)
{
    HMDWindow window;
    window.setGeometry(200, 150, 100, 80);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window)) << "the window was never shown on this display";
    const QPoint inside(30, 40);
    QTest::mouseMove(&window, inside);
    const QPoint global = window.mapToGlobal(inside);
    // Subtracting the inside x gives the window's left edge wherever the window manager put it; at
    // x 200 the pointer should end at 190. The move arrives through events, hence the polling.
    EXPECT_TRUE(waitFor([&] { return QCursor::pos().x() == global.x() - inside.x() - 10; }, 2000))
        << "pointer at " << QCursor::pos().x() << "," << QCursor::pos().y();
    EXPECT_EQ(QCursor::pos().y(), global.y());
}

} // namespace
