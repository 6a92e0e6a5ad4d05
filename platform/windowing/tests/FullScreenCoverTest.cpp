// Full screen on the test display, which runs no window manager.
#include "FullScreenCover.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

// The longest wait for each window change; qWaitFor returns as soon as its condition holds.
constexpr int kWaitMs = 5000;

TEST(FullScreenCover, AWindowCoversItsScreenInFullScreenAndReturnsToItsPlaceAfterwards)
{
    QWindow window;
    window.setGeometry(120, 90, 320, 200);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, kWaitMs));
    // The window is the cover's parent and deletes it, so the test keeps no pointer.
    new FullScreenCover(&window);
    const QRect placed = window.geometry();
    const QRect screen = window.screen()->geometry();
    // If the window already filled the screen, the full-screen checks below would pass without the
    // cover doing anything.
    ASSERT_NE(placed, screen);

    window.showFullScreen();
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.geometry() == screen; }, kWaitMs))
        << "full screen at " << window.geometry().width() << " x " << window.geometry().height();
    window.showNormal();
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.geometry() == placed; }, kWaitMs))
        << "back at " << window.geometry().x() << ", " << window.geometry().y();
    // And again: the place is the one it had before each full screen.
    window.setGeometry(60, 40, 300, 180);
    // The move must have arrived before the next full screen, because the cover saves the geometry
    // it finds at the state change. A stale 120, 90 would otherwise be restored.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.geometry() == QRect(60, 40, 300, 180); }, kWaitMs));
    window.showFullScreen();
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.geometry() == screen; }, kWaitMs));
    window.showNormal();
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.geometry() == QRect(60, 40, 300, 180); }, kWaitMs));
}

} // namespace
