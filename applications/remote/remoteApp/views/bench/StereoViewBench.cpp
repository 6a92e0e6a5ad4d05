// The stereo view's preview frame against a bare GL program doing the same job on the same
// context: a 1920 x 1080 stereo view in preview mode drawing both eyes from eight 1024 x 1024
// fisheye cameras into its two framebuffers (the whole Qt Quick frame, through a render control),
// against one full-screen pass per eye into two framebuffers of the same size that looks every
// pixel's view direction up in one 4096 x 2048 equirectangular panorama.
#include "CameraViewTypes.h"
#include "OffscreenQuickScene.h"
#include "PairedRatio.h"
#include "RatioReporter.h"
#include "SmokeFlag.h"
#include "SorvantaProvider.h"
#include "SorvantaView.h"
#include "SorvantaViewNode.h"

#include <QGuiApplication>
#include <QMatrix3x3>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickRenderControl>
#include <QQuickWindow>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int Width = 1920;
constexpr int Height = 1080;
constexpr int Cameras = 8;
constexpr int Picture = 1024;
constexpr int PanoramaWidth = 4096;
constexpr int PanoramaHeight = 2048;
// Half the eyes' field of view, as the view's eye frustum has it.
constexpr double HalfAngle = 0.915;
constexpr double ViewYaw = 30.0;

// Publishes the eight fisheye textures, every camera delivered, as a live provider does.
class BenchProvider : public SorvantaProvider
{
public:
    void setSelectedSources(SelectedSources) override {}
    using SorvantaProvider::setActiveSources;
    using SorvantaProvider::setCameraGeometry;
    using SorvantaProvider::setTextures;
};

struct Scene
{
    // The window's own target is the scene's; the view draws the eyes into its node's framebuffers.
    OffscreenQuickScene quick;
    QOpenGLFunctions* gl = nullptr;
    SorvantaView* view = nullptr;
    BenchProvider provider;
    GLuint cameraTextures[Cameras] = {};
    // The reference's panorama and its two eye framebuffers.
    GLuint panorama = 0;
    std::unique_ptr<QOpenGLFramebufferObject> leftEye;
    std::unique_ptr<QOpenGLFramebufferObject> rightEye;
    std::unique_ptr<QOpenGLShaderProgram> lookup;
};
Scene* scene = nullptr;

void publishCameras()
{
    QMap<quint8, SourceTexture> textures;
    QMap<quint8, CameraGeometry> geometry;
    QSet<quint8> ids;
    for (int c = 0; c < Cameras; ++c) {
        scene->cameraTextures[c] =
            scene->quick.makeTexture(Picture, Picture, cameraTestPicture(c, Picture), GL_CLAMP_TO_EDGE);
        SourceTexture t;
        t.size = QSize(Picture, Picture);
        t.sourceSize = t.size;
        t.texture = scene->cameraTextures[c];
        textures[quint8(c)] = t;
        // A calibrated fisheye around the horizon, as the preview delivers the rig.
        CameraGeometry g;
        g.sourceId = quint8(c);
        g.lensModel = 0;
        g.lensVariant = 0;
        g.yaw = float(c * 45);
        g.imageWidth = g.imageHeight = 2048;
        g.fx = g.fy = 590.9091f;
        g.k1 = 0.001f;
        g.cx = g.cy = 1024;
        g.fieldOfView = 195;
        g.rectWidth = g.rectHeight = 1;
        geometry[quint8(c)] = g;
        ids.insert(quint8(c));
    }
    scene->provider.setTextures(textures);
    scene->provider.setCameraGeometry(geometry);
    scene->provider.setActiveSources(ids);
}

bool makeStereoView()
{
    const char* const qml = R"(
import QtQuick 2.15
import SorvantaView 1.0
Item {
    width: 1920; height: 1080
    property alias provider: view.sorvantaProvider
    OVRDevice { id: device }
    SorvantaView { id: view; objectName: "view"; anchors.fill: parent; preview: true; ovr: device }
}
)";
    if (!scene->quick.load(qml)) {
        return false;
    }
    QQuickItem* root = scene->quick.root();
    root->setProperty("provider", QVariant::fromValue<QObject*>(&scene->provider));
    scene->view = root->findChild<SorvantaView*>("view");
    if (scene->view == nullptr) {
        return false;
    }
    scene->view->setYaw(ViewYaw);
    scene->quick.initialize();
    return true;
}

const char* const LookupVertex = "attribute vec2 position;\n"
                                 "varying vec2 ndc;\n"
                                 "void main() { ndc = position; gl_Position = vec4(position, 0.0, 1.0); }\n";

// Every pixel's ray through the eye's frustum, turned by the view, to longitude and latitude.
const char* const LookupFragment = "uniform sampler2D panorama;\n"
                                   "uniform mat3 rayToWorld;\n"
                                   "uniform vec2 halfExtent;\n"
                                   "varying vec2 ndc;\n"
                                   "void main()\n"
                                   "{\n"
                                   "    vec3 d = normalize(rayToWorld * vec3(ndc * halfExtent, -1.0));\n"
                                   "    float lon = atan(d.x, -d.z);\n"
                                   "    float lat = asin(clamp(d.y, -1.0, 1.0));\n"
                                   "    gl_FragColor = texture2D(panorama, vec2(0.5 + lon * 0.15915494, "
                                   "0.5 - lat * 0.31830989));\n"
                                   "}\n";

bool makeReference()
{
    std::vector<uint8_t> pixels(size_t(PanoramaWidth) * PanoramaHeight * 4);
    for (int y = 0; y < PanoramaHeight; ++y) {
        for (int x = 0; x < PanoramaWidth; ++x) {
            uint8_t* p = &pixels[(size_t(y) * PanoramaWidth + x) * 4];
            p[0] = uint8_t(x / 16);
            p[1] = uint8_t(y / 8);
            p[2] = uint8_t((x ^ y) & 0xff);
            p[3] = 255;
        }
    }
    scene->panorama = scene->quick.makeTexture(PanoramaWidth, PanoramaHeight, pixels, GL_CLAMP_TO_EDGE);
    scene->leftEye = std::make_unique<QOpenGLFramebufferObject>(Width, Height);
    scene->rightEye = std::make_unique<QOpenGLFramebufferObject>(Width, Height);
    scene->lookup = std::make_unique<QOpenGLShaderProgram>();
    scene->lookup->addShaderFromSourceCode(QOpenGLShader::Vertex, LookupVertex);
    scene->lookup->addShaderFromSourceCode(QOpenGLShader::Fragment, LookupFragment);
    scene->lookup->bindAttributeLocation("position", 0);
    if (!scene->lookup->link()) {
        std::fprintf(stderr, "%s\n", qPrintable(scene->lookup->log()));
        return false;
    }
    return true;
}

bool makeScene()
{
    if (!scene->quick.open(Width, Height)) {
        return false;
    }
    scene->gl = scene->quick.gl;
    publishCameras();
    return makeStereoView() && makeReference();
}

void stereoFrame()
{
    scene->view->update();
    scene->quick.renderFrame();
}

// The reference's ray matrix for an eye: the view turned by yaw about the vertical axis.
QMatrix3x3 rayToWorld(double yawDegrees)
{
    QMatrix4x4 m;
    m.rotate(float(yawDegrees), 0, 1, 0);
    return m.normalMatrix();
}

void equirectangularPass()
{
    const GLfloat quad[] = {-1, -1, 1, -1, -1, 1, 1, 1};
    const float extent = float(std::tan(HalfAngle));
    scene->gl->glDisable(GL_DEPTH_TEST);
    scene->gl->glDisable(GL_BLEND);
    scene->gl->glDisable(GL_STENCIL_TEST);
    scene->lookup->bind();
    scene->lookup->setUniformValue("panorama", 0);
    scene->lookup->setUniformValue("halfExtent", extent, extent);
    scene->gl->glActiveTexture(GL_TEXTURE0);
    scene->gl->glBindTexture(GL_TEXTURE_2D, scene->panorama);
    scene->gl->glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, quad);
    scene->gl->glEnableVertexAttribArray(0);
    for (QOpenGLFramebufferObject* eye : {scene->leftEye.get(), scene->rightEye.get()}) {
        eye->bind();
        scene->gl->glViewport(0, 0, Width, Height);
        scene->lookup->setUniformValue("rayToWorld", rayToWorld(ViewYaw));
        scene->gl->glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }
    scene->gl->glDisableVertexAttribArray(0);
    scene->lookup->release();
    QOpenGLFramebufferObject::bindDefault();
    scene->gl->glFinish();
}

// True when the picture's middle pixel is not black.
bool drawnAtCentre(const QImage& image)
{
    return !image.isNull() && (image.pixel(image.width() / 2, image.height() / 2) & 0xFFFFFF) != 0;
}

void stereoView(benchmark::State& state)
{
    // The first frames build the cameras, select them and lay their layer down.
    for (int i = 0; i < 3; ++i) {
        stereoFrame();
    }
    SorvantaViewNode* node = scene->view->currentNode();
    if (!node || node->nodeSize() != QSize(Width, Height) || !drawnAtCentre(node->framebufferImage(0)) ||
        !drawnAtCentre(node->framebufferImage(1))) {
        state.SkipWithError("the stereo view drew no eye");
        return;
    }
    for (auto _ : state) {
        stereoFrame();
    }
    state.SetItemsProcessed(state.iterations() * 2);
}

void equirectangular(benchmark::State& state)
{
    equirectangularPass();
    if (!drawnAtCentre(scene->leftEye->toImage()) || !drawnAtCentre(scene->rightEye->toImage())) {
        state.SkipWithError("the equirectangular pass drew no eye");
        return;
    }
    for (auto _ : state) {
        equirectangularPass();
    }
    state.SetItemsProcessed(state.iterations() * 2);
}

} // namespace

BENCHMARK(stereoView)->Unit(benchmark::kMillisecond);
BENCHMARK(equirectangular)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const bool smoke = takeSmokeFlag(&argc, argv);
    benchmark::Initialize(&argc, argv);
    registerCameraViewTypes();
    Scene made;
    scene = &made;
    if (!makeScene()) {
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printPairedRatio("stereo frame / equirectangular pass", stereoFrame, equirectangularPass, smoke ? 3 : 41);
    scene->lookup.reset();
    scene->leftEye.reset();
    scene->rightEye.reset();
    scene->quick.close();
    benchmark::Shutdown();
    return 0;
}
