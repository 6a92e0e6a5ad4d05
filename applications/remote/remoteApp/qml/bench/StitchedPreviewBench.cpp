// The stitched preview's shader as the program runs it, blending only inside the seams' bands,
// against the same shader blending at every pixel (each pixel blurs both sensors of its nearest
// seam, 289 reads a sensor): a 1920 x 960 right-eye panorama from four 1024 x 1024 sensor pictures,
// each frame drawn through the Qt Quick scene graph by a render control. Below 1 the band
// confinement pays.
#include "OffscreenQuickScene.h"
#include "PairedRatio.h"
#include "RatioReporter.h"
#include "SmokeFlag.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QQmlEngine>
#include <QQuickImageProvider>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

// Edge of a square sensor picture in pixels. At four bytes a pixel a row is 4096 bytes, without
// padding.
constexpr int Picture = 1024;

// The sensors' pictures for the scene's Image items, "image://sensors/<n>".
class SensorPictures : public QQuickImageProvider
{
public:
    // The Image type makes the engine ask through requestImage() and not for a pixmap or a
    // texture.
    SensorPictures()
        : QQuickImageProvider(QQuickImageProvider::Image)
    {
    }

    // id is what follows the provider's name in the address, here "0" to "3" from the Repeater's
    // index. The requested size is ignored; the real one is reported through size.
    QImage requestImage(const QString& id, QSize* size, const QSize&) override
    {
        const std::vector<uint8_t> pixels = cameraTestPicture(id.toInt(), Picture);
        QImage image(pixels.data(), Picture, Picture, QImage::Format_RGBA8888);
        *size = image.size();
        // The QImage above merely wraps the vector's memory, which is freed on return; the copy
        // owns its pixels.
        return image.copy();
    }
};

// The shader file with each pixel blended at its nearest seam rather than only inside the bands.
// Outside a band both bands' weights are 0 or 1, so the picture is the same.
QByteArray blendEverywhereShader(const QByteArray& banded)
{
    // Picks the nearest seam by the halfway points between neighbours. With the scene's midpoints
    // -102.5, -42.5 and 42.5 the limits are -141.25, -72.5, 0 and 111.25 degrees, so a yaw of -100
    // goes to seam1. The back seam is met at both ends, as -180 and as 180.
    const QByteArray everywhere = R"(
highp vec4 blendedEverywhere(highp float yaw)
{
    if (yaw < 0.5 * (-180.0 + seam1midpoint))
        return backSeam(-180.0, yaw);
    if (yaw < 0.5 * (seam1midpoint + seam2midpoint))
        return seam1(yaw);
    if (yaw < 0.5 * (seam2midpoint + seam3midpoint))
        return seam2(yaw);
    if (yaw < 0.5 * (seam3midpoint + 180.0))
        return seam3(yaw);
    return backSeam(180.0, yaw);
}

)";
    QByteArray shader = banded;
    const int mainAt = shader.indexOf("void main()");
    // An empty result means that the shader has no main() or that main() lacks the expected call;
    // makeScene() then gives up rather than compare two equal shaders.
    if (mainAt < 0 || shader.indexOf("stitchedColour(360.0", mainAt) < 0) {
        return {};
    }
    shader.insert(mainAt, everywhere);
    // The insertion moved main() back, so the search starts again behind the inserted text. Just
    // the function's name is replaced, and the argument in the brackets stays as it was.
    const int callAt = shader.indexOf("stitchedColour(360.0", mainAt + everywhere.size());
    shader.replace(callAt, int(qstrlen("stitchedColour")), "blendedEverywhere");
    return shader;
}

// Both Loaders build the same component, so the sides differ in nothing but the fragment shader,
// which makeScene() sets afterwards. The aliases let C++ reach the Loaders by name. The Image
// items are hidden and serve as texture sources; they load synchronously, so they are ready for
// the first frame.
const char* const kScene = R"(
import QtQuick 2.4
Item {
    id: scene
    property alias banded: banded
    property alias everywhere: everywhere
    Repeater {
        id: pictures
        model: 4
        Image { source: "image://sensors/" + index; visible: false; asynchronous: false }
    }
    Component {
        id: eyeShader
        ShaderEffect {
            anchors.fill: parent
            property variant camera1
            property variant camera2
            property variant camera3
            property variant camera4
            property real cameraDirection1: -90.0
            property real cameraDirection2: -30.0
            property real cameraDirection3: 30.0
            property real cameraDirection4: 90.0
            property real cameraConvergence1: 1.0
            property real cameraConvergence2: 1.0
            property real cameraConvergence3: 1.0
            property real cameraConvergence4: 1.0
            property real seam1midpoint: -102.5
            property real seam2midpoint: -42.5
            property real seam3midpoint: 42.5
            property real seam1width: 25
            property real seam2width: 25
            property real seam3width: 25
            property real backseamConvergence: 1.0
            property real backseamwidth: 4.0
            property real fov: 195.0
            property bool seamSmoothing: true
        }
    }
    Loader { id: banded; anchors.fill: parent; sourceComponent: eyeShader }
    Loader { id: everywhere; anchors.fill: parent; sourceComponent: eyeShader; visible: false }
    // The pictures exist once the scene is complete.
    Component.onCompleted: {
        for (var i = 0; i < 4; ++i) {
            banded.item["camera" + (i + 1)] = pictures.itemAt(i)
            everywhere.item["camera" + (i + 1)] = pictures.itemAt(i)
        }
    }
}
)";

struct Scene
{
    OffscreenQuickScene quick;
    QQuickItem* banded = nullptr;
    QQuickItem* everywhere = nullptr;
};
// The frame functions take no arguments, so they find the scene here. It points to a local of
// main(), which sets it before makeScene() and outlives the runs.
Scene* scene = nullptr;

// Keeps one of the two effects visible, so that a frame pays for one shader and not for both.
void show(QQuickItem* shown, QQuickItem* hidden)
{
    hidden->setVisible(false);
    shown->setVisible(true);
    scene->quick.renderFrame();
}

void bandedFrame()
{
    show(scene->banded, scene->everywhere);
}

void everywhereFrame()
{
    show(scene->everywhere, scene->banded);
}

// Builds everything the frames need and returns false at the first step that fails. The order
// matters: the window is opened, the scene loaded, the shaders set on the loaded items, and then
// the scene initialised.
bool makeScene(int width, int height)
{
    QFile file(QStringLiteral(":/StitchedImage.frag"));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "the stitching shader is not in the resources\n");
        return false;
    }
    const QByteArray banded = file.readAll();
    const QByteArray everywhere = blendEverywhereShader(banded);
    if (everywhere.isEmpty()) {
        std::fprintf(stderr, "the stitching shader has no main that calls stitchedColour\n");
        return false;
    }
    if (!scene->quick.open(width, height)) {
        return false;
    }
    // The provider has to be on the engine before the scene loads, since its Images ask for their
    // pictures during the load. The engine takes ownership of it.
    const auto prepare = [](QQmlEngine& engine) { engine.addImageProvider("sensors", new SensorPictures); };
    if (!scene->quick.load(kScene, prepare)) {
        return false;
    }
    QQuickItem* root = scene->quick.root();
    // The Loaders and their effects fill their parent, so sizing the root sizes the whole scene.
    root->setSize(QSizeF(width, height));
    scene->banded = root->property("banded").value<QQuickItem*>();
    scene->everywhere = root->property("everywhere").value<QQuickItem*>();
    // A Loader's item is its child; value(0) gives null when nothing was loaded, which the check
    // below catches.
    QQuickItem* bandedShader = scene->banded->childItems().value(0);
    QQuickItem* everywhereShader = scene->everywhere->childItems().value(0);
    if (!bandedShader || !everywhereShader) {
        std::fprintf(stderr, "the scene has no shader items\n");
        return false;
    }
    bandedShader->setProperty("fragmentShader", banded);
    everywhereShader->setProperty("fragmentShader", everywhere);
    scene->quick.initialize();
    return true;
}

// Both sides draw the same panorama, and a sensor picture shows in it.
bool drewPanorama(QImage* banded)
{
    bandedFrame();
    *banded = scene->quick.target()->toImage();
    everywhereFrame();
    const QImage everywhere = scene->quick.target()->toImage();
    // A centre that is pure black is taken as a panorama without any sensor picture, in which case
    // equal images would prove nothing.
    const QRgb centre = banded->pixel(banded->width() / 2, banded->height() / 2);
    if (qRed(centre) + qGreen(centre) + qBlue(centre) == 0) {
        std::fprintf(stderr, "the panorama shows no picture\n");
        return false;
    }
    int differing = 0;
    // Samples every seventh pixel both ways, 275 x 138 points at full size. A channel may be off
    // by up to 2, which leaves room for rounding in the two ways of blending.
    for (int y = 0; y < banded->height(); y += 7) {
        for (int x = 0; x < banded->width(); x += 7) {
            const QRgb a = banded->pixel(x, y);
            const QRgb b = everywhere.pixel(x, y);
            if (qAbs(qRed(a) - qRed(b)) > 2 || qAbs(qGreen(a) - qGreen(b)) > 2 || qAbs(qBlue(a) - qBlue(b)) > 2) {
                ++differing;
            }
        }
    }
    if (differing > 0) {
        std::fprintf(stderr, "%d sampled pixels differ between the two shaders\n", differing);
        return false;
    }
    return true;
}

void stitchedPreview(benchmark::State& state)
{
    for (auto _ : state) {
        bandedFrame();
    }
}

void blendEverywhere(benchmark::State& state)
{
    for (auto _ : state) {
        everywhereFrame();
    }
}

} // namespace

BENCHMARK(stitchedPreview)->Unit(benchmark::kMillisecond);
BENCHMARK(blendEverywhere)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    // Taken out before benchmark::Initialize() goes through the same arguments.
    const bool smoke = takeSmokeFlag(&argc, argv);
    benchmark::Initialize(&argc, argv);
    Scene made;
    scene = &made;
    // A smoke run draws a tenth of the panorama's width and height.
    if (!makeScene(smoke ? 192 : 1920, smoke ? 96 : 960)) {
        return 1;
    }
    QImage shown;
    // Checked before any timing: the ratio means something only if both sides draw the same
    // picture.
    if (!drewPanorama(&shown)) {
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    printPairedRatio("stitched preview / blend everywhere", bandedFrame, everywhereFrame, smoke ? 3 : 15);
    scene->quick.close();
    benchmark::Shutdown();
    return 0;
}
