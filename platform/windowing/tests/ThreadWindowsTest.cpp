// The window operations on real windows under Xvfb.
#include "ThreadWindows.h"

#include <QGuiApplication>
#include <QTest>
#include <QWindow>
#include <gtest/gtest.h>
#include <thread>

namespace {

// The longest wait for a window to become exposed, active or focused.
constexpr int kWaitMs = 5000;

TEST(ThreadWindows, ReportsNoWindowUntilOneIsCreatedAndOnlyTheGuiThreadsOwn)
{
    EXPECT_EQ(ThreadWindows::firstThreadWindow(), WId(0));
    QWindow unshown; // no native window yet: the system knows nothing of it
    EXPECT_EQ(ThreadWindows::firstThreadWindow(), WId(0));

    QWindow first;
    first.resize(64, 48);
    // create() makes the native window without showing it, which is enough to be listed.
    first.create();
    // The second window shows that the earlier one is answered when there are two.
    QWindow second;
    second.create();
    EXPECT_NE(first.winId(), WId(0));
    EXPECT_EQ(ThreadWindows::firstThreadWindow(), first.winId());

    // Starts at a value other than 0, so the 0 expected below must come from the worker's call.
    WId fromWorker = 1;
    std::thread worker([&] { fromWorker = ThreadWindows::firstThreadWindow(); });
    worker.join();
    EXPECT_EQ(fromWorker, WId(0));
}

TEST(ThreadWindows, BringsAMinimizedWindowOfThisProcessBackAndActivatesIt)
{
    // Another window holds the focus first, so the focus check at the end proves that bringToFront
    // moved it.
    QWindow other;
    other.resize(80, 60);
    other.show();
    other.requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other, kWaitMs));

    QWindow window;
    window.resize(80, 60);
    window.showMinimized();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&other, kWaitMs));

    EXPECT_TRUE(ThreadWindows::bringToFront(window.winId()));
    EXPECT_FALSE(window.windowStates() & Qt::WindowMinimized);
    EXPECT_TRUE(window.isVisible());
    // Activation goes through the X server and arrives later, hence the wait; the window states
    // above are checked at once.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == &window; }, kWaitMs));
}

TEST(ThreadWindows, RaisesNothingForNoHandleOrAHandleOfAnotherProcess)
{
    // With one owned window in the list, the second refusal comes from comparing handles and not
    // from an empty list.
    QWindow window;
    window.create();
    EXPECT_FALSE(ThreadWindows::bringToFront(0));
    EXPECT_FALSE(ThreadWindows::bringToFront(window.winId() + 1000));
}

} // namespace
