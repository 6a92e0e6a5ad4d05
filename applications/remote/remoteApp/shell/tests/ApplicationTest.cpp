// The application object: Close and FileOpen events, the root object and windowProperties, and
// the splash screen of the QML engine.
#include "ShellChild.h"
#include "SorvantaApplication.h"
#include "SorvantaQmlEngine.h"
#include "SorvantaSplashScreen.h"

#include <QCloseEvent>
#include <QDir>
#include <QFileOpenEvent>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQmlContext>
#include <QQuickWindow>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

constexpr int kWaitMs = 5000;

// Each test gets its own engine, but the application object is the one of the process and outlives
// the test, so what a test leaves in it has to be taken back in TearDown().
class ApplicationObject : public ::testing::Test
{
protected:
    void SetUp() override
    {
        app = qobject_cast<SorvantaApplication*>(QCoreApplication::instance());
        ASSERT_NE(app, nullptr);
        QObject::connect(&engine, &QQmlApplicationEngine::objectCreated, app,
                         &SorvantaApplication::rootContextObjectCreated);
    }
    // Runs while the engine still lives: the report of a null object is there to detach the
    // application from a root that is destroyed with the fixture.
    void TearDown() override { app->rootContextObjectCreated(nullptr, QUrl()); }

    // Loads a window whose closing handler counts the requests in asked and then refuses or
    // accepts them. Returns null, with a failed expectation, when the document gave no Quick
    // window, so callers assert the result before using it.
    QQuickWindow* loadWindow(bool refuseClosing)
    {
        engine.loadData(QByteArray("import QtQuick 2.5\nimport QtQuick.Window 2.2\n"
                                   "Window { visible: true; width: 200; height: 100; property int asked: 0\n"
                                   "  onClosing: { asked++; close.accepted = ") +
                            (refuseClosing ? "false" : "true") + " } }\n",
                        QUrl(QStringLiteral("file:///main.qml")));
        auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().value(0));
        EXPECT_NE(window, nullptr);
        if (window) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(window, kWaitMs));
        }
        return window;
    }

    SorvantaApplication* app = nullptr;
    QQmlApplicationEngine engine;
};

TEST_F(ApplicationObject, BeforeTheRootACloseIsLeftToQtWhichClosesNoWindow)
{
    // A window that would refuse, but not the root: the engine reported no object.
    QQmlApplicationEngine other;
    other.loadData("import QtQuick 2.5\nimport QtQuick.Window 2.2\n"
                   "Window { visible: true; property int asked: 0; onClosing: asked++ }\n",
                   QUrl(QStringLiteral("file:///other.qml")));
    QObject* window = other.rootObjects().value(0);
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(app->rootObject(), nullptr);
    QWidget widget;
    widget.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget, kWaitMs));
    QCloseEvent close;
    // The event comes back unhandled, the QML handler was not asked and the widget stays, so
    // nothing was closed.
    EXPECT_FALSE(QCoreApplication::sendEvent(app, &close));
    EXPECT_EQ(window->property("asked").toInt(), 0);
    EXPECT_TRUE(widget.isVisible());
}

TEST_F(ApplicationObject, AfterTheRootItsClosingHandlerDecides)
{
    // A bystander: a close that went to all top-level windows would hide it, while one that goes
    // to the root alone leaves it shown.
    QWidget widget;
    widget.show();
    QQuickWindow* refusing = loadWindow(true);
    ASSERT_NE(refusing, nullptr);
    ASSERT_EQ(app->rootObject(), refusing);
    // A QEvent starts out accepted, so the false expected below shows that the handler's refusal
    // was carried back into the event.
    QCloseEvent refused;
    QCoreApplication::sendEvent(app, &refused);
    EXPECT_EQ(refusing->property("asked").toInt(), 1);
    EXPECT_FALSE(refused.isAccepted());
    EXPECT_TRUE(refusing->isVisible());
    EXPECT_TRUE(widget.isVisible()) << "Qt's handling would have closed the widget";
}

// Counterpart of the refusal: one request reaches the handler, and its consent hides the window.
TEST_F(ApplicationObject, AnAcceptingClosingHandlerClosesTheRootWindow)
{
    QQuickWindow* accepting = loadWindow(false);
    ASSERT_NE(accepting, nullptr);
    QCloseEvent close;
    QCoreApplication::sendEvent(app, &close);
    EXPECT_EQ(accepting->property("asked").toInt(), 1);
    EXPECT_FALSE(accepting->isVisible());
}

TEST_F(ApplicationObject, CarriesTheUsageLogThatCodeHoldingOnlyTheApplicationFindsByName)
{
    QObject* application = QCoreApplication::instance();
    // qt_metacast() gives a void pointer to the named base. That base may lie at an offset inside
    // the object, so the cast is needed to compare the same address.
    EXPECT_EQ(application->qt_metacast("SorvantaLogger"), static_cast<SorvantaLogger*>(app));
}

TEST_F(ApplicationObject, AFileOpenBecomesOpenDocumentWithTheTextUnchanged)
{
    QSignalSpy documents(app, &SorvantaApplication::openDocument);
    // The blanks in the path would show up any percent-encoding or splitting on the way to the
    // signal.
    const QString file = QStringLiteral("/clips/Day one/take 1.ixaraw");
    QFileOpenEvent open(file);
    EXPECT_TRUE(QCoreApplication::sendEvent(app, &open));
    ASSERT_EQ(documents.count(), 1);
    EXPECT_EQ(documents.at(0).at(0).toString(), file);
}

TEST_F(ApplicationObject, WindowPropertiesArePublishedOnlyOnceTheRootExists)
{
    // The missing brace is a syntax error, so the engine reports a null object instead of a root.
    engine.loadData("import QtQuick 2.5\nItem {\n", QUrl(QStringLiteral("file:///broken.qml")));
    EXPECT_EQ(app->rootObject(), nullptr);
    EXPECT_FALSE(engine.rootContext()->contextProperty(QStringLiteral("windowProperties")).isValid());

    // atCreation keeps what typeof gave while the object was being completed, before the engine
    // reports it. The binding of bound is evaluated again once the context property is set, so it
    // ends up holding the object. A document must therefore cope with windowProperties being
    // undefined at first.
    engine.loadData("import QtQuick 2.5\n"
                    "Item { property string atCreation\n"
                    "  property var bound: typeof windowProperties === 'undefined' ? null : windowProperties\n"
                    "  Component.onCompleted: atCreation = typeof windowProperties }\n",
                    QUrl(QStringLiteral("file:///main.qml")));
    QObject* root = engine.rootObjects().value(0);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(app->rootObject(), root);
    EXPECT_EQ(root->property("atCreation").toString(), QStringLiteral("undefined"));
    EXPECT_EQ(root->property("bound").value<QObject*>(), app->windowProperties());
}

struct SplashCase
{
    int screenWidth;
    int pictureWidth;
};

class SplashPicture : public ::testing::TestWithParam<SplashCase>
{
};

TEST_P(SplashPicture, IsAThirdOfTheScreenWidthKeepingItsShape)
{
    QPixmap picture;
    ASSERT_TRUE(picture.load(QStringLiteral(":/Ixa-Remote")));
    // The expected height below is worked out from 2480 by 1200, so a picture of another shape has
    // to fail here first.
    ASSERT_EQ(picture.size(), QSize(2480, 1200));
    const QPixmap scaled = SorvantaSplashScreen::scaledPicture(picture, GetParam().screenWidth);
    EXPECT_EQ(scaled.width(), GetParam().pictureWidth);
    // A width of 640 gives 640 * 1200 / 2480 = 309.7, which no whole number of pixels can match,
    // hence the tolerance of one.
    EXPECT_NEAR(scaled.height(), GetParam().pictureWidth * 1200.0 / 2480.0, 1.0);
}

// 1920 and 3840 divide by three evenly; 1366 / 3 is 455.33 and covers a width that does not.
INSTANTIATE_TEST_SUITE_P(Screens, SplashPicture,
                         ::testing::Values(SplashCase{1920, 640}, SplashCase{3840, 1280}, SplashCase{1366, 455}),
                         [](const ::testing::TestParamInfo<SplashCase>& info) {
                             return "Width" + std::to_string(info.param.screenWidth);
                         });

// Finds the splash among the application's top-level widgets and passes over one that is hidden
// but not yet deleted; null when none is shown.
SorvantaSplashScreen* visibleSplash()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* splash = qobject_cast<SorvantaSplashScreen*>(widget))
            if (splash->isVisible())
                return splash;
    return nullptr;
}

TEST(SplashScreen, ShowsWithTheEngineAndClosesAfterALoadWithoutRoot)
{
    SorvantaQmlEngine engine;
    // A guarded pointer turns null when the splash is destroyed, which lets the checks below tell
    // hidden from deleted.
    QPointer<SorvantaSplashScreen> splash = visibleSplash();
    ASSERT_FALSE(splash.isNull());
    EXPECT_EQ(splash->pixmap().width(), QGuiApplication::primaryScreen()->geometry().width() / 3);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(splash.data(), kWaitMs));
    ShellChild::saveScreenshot(QStringLiteral("SplashScreen"), QStringLiteral("shown"), splash->grab().toImage());

    engine.loadData("import QtQuick 2.5\nItem {\n", QUrl(QStringLiteral("file:///broken.qml")));
    EXPECT_TRUE(engine.rootObjects().isEmpty());
    ASSERT_FALSE(splash.isNull());
    EXPECT_FALSE(splash->isVisible());
    // The splash is hidden at once but deleted later. No event loop runs here to deliver the
    // deferred deletion, so the test delivers it itself.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(splash.isNull());
}

} // namespace
