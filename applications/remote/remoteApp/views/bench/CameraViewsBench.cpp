// The views' two draw paths against a bare GL program doing the same job on the same context:
// eight camera views with 1024 x 1024 fisheye pictures in a 1920 x 1080 Qt Quick window, frame by
// frame, against eight textured quads at the same places; one fisheye camera-renderer draw into a
// 1920 x 1080 framebuffer against one full-screen textured quad.
#include "CameraRenderer.h"
#include "CameraView.h"
#include "CameraViewTypes.h"
#include "OffscreenQuickScene.h"
#include "PairedRatio.h"
#include "RatioReporter.h"
#include "SmokeFlag.h"
#include "SorvantaProvider.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickRenderControl>
#include <QQuickWindow>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int Width = 1920;
constexpr int Height = 1080;
// The QML text in makeScene() repeats this count and the window and cell sizes as literals, so
// change them together.
constexpr int Cameras = 8;
constexpr int Picture = 1024;

// Publishes the benchmark's textures as a live provider would.
class BenchProvider : public SorvantaProvider
{
public:
    // The textures are published once and stay the same, so a selection has nothing to change.
    void setSelectedSources(SelectedSources) override {}
    using SorvantaProvider::setCameraGeometry;
    using SorvantaProvider::setTextures;
};

// Everything the rows share: one context, its framebuffer, the window the render control draws
// into the framebuffer, and the eight pictures.
struct Scene
{
    OffscreenQuickScene quick;
    QOpenGLFunctions* gl = nullptr;
    BenchProvider provider;
    GLuint textures[Cameras] = {};
    // Not owned: these point at items of the loaded QML scene and are valid while it is open.
    QList<CameraView*> views;
};
// Points at main()'s local Scene; the functions below use it without a null check, so it must be
// set before any of them runs.
Scene* scene = nullptr;

// Cell of camera i in a 4 x 2 grid.
QRect cell(int i)
{
    // Camera 5 falls in column 1, row 1: x 480, y 540, 480 wide and 540 high, matching the QML
    // delegate's place.
    return QRect((i % 4) * Width / 4, (i / 4) * Height / 2, Width / 4, Height / 2);
}

// The order matters: opening the scene provides the GL context that the textures need, and the
// provider is filled before the QML that refers to it is loaded. On false, main() gives up without
// running a benchmark.
bool makeScene()
{
    if (!scene->quick.open(Width, Height)) {
        return false;
    }
    scene->gl = scene->quick.gl;

    QMap<quint8, SourceTexture> published;
    QMap<quint8, CameraGeometry> geometry;
    for (int c = 0; c < Cameras; ++c) {
        scene->textures[c] = scene->quick.makeTexture(Picture, Picture, cameraTestPicture(c, Picture));
        SourceTexture t;
        t.size = QSize(Picture, Picture);
        t.sourceSize = t.size;
        t.texture = scene->textures[c];
        published[quint8(c)] = t;
        CameraGeometry g;
        // The geometry describes a 2048-pixel image although the texture is 1024 wide, so a centre
        // of 1024 is the middle of the image.
        g.imageWidth = g.imageHeight = 2048;
        g.fx = 600;
        g.cx = g.cy = 1024;
        g.fieldOfView = 195;
        g.roll = 0;
        g.rectWidth = g.rectHeight = 1;
        geometry[quint8(c)] = g;
    }
    scene->provider.setTextures(published);
    scene->provider.setCameraGeometry(geometry);

    const char* const qml = R"(
import QtQuick 2.15
import XVT 1.0
Item {
    width: 1920; height: 1080
    Repeater {
        model: 8
        CameraView {
            x: (index % 4) * 480; y: Math.floor(index / 4) * 540; width: 480; height: 540
            provider: benchProvider; sourceId: index
        }
    }
}
)";
    const auto publishProvider = [](QQmlEngine& engine) {
        // The context takes no ownership of the provider, which therefore has to outlive the QML
        // engine's use of it.
        engine.rootContext()->setContextProperty("benchProvider", &scene->provider);
    };
    if (!scene->quick.load(qml, publishProvider)) {
        return false;
    }
    for (QQuickItem* child : scene->quick.root()->childItems()) {
        // The Repeater is itself a child item of the root beside the views it makes; the cast
        // leaves it out.
        if (auto* view = qobject_cast<CameraView*>(child)) {
            scene->views.append(view);
        }
    }
    scene->quick.initialize();
    if (scene->views.size() != Cameras) {
        std::fprintf(stderr, "%d camera views instead of %d\n", int(scene->views.size()), Cameras);
        return false;
    }
    return true;
}

void renderFrame()
{
    for (CameraView* view : qAsConst(scene->views)) {
        // Marks the item dirty so that its scene-graph node is updated again in this frame;
        // otherwise an unchanged scene would skip that part of the work being measured.
        view->update();
    }
    scene->quick.renderFrame();
}

// True when the framebuffer's pixel at (x, y), counted from the top, is not the black background.
bool drawnAt(int x, int y)
{
    scene->quick.target()->bind();
    GLubyte pixel[4] = {};
    // GL counts rows from the bottom, so y 0 reads row 1079.
    scene->gl->glReadPixels(x, Height - 1 - y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
    return pixel[0] != 0 || pixel[1] != 0 || pixel[2] != 0;
}

void cameraViews(benchmark::State& state)
{
    // An untimed frame first, so that one-time setup stays out of the measurement and there is a
    // picture to check at the centre of each cell.
    renderFrame();
    for (int c = 0; c < Cameras; ++c) {
        if (!drawnAt(cell(c).center().x(), cell(c).center().y())) {
            state.SkipWithError("a camera view drew nothing");
            return;
        }
    }
    for (auto _ : state) {
        renderFrame();
    }
    // Counts views rather than frames: 100 iterations are 800 items, the same as in bareQuads().
    state.SetItemsProcessed(state.iterations() * Cameras);
}

// A plain program that only samples its texture over a rectangle.
QOpenGLShaderProgram* quadProgram()
{
    static QOpenGLShaderProgram* program = [] {
        auto* p = new QOpenGLShaderProgram;
        p->addShaderFromSourceCode(QOpenGLShader::Vertex, "attribute vec2 position;\n"
                                                          "attribute vec2 texCoord;\n"
                                                          "varying vec2 coord;\n"
                                                          "void main() { coord = texCoord; "
                                                          "gl_Position = vec4(position, 0.0, 1.0); }\n");
        p->addShaderFromSourceCode(QOpenGLShader::Fragment, "uniform sampler2D tex;\n"
                                                            "varying vec2 coord;\n"
                                                            "void main() { gl_FragColor = texture2D(tex, coord); }\n");
        // Attribute locations take effect at the next link, so they are bound before it;
        // drawQuad() relies on 0 and 1.
        p->bindAttributeLocation("position", 0);
        p->bindAttributeLocation("texCoord", 1);
        p->link();
        return p;
    }();
    return program;
}

// Draws a textured rectangle given in pixels of the framebuffer.
void drawQuad(GLuint texture, const QRect& r)
{
    // Pixels from the top left become clip coordinates with y up: cell 5 runs from x -0.5 to 0 and
    // y 0 to -1. The far edge is left plus width because QRect::right() is one pixel less.
    const float x0 = 2.0f * r.left() / Width - 1, x1 = 2.0f * (r.left() + r.width()) / Width - 1;
    const float y0 = 1 - 2.0f * r.top() / Height, y1 = 1 - 2.0f * (r.top() + r.height()) / Height;
    const GLfloat vertices[] = {x0, y0, 0, 0, x1, y0, 1, 0, x0, y1, 0, 1, x1, y1, 1, 1};
    scene->gl->glBindTexture(GL_TEXTURE_2D, texture);
    // Stride 16 is four floats, position then texture coordinate. The pointers are to client
    // memory, so no vertex buffer may be bound, and the array must live until the draw call
    // returns.
    scene->gl->glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, vertices);
    scene->gl->glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 16, vertices + 2);
    scene->gl->glEnableVertexAttribArray(0);
    scene->gl->glEnableVertexAttribArray(1);
    scene->gl->glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    scene->gl->glDisableVertexAttribArray(0);
    scene->gl->glDisableVertexAttribArray(1);
}

// Sets the state a bare frame depends on afresh, since a Qt Quick frame drawn in between may have
// left other settings. The black clear is the background that drawnAt() tests against.
void beginBareFrame()
{
    scene->quick.target()->bind();
    scene->gl->glViewport(0, 0, Width, Height);
    scene->gl->glDisable(GL_DEPTH_TEST);
    scene->gl->glDisable(GL_BLEND);
    scene->gl->glClearColor(0, 0, 0, 1);
    scene->gl->glClear(GL_COLOR_BUFFER_BIT);
}

void bareQuadsFrame()
{
    QOpenGLShaderProgram* program = quadProgram();
    beginBareFrame();
    program->bind();
    // The sampler reads unit 0, while drawQuad() binds to whichever unit is active, so unit 0 has
    // to be the active one.
    program->setUniformValue("tex", 0);
    for (int c = 0; c < Cameras; ++c) {
        drawQuad(scene->textures[c], cell(c));
    }
    program->release();
    // Waits for the GPU to finish, so the time covers the drawing and not just the issuing of
    // commands.
    scene->gl->glFinish();
}

void bareQuads(benchmark::State& state)
{
    for (auto _ : state) {
        bareQuadsFrame();
    }
    state.SetItemsProcessed(state.iterations() * Cameras);
}

// The fisheye renderer of the sphere rows, made on first use with the context current.
CameraRenderer& fisheye()
{
    // main() deletes this object at the end; the static pointer is not reset, so fisheye() must
    // not be used after that.
    static CameraRenderer* renderer = [] {
        auto* r = new CameraRenderer(3.316125578789445, "equisolid");
        r->setPixelLayout(0);
        QMatrix4x4 mvp;
        // 90 degrees is the vertical angle; at 16:9 the horizontal one is about 121 degrees.
        mvp.perspective(90, float(Width) / Height, 0.1f, 10);
        r->setMVP(mvp);
        return r;
    }();
    return *renderer;
}

void sphereFrame()
{
    beginBareFrame();
    // The renderer is given no texture name; it samples what is bound here, one texture for layout
    // 0.
    scene->gl->glBindTexture(GL_TEXTURE_2D, scene->textures[0]);
    // The opaque quads need no blending; the edge band blends premultiplied.
    fisheye().drawOpaque();
    scene->gl->glEnable(GL_BLEND);
    scene->gl->glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    fisheye().drawTranslucent();
    scene->gl->glFinish();
}

void sphereDraw(benchmark::State& state)
{
    sphereFrame(); // builds the mesh and the program
    // A blank picture would still yield a time, so the middle pixel is checked before timing
    // starts.
    if (!drawnAt(Width / 2, Height / 2)) {
        state.SkipWithError("the sphere drew nothing");
        return;
    }
    for (auto _ : state) {
        sphereFrame();
    }
}

void fullScreenQuadFrame()
{
    QOpenGLShaderProgram* program = quadProgram();
    beginBareFrame();
    program->bind();
    program->setUniformValue("tex", 0);
    // The whole framebuffer maps to -1 to 1 on both axes, so this quad shades as many pixels as
    // the eight cells together.
    drawQuad(scene->textures[0], QRect(0, 0, Width, Height));
    program->release();
    scene->gl->glFinish();
}

void fullScreenQuad(benchmark::State& state)
{
    for (auto _ : state) {
        fullScreenQuadFrame();
    }
}

} // namespace

BENCHMARK(cameraViews)->Unit(benchmark::kMillisecond);
BENCHMARK(bareQuads)->Unit(benchmark::kMillisecond);
BENCHMARK(sphereDraw)->Unit(benchmark::kMillisecond);
BENCHMARK(fullScreenQuad)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const bool smoke = takeSmokeFlag(&argc, argv);
    benchmark::Initialize(&argc, argv);
    // Must come before makeScene(), whose QML imports XVT 1.0 and uses CameraView.
    registerCameraViewTypes();
    Scene made;
    scene = &made;
    if (!makeScene()) {
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // A smoke run takes 3 pairs in place of 41, enough to go through both comparisons quickly.
    const int pairs = smoke ? 3 : 41;
    printPairedRatio("eight camera views / eight bare quads", renderFrame, bareQuadsFrame, pairs);
    printPairedRatio("sphere draw / full-screen quad", sphereFrame, fullScreenQuadFrame, pairs);
    // Deleted while the scene is still open, because releasing GL objects needs their context.
    delete &fisheye();
    // Closed explicitly while the provider is alive: Scene's members are destroyed in reverse
    // order, which would otherwise take the provider away before the quick scene.
    scene->quick.close();
    benchmark::Shutdown();
    return 0;
}
