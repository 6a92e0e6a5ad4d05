#include "CameraView.h"
#include "ViewsGlTestSupport.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickView>
#include <QSignalSpy>
#include <algorithm>
#include <cmath>
#include <memory>

using namespace ViewsTest;

namespace {

const QColor Background(0, 0, 255);

// A 1024 x 1024 and three 256 x 256 camera views of one pattern provider in a real window, drawn over blue.
class CameraViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = std::make_unique<QQuickView>();
        window->setColor(Background);
        window->rootContext()->setContextProperty("testProvider", &provider);
        QQmlComponent component(window->engine());
        component.setData(R"(
import QtQuick 2.15
import XVT 1.0
Item {
    width: 1280; height: 1024
    CameraView { objectName: "plain"; width: 1024; height: 1024; provider: testProvider; sourceId: 0 }
    CameraView { objectName: "marker"; x: 1024; width: 256; height: 256; provider: testProvider; sourceId: 1 }
    CameraView { objectName: "hidden"; x: 1024; y: 256; width: 256; height: 256; provider: testProvider; sourceId: 2 }
    CameraView { objectName: "late"; x: 1024; y: 512; width: 256; height: 256; provider: testProvider; sourceId: 3 }
}
)",
                          QUrl());
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        QObject* root = component.create();
        ASSERT_NE(root, nullptr);
        window->setContent(QUrl(), &component, root);
        window->resize(1280, 1024);
        provider.attach(window.get());
        window->show();
        if (!QTest::qWaitForWindowExposed(window.get()) || !window->openglContext()) {
            ASSERT_TRUE(waitFor([&] { return window->openglContext() != nullptr; }, 5000))
                << "no OpenGL context for a Qt Quick window on this display";
        }
        for (const char* name : {"plain", "marker", "hidden", "late"}) {
            views[name] = root->findChild<CameraView*>(name);
            ASSERT_NE(views[name], nullptr) << name;
        }
    }

    QImage grab()
    {
        for (CameraView* v : qAsConst(views)) {
            v->update();
        }
        return window->grabWindow().convertToFormat(QImage::Format_RGB32);
    }

    PatternProvider provider;
    std::unique_ptr<QQuickView> window;
    QMap<QString, CameraView*> views;
};

// Grey with a red square right of the centre of the right half, which is the part shown.
QImage markerTexture()
{
    QImage image = filled(128, 64, QColor(0, 255, 0));
    for (int y = 0; y < 64; ++y) {
        for (int x = 64; x < 128; ++x) {
            const bool marker = x >= 64 + 44 && x < 64 + 52 && y >= 28 && y < 36;
            image.setPixelColor(x, y, marker ? QColor(255, 0, 0) : QColor(128, 128, 128));
        }
    }
    return image;
}

TEST_F(CameraViewTest, DrawsADiscThatFadesAtItsRimAndTurnsByTheRoll)
{
    QMap<quint8, PatternProvider::Source> sources;
    sources[0] = {{filled(64, 64, Qt::white)}, unscaledLens()};
    CameraGeometry cropped = unscaledLens();
    cropped.rectX = 0.5f;
    cropped.rectWidth = 0.5f;
    sources[1] = {{markerTexture()}, cropped};
    provider.publish(sources);
    QImage shot = grab();
    saveScreenshot(shot, "roll0");

    // The white disc touches the middle of each edge; corners are background.
    EXPECT_TRUE(near(shot.pixel(512, 512), 255, 255, 255)) << describe(shot.pixel(512, 512));
    EXPECT_TRUE(near(shot.pixel(512, 6), 255, 255, 255)) << describe(shot.pixel(512, 6));
    EXPECT_TRUE(near(shot.pixel(6, 512), 255, 255, 255)) << describe(shot.pixel(6, 512));
    EXPECT_TRUE(near(shot.pixel(2, 2), 0, 0, 255)) << describe(shot.pixel(2, 2));
    EXPECT_TRUE(near(shot.pixel(140, 140), 0, 0, 255));
    // Along the middle row the picture is whole inside 0.495 of the texture, gone past 0.5 and fades
    // smoothly in between (white over blue, at pixel centres).
    int inBand = 0;
    for (int x = 1000; x < 1024; ++x) {
        const double r = std::hypot(x + 0.5 - 512, 0.5) / 1024;
        const double t = std::clamp((r - 0.495) / 0.005, 0.0, 1.0);
        const double fade = 1 - t * t * (3 - 2 * t);
        const QRgb pixel = shot.pixel(x, 512);
        EXPECT_NEAR(qRed(pixel), 255 * fade, 3) << "x " << x << " r " << r;
        EXPECT_EQ(qBlue(pixel), 255);
        inBand += t > 0 && t < 1 ? 1 : 0;
    }
    EXPECT_GE(inBand, 4);

    // Marker (view at 1024, 0): right of the centre by a quarter of the width, not turned.
    EXPECT_TRUE(near(shot.pixel(1152 + 64, 128), 255, 0, 0, 8)) << describe(shot.pixel(1216, 128));
    EXPECT_TRUE(near(shot.pixel(1152, 128 - 32), 128, 128, 128, 8));
    EXPECT_EQ(qGreen(shot.pixel(1152, 3)), 128) << "the left half of the texture is never shown";

    cropped.roll = 90;
    sources[1].geometry = cropped;
    provider.publish(sources);
    shot = grab();
    saveScreenshot(shot, "roll90");
    // A quarter turn about the centre of the shown half: the marker is now above the centre, an
    // eighth of the texture's height away.
    EXPECT_TRUE(near(shot.pixel(1152, 128 - 32), 255, 0, 0, 8)) << describe(shot.pixel(1152, 96));
    EXPECT_TRUE(near(shot.pixel(1152 + 64, 128), 128, 128, 128, 8));
    // The rim does not move: the corners stay background.
    EXPECT_TRUE(near(shot.pixel(1024 + 2, 2), 0, 0, 255)) << describe(shot.pixel(1026, 2));
}

TEST_F(CameraViewTest, AHiddenTextureKeepsItsStateAndDrawsNothing)
{
    CameraView* hidden = views["hidden"];
    QMap<quint8, PatternProvider::Source> sources;
    sources[2] = {{filled(48, 48, Qt::white)}, unscaledLens(48)};
    provider.publish(sources);
    QImage shot = grab();
    EXPECT_TRUE(hidden->hasTexture());
    EXPECT_EQ(hidden->textureWidth(), 48);
    EXPECT_TRUE(near(shot.pixel(1152, 384), 255, 255, 255));

    hidden->setShowTexture(false);
    shot = grab();
    saveScreenshot(shot, "hidden");
    EXPECT_TRUE(near(shot.pixel(1152, 384), 0, 0, 255)) << describe(shot.pixel(1152, 384));
    EXPECT_TRUE(hidden->hasTexture());
    EXPECT_EQ(hidden->textureWidth(), 48);

    // A texture but no geometry record: nothing to scale by, so nothing is drawn.
    hidden->setShowTexture(true);
    sources[2].withGeometry = false;
    provider.publish(sources);
    shot = grab();
    EXPECT_TRUE(hidden->hasTexture());
    EXPECT_TRUE(near(shot.pixel(1152, 384), 0, 0, 255)) << describe(shot.pixel(1152, 384));
}

TEST_F(CameraViewTest, TheFirstWidthComesWithTheFirstCompleteTexture)
{
    CameraView* late = views["late"];
    QList<int> widths;
    QList<bool> has;
    QObject receiver;
    QObject::connect(late, &CameraView::textureWidthChanged, &receiver, [&](int w) { widths.append(w); });
    QObject::connect(late, &CameraView::hasTextureChanged, &receiver, [&](bool h) { has.append(h); });

    QMap<quint8, PatternProvider::Source> sources;
    sources[0] = {{filled(64, 64, Qt::white)}, unscaledLens()};
    provider.publish(sources);
    grab();
    QCoreApplication::processEvents();
    EXPECT_TRUE(widths.isEmpty());
    EXPECT_FALSE(late->hasTexture());

    sources[3] = {{filled(32, 32, Qt::white)}, unscaledLens(32)};
    provider.publish(sources);
    grab();
    ASSERT_TRUE(waitFor([&] { return !widths.isEmpty(); }));
    EXPECT_EQ(widths, QList<int>{32});
    EXPECT_EQ(has, QList<bool>{true});
    grab();
    QCoreApplication::processEvents();
    EXPECT_EQ(widths.size(), 1) << "only a new width is announced";
}

TEST_F(CameraViewTest, ASourceIdKeepsItsLowEightBits)
{
    CameraView* plain = views["plain"];
    QSignalSpy changed(plain, &CameraView::sourceIdChanged);
    plain->setProperty("sourceId", 256u);
    EXPECT_EQ(plain->sourceId(), 0u);
    EXPECT_EQ(changed.count(), 0);
    plain->setProperty("sourceId", 258u);
    EXPECT_EQ(plain->sourceId(), 2u);
    EXPECT_EQ(changed.count(), 1);
}

TEST(CameraViewSetters, AnnounceOnlyChangesAndCountNaNAsOne)
{
    CameraView view;
    QSignalSpy zoom(&view, &CameraView::zoomChanged);
    QSignalSpy radius(&view, &CameraView::targetRadiusChanged);
    QSignalSpy shown(&view, &CameraView::showTextureChanged);
    QSignalSpy animate(&view, &CameraView::shouldAnimateChanged);
    view.setZoom(1);
    EXPECT_EQ(zoom.count(), 0) << "1 is the initial zoom";
    view.setZoom(std::nanf(""));
    view.setZoom(std::nanf(""));
    EXPECT_EQ(zoom.count(), 2);
    view.setTargetRadius(990);
    view.setTargetRadius(990);
    ASSERT_EQ(radius.count(), 1);
    EXPECT_EQ(radius.first().at(0).toFloat(), 990.0f);
    view.setShowTexture(true);
    EXPECT_EQ(shown.count(), 0);
    view.setShowTexture(false);
    EXPECT_EQ(shown.count(), 1);
    view.setShouldAnimate(true);
    view.setShouldAnimate(true);
    EXPECT_EQ(animate.count(), 1);
    EXPECT_TRUE(view.shouldAnimate());
}

struct YuvCase
{
    int y, u, v;
    int r, g, b;
};

// Each plane in its own RGBA texture: luma in red; NV12 chroma U in red, V in green; planar U in
// red and V in green of its own texture, its red a decoy at the neutral 128.
QVector<QImage> planes(int layout, const YuvCase& c)
{
    if (layout == 2) {
        return {filled(16, 16, QColor(c.y, 0, 0)), filled(16, 16, QColor(c.u, c.v, 0))};
    }
    return {filled(16, 16, QColor(c.y, 0, 0)), filled(16, 16, QColor(c.u, 0, 0)), filled(16, 16, QColor(128, c.v, 0))};
}

TEST_F(CameraViewTest, VideoRangeYuvBecomesFullRangeRgbInBothLayouts)
{
    const YuvCase cases[] = {
        {235, 128, 128, 255, 255, 255}, // white; chroma 128 adds nothing
        {16, 128, 128, 0, 0, 0},        // black
        {126, 128, 200, 229, 77, 128},  // V alone: red up, green down
        {126, 60, 128, 128, 151, 7},    // U alone: green up, blue down
    };
    int shots = 0;
    for (int layout : {0, 2, 1}) {
        for (const YuvCase& c : cases) {
            QMap<quint8, PatternProvider::Source> sources;
            if (layout == 0) {
                sources[0] = {{filled(16, 16, QColor(c.r, c.g, c.b))}, unscaledLens(16)};
            } else {
                sources[0] = {planes(layout, c), unscaledLens(16)};
            }
            provider.publish(sources, layout);
            const QImage shot = grab();
            saveScreenshot(shot, QString("layout%1_%2").arg(layout).arg(shots++));
            const QRgb centre = shot.pixel(512, 512);
            EXPECT_TRUE(near(centre, c.r, c.g, c.b, 2))
                << "layout " << layout << " yuv " << c.y << "," << c.u << "," << c.v << " gives " << describe(centre);
        }
    }
}

} // namespace
