#include "CameraParameters.h"
#include "Datastorage.h"
#include "FlowCreator.h"
#include "FlowFilter.h"
#include "FlowUpscaler.h"
#include "GaussianBlur.h"
#include "GroundTruthPanorama.h"
#include "PanoramaTestSupport.h"
#include "ResourceManager.h"
#include "SphericalStereoPanorama.h"
#include "StitcherException.h"
#include "StitcherRig.h"

#include <QtCore/qfloat16.h>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

// Both eyes rendered from the synthetic rig with exact flows written straight into the flow
// filter's output, held against the rig's ground-truth panoramas.
namespace {

constexpr int kCameraSize = 256;
constexpr size_t W = 720;
constexpr size_t H = 360;
constexpr float kCode = 1.0f / 255.0f;

RigScene::NearBox seamBox()
{
    // A box one metre out at the yaw of the first seams of both eyes (-55 to -30 degrees).
    RigScene::NearBox box{};
    const float yaw = -42.5f * 3.14159265f / 180.0f;
    box.centre = QVector3D(std::sin(yaw) * 1.0f, 0.0f, std::cos(yaw) * 1.0f);
    box.size = QVector3D(0.25f, 0.3f, 0.25f);
    box.colour[0] = 1.0f;
    box.colour[1] = 0.2f;
    box.colour[2] = 1.0f;
    return box;
}

StitcherRig& farRig()
{
    static StitcherRig rig(kCameraSize);
    return rig;
}

StitcherRig& boxRig()
{
    static StitcherRig rig(kCameraSize, 20.0, seamBox());
    return rig;
}

// The exact flows of the six radial slices at the prepared views' own size, once per rig.
const std::vector<std::vector<float>>& exactFlows(StitcherRig& rig, const Datastorage& store, int side)
{
    static std::map<StitcherRig*, std::vector<std::vector<float>>> cache;
    std::vector<std::vector<float>>& flows = cache[&rig];
    if (flows.empty()) {
        for (int i = 0; i < 6; ++i) {
            const Slice slice = store.sliceLayout().slices.value(i);
            std::vector<float> rgba(static_cast<size_t>(side) * side * 4, 0.0f);
            for (int y = 0; y < side; ++y) {
                for (int x = 0; x < side; ++x) {
                    float u = 0.0f;
                    float v = 0.0f;
                    if (rig.analyticFlow(slice, side, 1.0f, static_cast<float>(x), static_cast<float>(y), &u, &v)) {
                        rgba[(static_cast<size_t>(y) * side + x) * 4] = u;
                        rgba[(static_cast<size_t>(y) * side + x) * 4 + 1] = v;
                    }
                }
            }
            flows.push_back(std::move(rgba));
        }
    }
    return flows;
}

// One panorama bound to a store of the rig's cameras, with the rig's images and a flow filter
// whose output flows are the exact ones.
struct RigRender
{
    RigRender(StitcherRig& rig, const std::function<void(StitcherParameters&)>& adjust = {})
        : kernels(*SharedKernels::get())
    {
        rig.configure(parameters);
        parameters.panoramaOutputWidth = W;
        parameters.panoramaOutputHeight = H;
        if (adjust) {
            adjust(parameters);
        }
        store = std::make_unique<Datastorage>(&parameters);
        rig.fill(*store);
        store->updateSliceLayout(false, 90.0f, -90.0f, 6);
        panorama.initialize(store.get(), &kernels, &parameters);
        for (int i = 0; i < StitcherRig::cameraCount; ++i) {
            const std::vector<float>& pixels = rig.image(i);
            std::vector<qfloat16> halves(pixels.begin(), pixels.end());
            images.push_back(std::make_unique<TestImage>(kernels, kCameraSize, kCameraSize,
                                                         SphericalStereoPanorama::rgbaHalf, halves.data()));
            cameras[i] = images.back()->mem;
        }
        filter = std::make_unique<FlowFilter>(store.get(), &kernels, &parameters);
        const int side = static_cast<int>(store->cameraParameters(0).circleDiameter);
        filter->width = static_cast<size_t>(side);
        filter->height = static_cast<size_t>(side);
        const cl_image_format format{CL_RGBA, CL_FLOAT};
        for (const std::vector<float>& flow : exactFlows(rig, *store, side)) {
            cl_int status = CL_SUCCESS;
            cl_mem image = ResourceManager::createImage2D(kernels.context, CL_MEM_READ_WRITE, &format, side, side, 0,
                                                          nullptr, &status, "EyeRenderTest");
            EXPECT_EQ(status, CL_SUCCESS);
            const size_t origin[3] = {0, 0, 0};
            const size_t region[3] = {static_cast<size_t>(side), static_cast<size_t>(side), 1};
            EXPECT_EQ(clEnqueueWriteImage(kernels.hostQueue, image, CL_TRUE, origin, region, 0, 0, flow.data(), 0,
                                          nullptr, nullptr),
                      CL_SUCCESS);
            filter->filteredFlows.append(image);
        }
    }

    std::vector<float> eye(int index)
    {
        return readHalfImage(kernels, index == 0 ? panorama.leftEye : panorama.rightEye, W, H);
    }

    Kernels& kernels;
    StitcherParameters parameters;
    std::unique_ptr<Datastorage> store;
    SphericalStereoPanorama panorama;
    std::vector<std::unique_ptr<TestImage>> images;
    SphericalStereoPanorama::CameraImages cameras{};
    std::unique_ptr<FlowFilter> filter;
};

size_t column(float yaw)
{
    const double c = std::floor((yaw + 180.0) * W / 360.0);
    return static_cast<size_t>((static_cast<long>(c) % static_cast<long>(W) + W) % W);
}

// Mean absolute colour error over the columns [first, first + count) (wrapping) and the rows
// within 60 degrees of the horizon, in code values of 1/255.
double meanError(const std::vector<float>& a, const std::vector<float>& b, long first, long count)
{
    double sum = 0.0;
    size_t n = 0;
    for (size_t y = H / 6; y < H - H / 6; ++y) {
        for (long i = 0; i < count; ++i) {
            const size_t x = static_cast<size_t>(((first + i) % static_cast<long>(W) + W) % W);
            for (int c = 0; c < 3; ++c) {
                sum += std::fabs(a[(y * W + x) * 4 + c] - b[(y * W + x) * 4 + c]);
                ++n;
            }
        }
    }
    return n > 0 ? sum / n / kCode : 0.0;
}

// Mean absolute colour step between each column and the one before it, over the same rows.
std::vector<double> columnSteps(const std::vector<float>& image)
{
    std::vector<double> steps(W, 0.0);
    for (size_t x = 0; x < W; ++x) {
        const size_t before = (x + W - 1) % W;
        double sum = 0.0;
        for (size_t y = H / 6; y < H - H / 6; ++y) {
            for (int c = 0; c < 3; ++c) {
                sum += std::fabs(image[(y * W + x) * 4 + c] - image[(y * W + before) * 4 + c]);
            }
        }
        steps[x] = sum / (3.0 * static_cast<double>(H - H / 3));
    }
    return steps;
}

// Centroid (column, row) of the pixels whose colour leans towards rgb as a marker's does, in a
// window of +-12 degrees about (yaw, pitch); false when none is found.
bool markerCentroid(const std::vector<float>& image, const RigScene::Marker& marker, double* cx, double* cy)
{
    const double perDegree = static_cast<double>(W) / 360.0;
    const double centreX = (marker.yaw + 180.0) * perDegree;
    const double centreY = (90.0 - marker.pitch) * perDegree;
    const float mean = (marker.colour[0] + marker.colour[1] + marker.colour[2]) / 3.0f;
    double sx = 0.0;
    double sy = 0.0;
    double total = 0.0;
    for (long dy = -24; dy <= 24; ++dy) {
        for (long dx = -24; dx <= 24; ++dx) {
            const long x = static_cast<long>(centreX) + dx;
            const long y = static_cast<long>(centreY) + dy;
            if (y < 0 || y >= static_cast<long>(H)) {
                continue;
            }
            const size_t px = static_cast<size_t>((x % static_cast<long>(W) + W) % W);
            const float* p = &image[(static_cast<size_t>(y) * W + px) * 4];
            // Stored B, G, R: the marker's tint (colour less its mean) against the pixel's.
            const float rgb[3] = {p[2], p[1], p[0]};
            const float pixelMean = (rgb[0] + rgb[1] + rgb[2]) / 3.0f;
            float lean = 0.0f;
            for (int c = 0; c < 3; ++c) {
                lean += (rgb[c] - pixelMean) * (marker.colour[c] - mean);
            }
            if (lean > 0.05f) {
                sx += lean * static_cast<double>(x);
                sy += lean * static_cast<double>(y);
                total += lean;
            }
        }
    }
    if (!(total > 0.0)) {
        return false;
    }
    *cx = sx / total;
    *cy = sy / total;
    return true;
}

class EyeRender : public testing::Test
{
protected:
    void SetUp() override { IXA_REQUIRE_KERNELS(); }
};

} // namespace

// Every marker lies in one camera's piece of each eye (red, yellow: cameras 1 and 2; green:
// 2 and 3; blue: 0 and 1): where each piece's yaw, pitch, roll or centre had a wrong sign, its
// marker would move by far more than two pixels.
TEST_F(EyeRender, MarkersOfEveryPieceSitWhereTheGroundTruthHasThem)
{
    for (const bool smooth : {true, false}) {
        RigRender render(farRig(), [&](StitcherParameters& p) { p.smoothseams = smooth; });
        // Blended seams read no flows at all.
        render.panorama.renderToMemory(smooth ? render.filter.get() : nullptr, render.cameras, nullptr);
        for (int eye = 0; eye < 2; ++eye) {
            const std::vector<float> truth = GroundTruthPanorama::render(
                farRig().scene(), eye == 0 ? GroundTruthPanorama::LeftEye : GroundTruthPanorama::RightEye, W, H);
            const std::vector<float> rendered = render.eye(eye);
            for (const RigScene::Marker& marker : StitcherRig::markers()) {
                SCOPED_TRACE(testing::Message() << "smooth seams " << smooth << ", eye " << eye << ", marker at yaw "
                                                << marker.yaw << " pitch " << marker.pitch);
                double tx = 0;
                double ty = 0;
                double rx = 0;
                double ry = 0;
                ASSERT_TRUE(markerCentroid(truth, marker, &tx, &ty));
                ASSERT_TRUE(markerCentroid(rendered, marker, &rx, &ry));
                EXPECT_NEAR(rx, tx, 2.0);
                EXPECT_NEAR(ry, ty, 2.0);
            }
        }
    }
}

// With everything at infinity both eyes are the scene's panorama: the seam views, the pieces and
// the back seam join without a visible error or step.
TEST_F(EyeRender, ASceneAtInfinityGivesBothEyesTheScenesPanorama)
{
    RigRender render(farRig());
    render.panorama.renderToMemory(render.filter.get(), render.cameras, nullptr);
    const std::vector<float> truth = GroundTruthPanorama::render(farRig().scene(), GroundTruthPanorama::Mono, W, H);
    const std::vector<double> truthSteps = columnSteps(truth);
    const double largestTruthStep = *std::max_element(truthSteps.begin(), truthSteps.end());
    const StitcherParameters& p = render.parameters;
    for (int eye = 0; eye < 2; ++eye) {
        const std::vector<float> rendered = render.eye(eye);
        const QVector<float>& angles = eye == 0 ? p.leftAngles : p.rightAngles;
        for (int band = 0; band < 3; ++band) {
            const long first = static_cast<long>(column(angles[2 * band]));
            const long count = static_cast<long>(column(angles[2 * band + 1])) - first;
            const double error = meanError(rendered, truth, first, count);
            std::printf("eye %d seam band %d: mean error %.2f codes\n", eye, band + 1, error);
            EXPECT_LE(error, 2.0) << "eye " << eye << " band " << band + 1;
        }
        const double back = meanError(rendered, truth, -static_cast<long>(W / 90), static_cast<long>(W / 45));
        std::printf("eye %d back seam: mean error %.2f codes\n", eye, back);
        EXPECT_LE(back, 2.0) << "eye " << eye << " back seam";
        const std::vector<double> steps = columnSteps(rendered);
        for (size_t x = 0; x < W; ++x) {
            EXPECT_LE(steps[x], largestTruthStep + kCode) << "eye " << eye << " column " << x;
        }
    }
}

// A box one metre out across the first seams: each eye sees it with its own parallax, the left
// eye further right than the right eye, as the ground truth does.
TEST_F(EyeRender, ANearBoxAcrossTheSeamsShowsEachEyesParallax)
{
    RigRender render(boxRig());
    render.panorama.renderToMemory(render.filter.get(), render.cameras, nullptr);
    double boxColumn[2][2] = {};
    for (int eye = 0; eye < 2; ++eye) {
        const std::vector<float> truth = GroundTruthPanorama::render(
            boxRig().scene(), eye == 0 ? GroundTruthPanorama::LeftEye : GroundTruthPanorama::RightEye, W, H);
        const std::vector<float> rendered = render.eye(eye);
        const QVector<float>& angles = eye == 0 ? render.parameters.leftAngles : render.parameters.rightAngles;
        std::vector<float> inBands[2];
        std::vector<float> outside[2];
        for (size_t y = 0; y < H; ++y) {
            for (size_t x = 0; x < W; ++x) {
                bool band = false;
                for (int k = 0; k < 3; ++k) {
                    band |= x >= column(angles[2 * k]) && x < column(angles[2 * k + 1]);
                }
                for (int c = 0; c < 4; ++c) {
                    (band ? inBands : outside)[0].push_back(rendered[(y * W + x) * 4 + c]);
                    (band ? inBands : outside)[1].push_back(truth[(y * W + x) * 4 + c]);
                }
            }
        }
        std::printf("eye %d PSNR: %.1f dB in the seam bands, %.1f dB outside\n", eye,
                    colourPsnr(inBands[0], inBands[1]), colourPsnr(outside[0], outside[1]));
        // The box's tint (red and blue above green) marks its columns.
        for (int image = 0; image < 2; ++image) {
            const std::vector<float>& pixels = image == 0 ? rendered : truth;
            double sum = 0.0;
            double weight = 0.0;
            for (size_t y = H / 3; y < H - H / 3; ++y) {
                for (size_t x = column(-70.0f); x < column(-15.0f); ++x) {
                    const float* px = &pixels[(y * W + x) * 4];
                    const float tint = 0.5f * (px[0] + px[2]) - px[1];
                    if (tint > 0.15f) {
                        sum += tint * static_cast<double>(x);
                        weight += tint;
                    }
                }
            }
            ASSERT_GT(weight, 0.0) << "eye " << eye << (image == 0 ? " rendered" : " truth");
            boxColumn[eye][image] = sum / weight;
        }
        std::printf("eye %d box centre column: rendered %.2f, ground truth %.2f\n", eye, boxColumn[eye][0],
                    boxColumn[eye][1]);
    }
    EXPECT_GT(boxColumn[0][1], boxColumn[1][1]) << "the ground truth's own parallax";
    EXPECT_GT(boxColumn[0][0], boxColumn[1][0]) << "the left eye must see the box further right";
}

// Frame type 3 renders only the left eye's pieces and seams, 999 none; the back seam and the
// overlay still touch both eyes.
TEST_F(EyeRender, FrameTypesChooseTheEyesYetBackSeamAndOverlayDrawBoth)
{
    constexpr float canary = -0.25f;
    struct Case
    {
        int frameType;
        bool overlay;
        bool leftDrawn;
        bool rightDrawn;
    };
    const Case cases[] = {
        {3, false, true, false}, {4, false, false, true}, {999, false, false, false}, {999, true, false, false}};
    const size_t backHalf = static_cast<size_t>(W * 4 / 360) / 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "frame type " << c.frameType << (c.overlay ? " with overlay" : ""));
        RigRender render(farRig(), [&](StitcherParameters& p) { p.frametype = c.frameType; });
        render.panorama.allocateImages();
        const size_t whole[2] = {W, H};
        render.kernels.clearImage(whole, render.panorama.leftEye, canary, 0, 0, 0);
        render.kernels.clearImage(whole, render.panorama.rightEye, canary, 0, 0, 0);
        // An opaque overlay of one colour covers both eyes whole.
        std::vector<float> colour(8 * 8 * 4, 0.75f);
        for (size_t i = 3; i < colour.size(); i += 4) {
            colour[i] = 1.0f;
        }
        std::vector<qfloat16> halves(colour.begin(), colour.end());
        TestImage overlay(render.kernels, 8, 8, SphericalStereoPanorama::rgbaHalf, halves.data());
        render.panorama.renderToMemory(render.filter.get(), render.cameras, c.overlay ? overlay.mem : nullptr);
        const bool drawn[2] = {c.leftDrawn, c.rightDrawn};
        for (int eye = 0; eye < 2; ++eye) {
            const std::vector<float> pixels = render.eye(eye);
            size_t canaries = 0;
            size_t backCanaries = 0;
            size_t overlaid = 0;
            for (size_t y = 0; y < H; ++y) {
                for (size_t x = 0; x < W; ++x) {
                    const float value = pixels[(y * W + x) * 4];
                    const bool back = x < backHalf || x >= W - backHalf;
                    canaries += value == canary ? 1 : 0;
                    backCanaries += back && value == canary ? 1 : 0;
                    overlaid += value == 0.75f ? 1 : 0;
                }
            }
            EXPECT_EQ(backCanaries, 0u) << "eye " << eye << ": the back seam is blended whatever the frame type";
            if (c.overlay) {
                EXPECT_EQ(overlaid, W * H) << "eye " << eye;
            } else if (drawn[eye]) {
                EXPECT_EQ(canaries, 0u) << "eye " << eye;
            } else {
                EXPECT_EQ(canaries, W * H - 2 * backHalf * H) << "eye " << eye;
            }
        }
    }
}

// What the render refuses: seam views without flows, and seam tables replaced by shorter ones.
TEST_F(EyeRender, RefusesSeamViewsWithoutFlowsAndShortSeamTables)
{
    RigRender render(farRig());
    FlowFilter empty(render.store.get(), &render.kernels, &render.parameters);
    EXPECT_THROW(render.panorama.renderToMemory(&empty, render.cameras, nullptr), StitcherException);
    EXPECT_THROW(render.panorama.renderToMemory(nullptr, render.cameras, nullptr), StitcherException);
    StitcherParameters shorter = render.parameters;
    shorter.warpMargins.resize(4);
    render.panorama.setParameters(&shorter);
    EXPECT_THROW(render.panorama.renderToMemory(render.filter.get(), render.cameras, nullptr), StitcherException);
    render.panorama.setParameters(&render.parameters);
    render.panorama.releaseImages();
}

namespace {

// A pair's seam view for one eye; where band is set, it replaces that eye's band (degrees).
struct WindowedSeamCase
{
    const char* name;
    int pair;
    int eye;
    bool ownBand;
    float low;
    float high;
    // What the case shows: sources reaching the view's left or right edge, or the whole view.
    bool atTheEdge;
    bool wholeView;
};

std::vector<uint32_t> readWords(Kernels& k, cl_mem buffer, size_t count)
{
    std::vector<uint32_t> words(count);
    EXPECT_EQ(clEnqueueReadBuffer(k.queues[0], buffer, CL_TRUE, 0, count * sizeof(uint32_t), words.data(), 0, nullptr,
                                  nullptr),
              CL_SUCCESS);
    return words;
}

// Warp-buffer pixels (five words) of a and b that differ: the depth keys in any bit, the sums of
// colour and weight by more than adding the same splats in another order can make (the splats
// of one pixel meet in atomic adds, in whatever order the device's threads run).
size_t differingPixels(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b)
{
    if (a.size() != b.size()) {
        return a.size() + b.size();
    }
    size_t n = 0;
    for (size_t i = 0; i + 5 <= a.size(); i += 5) {
        bool differs = a[i + 4] != b[i + 4];
        for (size_t w = 0; w < 4; ++w) {
            float x = 0.0f;
            float y = 0.0f;
            std::memcpy(&x, &a[i + w], sizeof(x));
            std::memcpy(&y, &b[i + w], sizeof(y));
            differs = differs || !(std::fabs(x - y) <= 1e-5f * std::max(std::fabs(x), std::fabs(y)));
        }
        n += differs;
    }
    return n;
}

// The seam warps over the sources that can reach the band, with their flows upscaled only where
// those read, give the whole views' results: the upscaled flows' bits in their windows, both
// warp buffers' depth keys and (up to the order of their atomic adds) sums, and the masked seam
// view. The upscaled flows are spoilt between the runs, so that a read outside the window shows.
void expectWindowedSeamWarpAsWhole(const WindowedSeamCase& c)
{
    RigRender render(boxRig(), [](StitcherParameters& p) {
        p.upscaleFlows = true;
        p.upscaleFlowsBfIterations = 2;
    });
    SphericalStereoPanorama& panorama = render.panorama;
    const StitcherParameters& p = render.parameters;
    Kernels& k = render.kernels;
    panorama.allocateImages();
    const QVector<float>& a = p.leftAngles;
    const QVector<float>& r = p.rightAngles;
    const float turn = 60.0f * static_cast<float>(1 - c.pair);
    float range[4] = {r[2 * c.pair] + turn, r[2 * c.pair + 1] + turn, a[2 * c.pair] + turn, a[2 * c.pair + 1] + turn};
    if (c.ownBand) {
        range[c.eye == 0 ? 2 : 0] = c.low;
        range[c.eye == 0 ? 3 : 1] = c.high;
    }
    const float pairYaws[3] = {-60.0f, 0.0f, 60.0f};
    const float flowScale = panorama.viewWidth / static_cast<float>(render.filter->width) * p.flownormalization;
    const cl_mem low[2] = {render.filter->filteredFlow(2 * c.pair), render.filter->filteredFlow(2 * c.pair + 1)};
    const cl_mem images[2] = {render.cameras[c.pair], render.cameras[c.pair + 1]};
    const size_t side = static_cast<size_t>(panorama.viewWidth);
    panorama.flowCreator->initializeFisheyeInput(images[0], images[1],
                                                 render.store->sliceLayout().slices.value(2 * c.pair), 1.0f);
    struct Result
    {
        std::vector<uint32_t> flows[2];
        std::vector<uint32_t> warps[2];
        std::vector<float> view;
    };
    GaussianBlur blur;
    const auto run = [&](const SeamPairWindows* windows) {
        Result out;
        for (int s = 0; s < 2; ++s) {
            FlowUpscaler& upscaler = *panorama.flowUpscalers[s];
            upscaler.setFlowScale(flowScale);
            upscaler.upscale(low[s], panorama.flowCreator->inputs.value(s), p.upscaleFlowsBfIterations,
                             windows != nullptr ? &windows->flows[s] : nullptr);
            const std::vector<float> flow = readHalfImage(k, upscaler.upscaledFlow(), upscaler.width, upscaler.height);
            out.flows[s].resize(flow.size());
            std::memcpy(out.flows[s].data(), flow.data(), flow.size() * sizeof(float));
        }
        panorama.interpolateView(c.eye, range, p.warpMargins.constData() + 2 * c.pair, images[0], images[1],
                                 pairYaws[c.pair], c.pair, c.pair + 1, panorama.flowUpscalers[0]->upscaledFlow(),
                                 panorama.flowUpscalers[1]->upscaledFlow(), 1.0f, &blur,
                                 windows != nullptr ? windows->sources[c.eye] : nullptr);
        out.warps[0] = readWords(k, panorama.warpBufferA, side * side * 5);
        out.warps[1] = readWords(k, panorama.warpBufferB, side * side * 5);
        // The masked view (the masking swaps it into the second image).
        out.view = readHalfImage(k, panorama.viewImageSwap, side, side);
        return out;
    };
    const Result whole = run(nullptr);
    const SeamPairWindows windows = panorama.seamPairWindows(range, c.pair, c.eye == 0, c.eye == 1, low, flowScale);
    ASSERT_TRUE(windows.windowed);
    size_t landed = 0;
    for (int s = 0; s < 2; ++s) {
        const SeamViewWindow& w = windows.sources[c.eye][s];
        EXPECT_EQ(w.x == 0 || w.x + w.width == side, c.atTheEdge) << "sources of side " << s;
        EXPECT_EQ(w.width == side && w.height == side, c.wholeView) << "sources of side " << s;
        for (size_t i = 4; i < whole.warps[s].size(); i += 5) {
            landed += whole.warps[s][i] != 0;
        }
        // Near half's largest: it spoils every filter sum that reads it, however small its
        // weight, and carries any source that reads it out of the view.
        const cl_float4 spoilt = {{60000.0f, -60000.0f, 0.0f, 0.0f}};
        const size_t origin[3] = {0, 0, 0};
        const size_t region[3] = {static_cast<size_t>(panorama.flowUpscalers[s]->width),
                                  static_cast<size_t>(panorama.flowUpscalers[s]->height), 1};
        ASSERT_EQ(clEnqueueFillImage(k.queues[0], panorama.flowUpscalers[s]->upscaledFlow(), &spoilt, origin, region, 0,
                                     nullptr, nullptr),
                  CL_SUCCESS);
    }
    ASSERT_GT(landed, 1000u) << "the band must receive sources";
    const Result part = run(&windows);
    for (int s = 0; s < 2; ++s) {
        SCOPED_TRACE(s == 0 ? "camera A" : "camera B");
        const SeamViewWindow& f = windows.flows[s];
        const size_t flowWidth = static_cast<size_t>(panorama.flowUpscalers[s]->width);
        size_t wrongFlow = 0;
        for (size_t y = f.y; y < f.y + f.height; ++y) {
            for (size_t i = (y * flowWidth + f.x) * 4; i < (y * flowWidth + f.x + f.width) * 4; ++i) {
                wrongFlow += whole.flows[s][i] != part.flows[s][i];
            }
        }
        EXPECT_EQ(wrongFlow, 0u) << "upscaled flow in its window";
        EXPECT_EQ(differingPixels(whole.warps[s], part.warps[s]), 0u) << "warp buffer";
    }
    // The sums' order can move a view value by a step of its half-float storage, no more.
    size_t wrongView = 0;
    for (size_t i = 0; i < whole.view.size(); ++i) {
        wrongView += !(std::fabs(whole.view[i] - part.view[i]) <= 2e-3f);
    }
    EXPECT_EQ(wrongView, 0u) << "the masked seam view";
}

} // namespace

// One rig for all cases: building it is most of the test's time.
TEST_F(EyeRender, WindowedSeamWarpsGiveTheWholeViewsResultsInTheBand)
{
    const WindowedSeamCase cases[] = {
        {"first pair, left eye", 0, 0, false, 0.0f, 0.0f, false, false},
        {"middle pair, right eye", 1, 1, false, 0.0f, 0.0f, false, false},
        {"a band reaching the view's edge", 2, 0, true, 45.0f, 77.0f, true, false},
        {"a band near a quarter turn", 1, 0, true, 60.0f, 85.0f, true, true},
    };
    for (const WindowedSeamCase& c : cases) {
        SCOPED_TRACE(c.name);
        expectWindowedSeamWarpAsWhole(c);
    }
}
