/*
 * Checks the depth stage at two levels: whole DepthCreator runs over a synthetic camera rig inside
 * a sphere of known radius, and single OpenCL kernels against the same arithmetic redone on the
 * host. The rig tests fill a camera store, build exact flows or rendered camera images from it,
 * pass them through flow triangulation, sweep, filter, log images or layer rendering, and compare
 * what is read back with the radius. The kernel tests write small images by hand, run one static
 * method and compare pixel by pixel. A depth pixel carries its value in the first channel, and a
 * fourth channel of 0 marks it unknown. Creators hold state between calls, so output has to be
 * released before a creator can be filled again.
 */
#include "DepthCreator.h"
#include "CameraParameters.h"
#include "Datastorage.h"
#include "FlowFilter.h"
#include "FlowFilterTestSupport.h"
#include "FlowFrame.h"
#include "ImageSet.h"
#include "KernelTestSupport.h"
#include "MessageCapture.h"
#include "StitcherException.h"
#include "StitcherParameters.h"
#include "StitcherRig.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>

namespace {

// Four floats per pixel. The kernel tests also use this format for colours and caches, so that one
// pair of layer helpers can write and read them all.
constexpr cl_image_format kDepth{CL_RGBA, CL_FLOAT};

// The rig at a small size, its cameras in the store with the rig's records (their circles
// narrowed to views of side 120) and flows of 60 x 60.
class DepthCreatorTest : public testing::Test
{
protected:
    // These sizes depend on one another: the flow side is the view side times the scale set in
    // SetUp, 120 * 0.5 = 60. Changing one of the three alone makes the analytic flows disagree
    // with the size the creator derives from the parameters.
    static constexpr int kImage = 128;
    static constexpr int kSide = 120;
    static constexpr int kFlow = 60;
    static constexpr double kRadius = 2.0;

    // The order matters here: parameters first, then the store filled from the rig, then the
    // narrowed records, and the slice layout last so that it is built from the final records.
    void SetUp() override
    {
        IXA_REQUIRE_KERNELS();
        rig = std::make_unique<StitcherRig>(kImage, kRadius);
        rig->configure(parameters);
        // Set after configure and before fill, so that these two values are the ones in force when
        // the store takes its data.
        parameters.lensDiameter = kSide;
        parameters.scale = 0.5f;
        rig->fill(store);
        // The records again, with the narrower circles (a record takes its diameter as it is set).
        for (int i = 0; i < StitcherRig::cameraCount; ++i) {
            const StitcherRig::Camera& c = rig->camera(i);
            const QVector3D t = rig->poseTranslation(i);
            // The diameter keys count cameras from 1 while setCameraParameters counts from 0, so
            // camera 0 reads "d1". The key has to be set before the record of the same camera is
            // written.
            store.setValue(QStringLiteral("d%1").arg(i + 1), static_cast<float>(kSide));
            const LensDescriptor lens = rig->lens(i);
            store.setCameraParameters(i, c.yaw, c.pitch, c.roll, kImage / 2.0, kImage / 2.0, t.x(), t.y(), t.z(), 195.0,
                                      lens.meanFocal, lens.meanFocal, lens.k0, lens.k1, lens.k2, lens.k3);
        }
        // The first argument leaves out the extra slices. The test that needs them builds the
        // layout again with true and gets 24 of them; here the layout has the six main slices
        // alone.
        store.updateSliceLayout(false, 90.0f, -90.0f, 6);
    }

    // The exact flow of every main slice, written into a filter's filtered flows; where a view
    // does not see the point, a flow that leaves the image.
    // With extra slices, their flows go to the extras of the window's centre frame.
    std::unique_ptr<FlowFilter> analyticFilter()
    {
        // The flows are appended in the order of the layout's slices, so flow i belongs to slice
        // i. The filter receives the handles and the test keeps none of them, which is why nothing
        // here is put into a bin.
        auto filter = std::make_unique<FlowFilter>(&store, &k, &parameters);
        for (const Slice& slice : store.sliceLayout().slices) {
            filter->filteredFlows.append(analyticFlow(slice));
        }
        if (!store.sliceLayout().extraSlices.isEmpty()) {
            // Runs up to and including currentIndex, adding currentIndex + 1 frames, because the
            // window must reach that index before its extras can be filled.
            for (int i = 0; i <= FlowFilter::currentIndex; ++i) {
                filter->addFrame(new FlowFrame());
            }
            for (const Slice& slice : store.sliceLayout().extraSlices) {
                filter->window[FlowFilter::currentIndex]->extras.append(analyticFlow(slice));
            }
        }
        return filter;
    }
    cl_mem analyticFlow(const Slice& slice)
    {
        // Pixels the rig cannot answer keep this value. A step of 1000 from any pixel of a 60 x 60
        // image lands far outside it, and the depth kernel treats a target outside the image as
        // unknown.
        std::vector<FlowVector> flow(kFlow * kFlow, FlowVector{1000.0f, 1000.0f});
        for (int y = 0; y < kFlow; ++y) {
            for (int x = 0; x < kFlow; ++x) {
                float u = 0.0f;
                float v = 0.0f;
                // The side and scale passed here must match the parameters of SetUp, as the
                // resulting vectors are measured in pixels of the 60 x 60 flow image. On a false
                // return u and v are not used.
                if (rig->analyticFlow(slice, kSide, 0.5f, static_cast<float>(x), static_cast<float>(y), &u, &v)) {
                    flow[static_cast<size_t>(y) * kFlow + x] = {u, v};
                }
            }
        }
        return makeFlowImage(k, kFlow, kFlow, flow);
    }

    Kernels& k = *SharedKernels::get();
    std::unique_ptr<StitcherRig> rig;
    StitcherParameters parameters;
    // Holds the address of parameters, so it is declared after them and destroyed before them. A
    // test that changes parameters later changes what the store's pointer sees, but the slice
    // layout needs its own update call.
    Datastorage store{&parameters};
};

size_t arraySize(cl_mem array)
{
    // Starts at 0 so that a failed query gives a count that differs from the one or two layers a
    // test expects of an existing array.
    size_t layers = 0;
    clGetImageInfo(array, CL_IMAGE_ARRAY_SIZE, sizeof(layers), &layers, nullptr);
    return layers;
}

// Makes the array with a direct OpenCL call, so the caller owns it and releases it with
// clReleaseMemObject. Its pixels are undefined until they are cleared or written.
cl_mem makeArray(Kernels& k, const cl_image_format& format, size_t w, size_t h, size_t layers)
{
    // The braces zero the remaining fields. OpenCL wants a row and slice pitch of 0 when no host
    // pointer is given, and no mip levels or samples.
    cl_image_desc description{};
    description.image_type = CL_MEM_OBJECT_IMAGE2D_ARRAY;
    description.image_width = w;
    description.image_height = h;
    description.image_array_size = layers;
    cl_int status = CL_SUCCESS;
    cl_mem array = clCreateImage(k.context, CL_MEM_READ_WRITE, &format, &description, nullptr, &status);
    EXPECT_EQ(status, CL_SUCCESS);
    return array;
}

// An RGBA float image of the given pixels (four floats each).
cl_mem makeImage(Kernels& k, size_t w, size_t h, const std::vector<float>& pixels)
{
    // The const_cast only meets the parameter type: with CL_MEM_COPY_HOST_PTR the pixels are
    // copied during creation, so the vector may be a temporary. It must hold w * h * 4 floats.
    return ResourceManager::createImage2D(k.context, CL_MEM_READ_WRITE | CL_MEM_COPY_HOST_PTR, &kDepth, w, h, 0,
                                          const_cast<float*>(pixels.data()), nullptr, "DepthCreatorTest");
}

void writeLayer(Kernels& k, cl_mem array, size_t layer, size_t w, size_t h, const std::vector<float>& pixels)
{
    // In an image array the third origin value is the layer and the third region value the number
    // of layers, so this addresses a single layer. The write blocks, so the vector can go once the
    // call returns.
    const size_t origin[3] = {0, 0, layer};
    const size_t region[3] = {w, h, 1};
    ASSERT_EQ(
        clEnqueueWriteImage(k.hostQueue, array, CL_TRUE, origin, region, 0, 0, pixels.data(), 0, nullptr, nullptr),
        CL_SUCCESS);
}

std::vector<float> readLayer(Kernels& k, cl_mem array, size_t layer, size_t w, size_t h)
{
    // The kernels run on queue 0 and the read goes through the host queue. Two queues have no
    // order between them, so without this wait the read could overtake a kernel still writing the
    // layer.
    clFinish(k.queues[0]);
    std::vector<float> pixels(w * h * 4);
    const size_t origin[3] = {0, 0, layer};
    const size_t region[3] = {w, h, 1};
    // An EXPECT and not an ASSERT, since an ASSERT can only be used in a function that returns
    // nothing.
    EXPECT_EQ(clEnqueueReadImage(k.hostQueue, array, CL_TRUE, origin, region, 0, 0, pixels.data(), 0, nullptr, nullptr),
              CL_SUCCESS);
    return pixels;
}

// Turns plain depths into pixels with the known flag: 4 becomes {4, 4, 4, 1} and 0 becomes {0, 0,
// 0, 0}. A test thus marks a hole by writing 0.
std::vector<float> depthPixels(const std::vector<float>& depths)
{
    std::vector<float> pixels;
    for (float d : depths) {
        pixels.insert(pixels.end(), {d, d, d, d > 0.0f ? 1.0f : 0.0f});
    }
    return pixels;
}

} // namespace

TEST(DepthCreatorSizes, FollowTheParameters)
{
    StitcherParameters parameters;
    // Kernels and store may be null here because the constructor and the size fields need nothing
    // but the parameters.
    const DepthCreator defaults(nullptr, nullptr, &parameters, 4);
    EXPECT_EQ(defaults.flowWidth, 990);
    EXPECT_EQ(defaults.flowHeight, 990);
    EXPECT_EQ(defaults.width, 2048);
    EXPECT_EQ(defaults.height, 2048);
    EXPECT_EQ(defaults.scaledWidth, 1024);
    EXPECT_EQ(defaults.scaledHeight, 1024);
    EXPECT_TRUE(defaults.outputImages().isEmpty());
    // Uneven sizes show the direction of each rounding. 99.9 is cut to 99, a lens diameter of 1001
    // gives a flow width of 500 (down), while the scaled image size goes up: 1001 gives 501 and 99
    // gives 50.
    parameters.inputWidth = 1001.0f;
    parameters.inputHeight = 99.9f;
    parameters.lensDiameter = 1001.0f;
    const DepthCreator odd(nullptr, nullptr, &parameters, 4);
    EXPECT_EQ(odd.width, 1001);
    EXPECT_EQ(odd.height, 99);
    EXPECT_EQ(odd.flowWidth, 500);
    EXPECT_EQ(odd.scaledWidth, 501);
    EXPECT_EQ(odd.scaledHeight, 50);
    // The sweep has 256 depths, numbered 0 to 255, with the nearest first. The last one reaches
    // 200 only within rounding, hence the tolerance.
    EXPECT_FLOAT_EQ(DepthCreator::sweepDepth(0), 0.5f);
    EXPECT_NEAR(DepthCreator::sweepDepth(255), 200.0f, 1e-3f);
    EXPECT_LT(DepthCreator::sweepDepth(100), DepthCreator::sweepDepth(101));
}

TEST_F(DepthCreatorTest, SixMainSlicesRotateIntoOneTwoTwoAndOneLayers)
{
    // Takes the path of calculateFromFlow in single steps and with no flow at all, so that the
    // number of layers and the handover of the maps can be seen between the steps.
    DepthCreator depth(&k, &store, &parameters, 4);
    depth.initializeFlow(6);
    ASSERT_EQ(depth.depthMaps.size(), 6);
    depth.createRotated();
    ASSERT_EQ(depth.rotatedDepths.size(), 8);
    // The end cameras share a view with one neighbour and the middle ones with two, so 1 + 2 + 2 +
    // 1 uses up the six maps. The list has eight slots even for four images, and a camera without
    // maps keeps a null slot.
    const size_t expected[8] = {1, 2, 2, 1, 0, 0, 0, 0};
    for (int c = 0; c < 8; ++c) {
        if (expected[c] == 0) {
            EXPECT_EQ(depth.rotatedDepths[c], nullptr) << c;
        } else {
            ASSERT_NE(depth.rotatedDepths[c], nullptr) << c;
            EXPECT_EQ(arraySize(depth.rotatedDepths[c]), expected[c]) << c;
        }
    }
    // createRotated uses up the maps: their slots stay in the list but hold null, so they must not
    // be read after it.
    for (cl_mem map : depth.depthMaps) {
        EXPECT_EQ(map, nullptr);
    }
    // Started before the fusion, which is the step that reports cameras without maps. Those
    // messages count cameras from 1, so slots 4 to 7 appear as cameras 5 to 8, and the comparison
    // below also fails if cameras 1 to 4 are reported.
    MessageCapture capture;
    depth.fuseRotatedDepths();
    EXPECT_TRUE(depth.rotatedDepths.isEmpty());
    ASSERT_EQ(depth.outputImages().size(), 4);
    for (int c = 1; c <= 8; ++c) {
        EXPECT_EQ(capture.contains(QStringLiteral("Camera %1 didn't have any depth maps").arg(c)), c > 4) << c;
    }
    // Nothing was triangulated: every camera depth is unknown.
    for (const Pixel& p : readPixels(k, depth.outputImages()[0])) {
        ASSERT_EQ(p[3], 0.0f);
    }
}

TEST_F(DepthCreatorTest, MisuseFailsWithItsMessage)
{
    // Goes through wrong call orders and settings in a table. A row names the expected message,
    // the call that must throw, the image count for the constructor and an optional change of the
    // parameters, made before the creator is built because it takes its sizes at construction.
    ImageSet none;
    struct Case
    {
        const char* text;
        std::function<void(DepthCreator&)> call;
        int imageCount;
        std::function<void()> setUp;
    };
    // The flow rows follow from the layout's six slices: eight maps leave two that no slice
    // claims, and four maps are too few for six rotations. The rows that pass null expect the
    // throw to come before the images are used.
    const Case cases[] = {
        {"Extra flows asked with less than 8 cameras", [](DepthCreator& d) { d.initializeFlow(6); }, 4,
         [this] { parameters.extraFlows = true; }},
        {"DepthCreator already initialized",
         [](DepthCreator& d) {
             d.initializeFlow(6);
             d.initializeFlow(6);
         },
         4, nullptr},
        {"Already initialized",
         [](DepthCreator& d) {
             d.initializeOutput();
             d.initializeOutput();
         },
         4, nullptr},
        {"Depth-from-flow map was abandoned",
         [](DepthCreator& d) {
             d.initializeFlow(8);
             d.createRotated();
         },
         4, nullptr},
        {"Asked for more rotations than there are depth maps",
         [](DepthCreator& d) {
             d.initializeFlow(4);
             d.createRotated();
         },
         4, nullptr},
        {"Camera depths don't exist", [](DepthCreator& d) { d.filterCameraDepths(nullptr); }, 4, nullptr},
        {"No depths generated", [](DepthCreator& d) { d.renderLayers(nullptr); }, 4, nullptr},
        {"This scale not supported", [](DepthCreator& d) { d.calculateFromSweep(nullptr); }, 4,
         [this] {
             parameters.inputWidth = 2048.0f;
             parameters.scale = 0.25f;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Restored at the end of the round, so that a setting such as extraFlows does not leak
        // into the next row. The checks in between are EXPECTs, which let the loop reach the
        // restore after a failed row.
        const StitcherParameters saved = parameters;
        // Rows without a change hold an empty function, and calling one would throw
        // std::bad_function_call.
        if (c.setUp) {
            c.setUp();
        }
        {
            // The inner block ends the creator and the capture before the parameters they worked
            // with are put back, and gives every row a fresh message list.
            DepthCreator depth(&k, &store, &parameters, c.imageCount);
            MessageCapture capture;
            try {
                c.call(depth);
                ADD_FAILURE() << "no error";
            } catch (const StitcherException& e) {
                EXPECT_EQ(e.code, 1);
            }
            EXPECT_TRUE(capture.contains(QString::fromLatin1(c.text))) << capture.lines().join('\n').toStdString();
        }
        parameters = saved;
    }
    // Layers of a render stand in the way of a second one.
    DepthCreator depth(&k, &store, &parameters, 4);
    depth.initializeOutput();
    // A null entry is enough, because the check looks at whether the list has entries. It is
    // cleared before the next step, so that the second throw can only come from the depth list,
    // and both lists are empty again when the creator is destroyed.
    depth.colourLayers.append(nullptr);
    MessageCapture capture;
    EXPECT_THROW(depth.renderLayers(nullptr), StitcherException);
    EXPECT_TRUE(capture.contains(QStringLiteral("Color layers already generated")));
    depth.colourLayers.clear();
    depth.depthLayers.append(nullptr);
    EXPECT_THROW(depth.renderLayers(nullptr), StitcherException);
    EXPECT_TRUE(capture.contains(QStringLiteral("Depth layers already generated")));
    depth.depthLayers.clear();
}

TEST_F(DepthCreatorTest, SphereAroundTheRigGivesItsRadius)
{
    // The flow image is so coarse that the discernible limit lies below the 2 m radius, as the
    // clamp test asserts. With the clamp on, the depths would stop at that limit and the radius
    // could not be measured.
    parameters.depthClamp = false;
    // Each slice looks between its two ring cameras, so its baseline runs across the view: 30 mm
    // along x (the layout's y- and z-negated frame changes no sign of it).
    for (const Slice& s : store.sliceLayout().slices) {
        SCOPED_TRACE(s.cameraA);
        EXPECT_NEAR(std::fabs(s.baseline.x()), 0.03f, 1e-5f);
        EXPECT_NEAR(s.baseline.y(), 0.0f, 1e-5f);
        EXPECT_NEAR(s.baseline.z(), 0.0f, 1e-5f);
    }
    std::unique_ptr<FlowFilter> filter = analyticFilter();
    DepthCreator depth(&k, &store, &parameters, 4);
    {
        MessageCapture capture;
        depth.calculateFromFlow(*filter, 6);
        EXPECT_FALSE(capture.contains(QStringLiteral("Max discernible depth")));
    }
    // Without the clamp the limit is a huge number that no depth here reaches. Float steps at this
    // size are 2^40, about 1.1e12, so the tolerance allows roughly nine of them.
    EXPECT_NEAR(depth.maxDepth, 1.8446743e19f, 1e13f);
    ASSERT_EQ(depth.outputImages().size(), 4);
    for (int c = 0; c < 4; ++c) {
        SCOPED_TRACE(c);
        int known = 0;
        int circle = 0;
        const std::vector<Pixel> pixels = readPixels(k, depth.outputImages()[c]);
        for (int y = 0; y < kImage; ++y) {
            for (int x = 0; x < kImage; ++x) {
                const Pixel& p = pixels[static_cast<size_t>(y) * kImage + x];
                // Counts the pixels less than 60 from the centre at (64, 64), about 11300 of the
                // 16384, as the measure for how much of the view has a depth.
                circle += std::hypot(x - kImage / 2, y - kImage / 2) < kSide / 2 ? 1 : 0;
                if (p[3] > 0.0f) {
                    ++known;
                    // Depths are measured from the camera and the radius from the rig's centre, so
                    // they differ by a few centimetres at most; 5 percent, 0.1 m, leaves room for
                    // that and for interpolation.
                    ASSERT_NEAR(p[0], kRadius, 0.05 * kRadius) << x << "," << y;
                }
            }
        }
        // The pair views overlap over a good part of each camera's circle.
        EXPECT_GT(known, circle / 4) << known << " of " << circle;
    }
    MessageCapture capture;
    // A creator takes one set of flows. Its output from the first call is still there, and the
    // second call is refused instead of replacing it.
    EXPECT_THROW(depth.calculateFromFlow(*filter, 6), StitcherException);
    EXPECT_TRUE(capture.contains(QStringLiteral("DepthCreator already initialized")));
}

TEST_F(DepthCreatorTest, ExtraFlowsGiveTheTopAndBottomCamerasTheirDepths)
{
    parameters.depthClamp = false;
    parameters.extraFlows = true;
    // Setting extraFlows does not change the layout already built, so it is updated here, and
    // before analyticFilter, which looks at the extra slices to decide whether to fill the window.
    store.updateSliceLayout(true, 90.0f, -90.0f, 6);
    ASSERT_EQ(store.sliceLayout().extraSlices.size(), 24);
    std::unique_ptr<FlowFilter> filter = analyticFilter();
    // Extra flows need all eight cameras; with four the creator throws, as the misuse test shows.
    DepthCreator depth(&k, &store, &parameters, 8);
    MessageCapture capture;
    depth.calculateFromFlow(*filter, 6);
    EXPECT_FALSE(capture.contains(QStringLiteral("didn't have any depth maps")));
    ASSERT_EQ(depth.outputImages().size(), 8);
    for (int c = 0; c < 8; ++c) {
        SCOPED_TRACE(c);
        int known = 0;
        for (const Pixel& p : readPixels(k, depth.outputImages()[c])) {
            if (p[3] > 0.0f) {
                ++known;
                ASSERT_NEAR(p[0], kRadius, 0.05 * kRadius);
            }
        }
        // At least an eighth of the whole image, more than 2048 of 16384 pixels, must be known.
        // The count is over the square and not over the circle.
        EXPECT_GT(known, kImage * kImage / 8);
    }
}

TEST_F(DepthCreatorTest, ClampedDepthsStopAtTheDiscernibleLimit)
{
    // depthClamp is left as the rig configured it, so the limit applies. The sphere lies beyond
    // the limit, and therefore known pixels carry the limit itself and not the radius.
    std::unique_ptr<FlowFilter> filter = analyticFilter();
    DepthCreator depth(&k, &store, &parameters, 4);
    MessageCapture capture;
    depth.calculateFromFlow(*filter, 6);
    // The largest baseline among the slices sets the limit, since it still gives a measurable
    // angle at the greatest distance.
    double baseline = 0.0;
    for (const Slice& s : store.sliceLayout().slices) {
        baseline = std::max(baseline, static_cast<double>(s.baseline.length()));
    }
    // The distance at which the baseline spans the angle of two flow pixels. The limit drops below
    // the 2 m sphere once that angle exceeds about 0.03 / 2 = 0.015 radians.
    const double limit = baseline / std::atan(2.0 * store.cameraParameters(0).flowFov / kFlow);
    EXPECT_NEAR(depth.maxDepth, limit, 1e-4 * limit);
    EXPECT_NEAR(baseline, 0.03, 1e-4); // neighbours on the 30 mm ring: the store holds the true baselines
    EXPECT_TRUE(capture.contains(QStringLiteral("Max discernible depth")));
    // A precondition for the loop below: were the limit beyond the sphere, the pixels would hold
    // the radius and the comparison with the limit would mean nothing.
    ASSERT_LT(depth.maxDepth, kRadius);
    int known = 0;
    for (const Pixel& p : readPixels(k, depth.outputImages()[1])) {
        if (p[3] > 0.0f) {
            ++known;
            ASSERT_NEAR(p[0], depth.maxDepth, 1e-3f * depth.maxDepth);
        }
    }
    EXPECT_GT(known, 0);
}

namespace {

// The kernels one at a time against host models of their arithmetic.
class DepthKernels : public testing::Test
{
protected:
    void SetUp() override { IXA_REQUIRE_KERNELS(); }
    cl_mem keep(cl_mem mem) { return bin.keep(mem); }
    // Arrays come straight from clCreateImage and not from ResourceManager, so they have a list of
    // their own and are released in TearDown, separately from the images in the bin.
    cl_mem keepArray(cl_mem array)
    {
        arrays.push_back(array);
        return array;
    }
    // The queues are finished first, so no kernel is still working on an array when it is
    // released. googletest calls this even if SetUp ended the test early, in which case the list
    // is empty.
    void TearDown() override
    {
        SharedKernels::finishIfMade();
        for (cl_mem array : arrays) {
            clReleaseMemObject(array);
        }
    }
    cl_mem buffer(const void* data, size_t bytes)
    {
        return keep(ResourceManager::createBuffer(k.context, CL_MEM_READ_ONLY | CL_MEM_COPY_HOST_PTR, bytes,
                                                  const_cast<void*>(data), nullptr, "DepthKernels"));
    }
    // A lens whose image circle fills a square image of the given side.
    static LensDescriptor squareLens(float side)
    {
        LensDescriptor lens{};
        lens.circleScaleX = 1.0f;
        lens.circleScaleY = 1.0f;
        lens.k0 = 0.02359665f;
        lens.k1 = -0.0103246104f;
        lens.k2 = 0.00191163598f;
        lens.k3 = -0.000130800006f;
        // The focal length is in pixels and grows with the image: a side of 32 gives 590.909 * 32
        // / 1980, about 9.55. The angles, flowFov and maxLensFov, stay the same at every size.
        lens.meanFocal = 590.909119f * side / 1980.0f;
        lens.imageWidth = side;
        lens.flowFov = 1.65806282f;
        lens.maxLensFov = 1.70169604f;
        return lens;
    }

    Kernels& k = *SharedKernels::get();
    ImageBin bin;
    std::vector<cl_mem> arrays;
};

// Samples one component of a flow image, y if second is set and x otherwise, to model how the
// kernel reads the reverse flow between pixels.
double hostBilinear(const std::vector<FlowVector>& image, int w, int h, double x, double y, bool second)
{
    // Pixel centres at whole numbers, edges clamped, as the linear sampler at (x + 0.5, y + 0.5).
    const int x0 = static_cast<int>(std::floor(x));
    // floor and not a cast, because a cast rounds negative values towards 0. At -0.25 it gives -1
    // with a fraction of 0.75, and both neighbours then clamp to pixel 0.
    const int y0 = static_cast<int>(std::floor(y));
    const double fx = x - x0;
    const double fy = y - y0;
    double sum = 0.0;
    for (int j = 0; j < 2; ++j) {
        for (int i = 0; i < 2; ++i) {
            const int cx = std::clamp(x0 + i, 0, w - 1);
            const int cy = std::clamp(y0 + j, 0, h - 1);
            const FlowVector& v = image[static_cast<size_t>(cy) * w + cx];
            sum += (i != 0 ? fx : 1.0 - fx) * (j != 0 ? fy : 1.0 - fy) * (second ? v.y : v.x);
        }
    }
    return sum;
}

} // namespace

TEST_F(DepthKernels, LogCodesFollowTheirFormulaBothWays)
{
    // Codes run from 0 at 0.5 m to 1 at 200 m, and 10 m lands halfway, as ln 20 is half of ln 400.
    // 0.1 m lies under the range and gets a negative code, about -0.27, which must survive the way
    // back. The 0 is the hole.
    const std::vector<float> depths = {0.5f, 200.0f, 10.0f, 3.7f, 0.0f, 1.0f, 50.0f, 0.1f};
    const size_t size[2] = {4, 2};
    cl_mem linear = keep(makeImage(k, 4, 2, depthPixels(depths)));
    // The targets start with 7 in all channels, so a pixel the kernel skips cannot pass for a
    // result.
    cl_mem code = keep(makeImage(k, 4, 2, std::vector<float>(32, 7.0f)));
    cl_mem back = keep(makeImage(k, 4, 2, std::vector<float>(32, 7.0f)));
    DepthCreator::linearToLog(k, size, linear, code, 0);
    DepthCreator::logToLinear(k, size, code, back, 0);
    const std::vector<Pixel> codes = readPixels(k, code);
    const std::vector<Pixel> linears = readPixels(k, back);
    for (size_t i = 0; i < depths.size(); ++i) {
        SCOPED_TRACE(depths[i]);
        // The known flag has to travel with the code: 0.5 m itself has code 0, so the value alone
        // cannot tell the nearest depth from a missing one.
        if (depths[i] <= 0.0f) {
            EXPECT_EQ(codes[i][3], 0.0f);
            EXPECT_EQ(linears[i][0], 0.0f);
            EXPECT_EQ(linears[i][3], 0.0f);
            continue;
        }
        EXPECT_NEAR(codes[i][0], std::log(depths[i] / 0.5) / std::log(400.0), 1e-5);
        EXPECT_EQ(codes[i][3], 1.0f);
        EXPECT_NEAR(linears[i][0], depths[i], 1e-4f * depths[i]);
    }
    EXPECT_NEAR(codes[0][0], 0.0f, 1e-6f);
    EXPECT_NEAR(codes[1][0], 1.0f, 1e-5f);
}

TEST_F(DepthKernels, FusionIsTheHarmonicMeanOfTheKnownLayers)
{
    cl_mem layers = keepArray(makeArray(k, kDepth, 3, 1, 3));
    // Pixel 0 known in every layer, pixel 1 in two, pixel 2 in none.
    writeLayer(k, layers, 0, 3, 1, depthPixels({1.0f, 4.0f, 0.0f}));
    writeLayer(k, layers, 1, 3, 1, depthPixels({2.0f, 0.0f, 0.0f}));
    writeLayer(k, layers, 2, 3, 1, depthPixels({4.0f, 12.0f, 0.0f}));
    // Filled with 9 so that the hole has to be written as 0 and not merely left alone.
    cl_mem fused = keep(makeImage(k, 3, 1, std::vector<float>(12, 9.0f)));
    const size_t size[2] = {3, 1};
    DepthCreator::fuseDepths(k, size, layers, fused, 0);
    const std::vector<Pixel> out = readPixels(k, fused);
    EXPECT_NEAR(out[0][0], 3.0f / (1.0f + 0.5f + 0.25f), 1e-5f);
    // Depths 4 and 12 give 2 / (1/4 + 1/12) = 6, where a plain mean would give 8. The missing
    // layer is left out of both the sum and the count; pixel 0 gives 3 / 1.75, about 1.71, in the
    // same way.
    EXPECT_NEAR(out[1][0], 2.0f / (0.25f + 1.0f / 12.0f), 1e-5f);
    EXPECT_EQ(out[1][3], 1.0f);
    EXPECT_EQ(out[2][0], 0.0f);
    EXPECT_EQ(out[2][3], 0.0f);
}

TEST_F(DepthKernels, SpatialFilterMatchesTheJointBilateralModel)
{
    constexpr int W = 12;
    constexpr int H = 10;
    std::vector<float> depths;
    std::vector<float> guide;
    for (int y = 0; y < H; ++y) {
        for (int x = 0; x < W; ++x) {
            // Holes on a diagonal, and two colour regions with depths of their own.
            const bool left = x + (y % 3) < 6;
            // (5, 1) is a hole, for example, since 5 + 2 = 7. The small added term of up to 0.2 m
            // makes neighbours differ, so a wrong weight shows in the mean even inside one region.
            depths.push_back((x + 2 * y) % 7 == 0 ? 0.0f : (left ? 1.0f : 3.0f) + 0.05f * ((x * 7 + y * 3) % 5));
            const float grey = left ? 0.2f : 0.7f + 0.01f * (x % 3);
            guide.insert(guide.end(), {grey, grey * 0.5f, 1.0f - grey, 1.0f});
        }
    }
    const std::vector<float> depthImage = depthPixels(depths);
    cl_mem source = keep(makeImage(k, W, H, depthImage));
    cl_mem colours = keep(makeImage(k, W, H, guide));
    cl_mem out = keep(makeImage(k, W, H, std::vector<float>(W * H * 4, 0.0f)));
    const size_t size[2] = {W, H};
    // Radius 0 is the limiting case: the window is the pixel itself, so known depths pass through
    // and holes stay holes.
    for (int radius : {0, 1, 2}) {
        SCOPED_TRACE(radius);
        DepthCreator::spatialFilterDepths(k, size, source, colours, out, radius, 0);
        const std::vector<Pixel> filtered = readPixels(k, out);
        // The spread grows with the window: 0.5, 1 and 1.5 for radius 0, 1 and 2.
        const double sigma = 0.5 * radius + 0.5;
        for (int y = 0; y < H; ++y) {
            for (int x = 0; x < W; ++x) {
                const float* c = &guide[(static_cast<size_t>(y) * W + x) * 4];
                double sum = 0.0;
                double weight = 0.0;
                for (int dy = -radius; dy <= radius; ++dy) {
                    for (int dx = -radius; dx <= radius; ++dx) {
                        const int ax = x + dx;
                        const int ay = y + dy;
                        // Neighbours outside the image and holes are skipped, not clamped or
                        // counted as 0, so the mean at an edge or beside a hole is taken over
                        // fewer pixels and not pulled down.
                        if (ax < 0 || ay < 0 || ax >= W || ay >= H ||
                            depths[static_cast<size_t>(ay) * W + ax] <= 0.0f) {
                            continue;
                        }
                        const float* n = &guide[(static_cast<size_t>(ay) * W + ax) * 4];
                        const double distance =
                            (std::fabs(c[0] - n[0]) + std::fabs(c[1] - n[1]) + std::fabs(c[2] - n[2])) / 3.0;
                        // The second factor keeps the regions apart. Greys of 0.2 and 0.7 differ
                        // by (0.5 + 0.25 + 0.5) / 3, about 0.417, so a neighbour across the border
                        // counts only exp(-4.17), about 1.5 percent, of one with the same colour.
                        const double w =
                            std::exp(-(dx * dx + dy * dy) / (2.0 * sigma * sigma)) * std::exp(-distance / 0.1);
                        sum += w * depths[static_cast<size_t>(ay) * W + ax];
                        weight += w;
                    }
                }
                const Pixel& p = filtered[static_cast<size_t>(y) * W + x];
                // The threshold separates windows with no known neighbour from the rest: the
                // smallest weight a single neighbour can have with these colours is about 0.002. A
                // hole with a known neighbour is therefore expected to be filled.
                if (weight > 1e-20) {
                    ASSERT_NEAR(p[0], sum / weight, 1e-4) << x << "," << y;
                    ASSERT_EQ(p[3], 1.0f);
                } else {
                    ASSERT_EQ(p[3], 0.0f) << x << "," << y;
                }
            }
        }
    }
}

TEST_F(DepthKernels, FlowToDepthMatchesRayTriangulation)
{
    constexpr int N = 16;
    constexpr float side = 32.0f;
    // Both views use the same lens, and the image has two pixels for each flow pixel.
    const LensDescriptor lens = squareLens(side);
    // Converging flow on most columns, diverging on the first four, and a reverse flow that
    // disagrees on the last columns.
    std::vector<FlowVector> forward;
    std::vector<FlowVector> backward;
    for (int y = 0; y < N; ++y) {
        for (int x = 0; x < N; ++x) {
            const FlowVector f = x < 4 ? FlowVector{0.375f, 0.125f} : FlowVector{-0.375f, 0.125f};
            forward.push_back(f);
            // On the last columns the two flows do not cancel. From x = 13 the target is 12.625,
            // where the reverse flow interpolates to 0.375 * 0.375 + 0.625 * 2.375 = 1.625; added
            // to -0.375 this leaves 1.25, over the limit of one pixel.
            backward.push_back(x >= 13 ? FlowVector{2.375f, -0.125f} : FlowVector{-f.x, -f.y});
        }
    }
    cl_mem flow = keep(makeFlowImage(k, N, N, forward));
    cl_mem reverse = keep(makeFlowImage(k, N, N, backward));
    cl_mem depth = keep(makeImage(k, N, N, std::vector<float>(N * N * 4, 5.0f)));
    const size_t size[2] = {N, N};
    const cl_float4 baseline = {{0.03f, 0.002f, -0.001f, 0.0f}};
    const cl_float4 axis = {{0.0f, 0.0f, 1.0f, 0.0f}};
    const float maxDepth = 1e4f;
    DepthCreator::flowToDepth(k, size, flow, reverse, lens, lens, 1.0f, maxDepth, 0, baseline, axis, axis, depth, 0);
    const std::vector<Pixel> out = readPixels(k, depth);
    int triangulated = 0;
    int far = 0;
    int rejected = 0;
    for (int y = 0; y < N; ++y) {
        for (int x = 0; x < N; ++x) {
            SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
            const FlowVector f = forward[static_cast<size_t>(y) * N + x];
            const double qx = x + f.x;
            const double qy = y + f.y;
            const Pixel& p = out[static_cast<size_t>(y) * N + x];
            // A target outside the flow image has no reverse flow to check against. The downward
            // step of 0.125 alone puts the whole last row here, 15.125 being past 15.
            if (qx < 0 || qy < 0 || qx > N - 1 || qy > N - 1) {
                ASSERT_EQ(p[3], 0.0f);
                continue;
            }
            const double rx = hostBilinear(backward, N, N, qx, qy, false);
            const double ry = hostBilinear(backward, N, N, qx, qy, true);
            // Going forward and back should end where it began. A gap of more than one flow pixel
            // means that the two flows follow different surfaces, and the depth is dropped.
            if (std::hypot(f.x + rx, f.y + ry) > 1.0) {
                ASSERT_EQ(p[3], 0.0f);
                ++rejected;
                continue;
            }
            // Flow pixels are turned into image pixels through their centres: with a factor of 2,
            // flow pixel 0 becomes 0.5, midway between image pixels 0 and 1. Leaving out the half
            // pixels would tilt both rays.
            const float k2 = side / N;
            float a[3];
            float b[3];
            if (lensUnprojectAbout(&lens, side / 2, side / 2, (x + 0.5f) * k2 - 0.5f, (y + 0.5f) * k2 - 0.5f, a) == 0 ||
                lensUnprojectAbout(&lens, side / 2, side / 2, static_cast<float>((qx + 0.5) * k2 - 0.5),
                                   static_cast<float>((qy + 0.5) * k2 - 0.5), b) == 0) {
                ASSERT_EQ(p[3], 0.0f); // beyond the lens's field
                continue;
            }
            // The argument is (x, -y, z) of the baseline in the views' frame.
            const double t[3] = {baseline.s[0], -baseline.s[1], baseline.s[2]};
            // Finds where the two rays pass closest to each other. With unit rays a and b and the
            // baseline t, tA * a - tB * b = t is multiplied by a and then by b, and the two
            // equations are solved for the distances. The divisor is 0 for parallel rays, which
            // the nonzero flow prevents here.
            const double c = a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
            const double along = a[0] * t[0] + a[1] * t[1] + a[2] * t[2];
            const double alongB = b[0] * t[0] + b[1] * t[1] + b[2] * t[2];
            const double tA = (along - alongB * c) / (1.0 - c * c);
            const double tB = (along * c - alongB) / (1.0 - c * c);
            // Holds for both branches below: a ray pair that diverges counts as a known, very
            // distant point and not as a hole.
            ASSERT_EQ(p[3], 1.0f);
            // Both distances must be positive. Otherwise the rays meet behind a camera, as on the
            // first four columns, and the kernel gives exactly maxDepth.
            if (tA > 0 && tB > 0) {
                ASSERT_NEAR(p[0], std::min(tA, double(maxDepth)), 2e-3 * tA);
                ++triangulated;
            } else {
                ASSERT_EQ(p[0], maxDepth);
                ++far;
            }
        }
    }
    // The three counts make sure that each outcome was really met; without them the loop could
    // pass with the expected values of a single branch.
    EXPECT_GT(triangulated, N * 6);
    EXPECT_GT(far, N);
    EXPECT_GT(rejected, N);
    // Views facing apart share nothing.
    const cl_float4 behind = {{0.0f, 0.0f, -1.0f, 0.0f}};
    DepthCreator::flowToDepth(k, size, flow, reverse, lens, lens, 1.0f, maxDepth, 0, baseline, axis, behind, depth, 0);
    for (const Pixel& p : readPixels(k, depth)) {
        ASSERT_EQ(p[3], 0.0f);
    }
}

TEST_F(DepthKernels, ReverseRotationPutsViewDepthsBackIntoTheirLayer)
{
    constexpr int M = 16;      // depth map
    constexpr int I = 32;      // camera image
    constexpr float side = 30; // image circle, centred
    LensDescriptor lens = squareLens(side);
    lens.imageWidth = I;
    lens.circleScaleX = side / I;
    lens.circleScaleY = side / I;
    // The circle sits centred with a margin of one pixel: (16 - 15) / 32 is 1/32 of the image, and
    // 30 / 32 is its share of the width.
    lens.circleOffsetX = (I / 2 - side / 2) / I;
    lens.circleOffsetY = lens.circleOffsetX;
    // Known depth 3 on the right half of the view, a hole on the left.
    std::vector<float> depths(M * M);
    for (int y = 0; y < M; ++y) {
        for (int x = 0; x < M; ++x) {
            depths[static_cast<size_t>(y) * M + x] = x >= M / 2 ? 3.0f : 0.0f;
        }
    }
    cl_mem map = keep(makeImage(k, M, M, depthPixels(depths)));
    cl_mem layers = keepArray(makeArray(k, kDepth, I, I, 2));
    const size_t whole[2] = {I, I};
    // -1 is neither a depth nor a hole, so it tells pixels the kernel did not touch from those it
    // wrote as unknown.
    DepthCreator::clearImageArray(k, whole, layers, 0, 2, -1.0f, 0);
    const cl_float4 window = {{lens.circleOffsetX, lens.circleOffsetY, lens.circleScaleX, lens.circleScaleY}};
    const float yaw = 20.0f;
    const float pitch = 5.0f;
    DepthCreator::reverseRotatedFisheyeImageArray(k, whole, map, layers, 1, lens, window, yaw, pitch, 0.0f, 0);
    const std::vector<float> untouched = readLayer(k, layers, 0, I, I);
    for (float v : untouched) {
        ASSERT_EQ(v, -1.0f);
    }
    const std::vector<float> layer = readLayer(k, layers, 1, I, I);
    const RotationQuaternion turn = Kernels::rotationQuaternion(yaw, pitch, 0.0f);
    // The view's lens has the same optics but fills its own image of side 30, so it has no offset
    // and a full scale. The camera's lens leads from a pixel to a ray, this one from the turned
    // ray to the depth map.
    LensDescriptor view = lens;
    view.circleOffsetX = 0.0f;
    view.circleOffsetY = 0.0f;
    view.circleScaleX = 1.0f;
    view.circleScaleY = 1.0f;
    view.imageWidth = side;
    // The square written is found by cutting to whole pixels: it starts at 1 and is 30 wide, so it
    // covers 1 to 30. The same start serves for y, as both offsets are equal.
    const int x0 = static_cast<int>(std::floor(I * lens.circleOffsetX));
    const int w = static_cast<int>(I * lens.circleScaleX);
    int known = 0;
    for (int y = 0; y < I; ++y) {
        for (int x = 0; x < I; ++x) {
            SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
            const float* p = &layer[(static_cast<size_t>(y) * I + x) * 4];
            if (x < x0 || y < x0 || x >= x0 + w || y >= x0 + w) {
                ASSERT_EQ(p[0], -1.0f); // outside the circle's square: not written
                continue;
            }
            float v[3];
            float d[3];
            float qx = 0.0f;
            float qy = 0.0f;
            // The order inside the condition counts: the ray is turned only if the pixel has one,
            // and the comma makes the turn finish before d is projected. A ray the view cannot see
            // must give a hole.
            const bool seen =
                lensUnprojectAbout(&lens, I / 2.0f, I / 2.0f, x, y, v) != 0 &&
                (rotateByQuaternion(turn, v[0], v[1], v[2], d), lensProject(&view, d[0], d[1], d[2], &qx, &qy) != 0);
            // From the view's 30 pixels to the map's 16. Samples below 7 touch only holes and
            // those from 8 on only known depths; between 7 and 8 they mix both, and neither branch
            // judges them.
            const float mx = (qx + 0.5f) * (M / side) - 0.5f;
            if (!seen || mx < M / 2 - 1) {
                ASSERT_EQ(p[3], 0.0f);
            } else if (mx >= M / 2 && mx < M) {
                ASSERT_NEAR(p[0], 3.0f, 1e-5f);
                ASSERT_EQ(p[3], 1.0f);
                ++known;
            }
        }
    }
    EXPECT_GT(known, 50);
}

TEST_F(DepthKernels, OcclusionCacheKeepsWhatBecameCoveredOrStoodStill)
{
    constexpr size_t N = 5;
    // Pixels: 0 covered now, 1 the same surface standing still, 2 the same depths but moving,
    // 3 nothing known before, 4 a nearer surface before that stood still.
    cl_mem previousColours = keepArray(makeArray(k, kDepth, N, 1, 2));
    cl_mem previousDepths = keepArray(makeArray(k, kDepth, N, 1, 2));
    std::vector<float> colours;
    for (size_t i = 0; i < N; ++i) {
        colours.insert(colours.end(), {0.1f * (i + 1), 0.5f, 0.25f, 1.0f});
    }
    writeLayer(k, previousColours, 1, N, 1, colours);
    writeLayer(k, previousDepths, 1, N, 1, depthPixels({2.0f, 2.0f, 2.0f, 0.0f, 2.0f}));
    // Layer 0 gets other colours and a depth of 7, so a kernel that read the wrong camera's layer
    // would cache values that the checks reject.
    writeLayer(k, previousColours, 0, N, 1, std::vector<float>(N * 4, 0.9f));
    writeLayer(k, previousDepths, 0, N, 1, depthPixels(std::vector<float>(N, 7.0f)));
    cl_mem current = keep(makeImage(k, N, 1, depthPixels({1.0f, 2.0f, 2.0f, 1.0f, 3.0f})));
    std::vector<FlowVector> still(N, FlowVector{0.0f, 0.0f});
    std::vector<FlowVector> moving = still;
    moving[2] = {1.5f, 0.0f}; // 3 pixels at a flow scale of 0.5
    cl_mem forward = keep(makeFlowImage(k, N, 1, moving));
    cl_mem backward = keep(makeFlowImage(k, N, 1, still));
    cl_mem colourCache = keepArray(makeArray(k, kDepth, N, 1, 2));
    cl_mem depthCache = keepArray(makeArray(k, kDepth, N, 1, 2));
    const size_t size[2] = {N, 1};
    // An empty cache holds colour 0 and the largest float as depth, so that any real depth is
    // nearer than an empty entry. Pixels the update refuses must still show exactly these values.
    DepthCreator::clearImageArray(k, size, colourCache, 0, 2, 0.0f, 0);
    DepthCreator::clearImageArray(k, size, depthCache, 0, 2, std::numeric_limits<float>::max(), 0);
    DepthCreator::updateOcclusionCache(k, size, current, 1, previousColours, previousDepths, forward, backward, 0.5f,
                                       colourCache, depthCache, 0);
    const std::vector<float> cachedColours = readLayer(k, colourCache, 1, N, 1);
    const std::vector<float> cachedDepths = readLayer(k, depthCache, 1, N, 1);
    // Pixel 0 went from 2 m to 1 m, so the old surface is now hidden and is kept. Pixel 1 stayed
    // at 2 m without moving. Pixel 2 moved, pixel 3 has no earlier depth, and pixel 4 went from 2
    // m to 3 m, so what was there before was in front and not behind.
    const bool written[N] = {true, true, false, false, false};
    for (size_t i = 0; i < N; ++i) {
        SCOPED_TRACE(i);
        if (written[i]) {
            // The cache must take colour and depth from the previous frame: for pixel 0 that is 2,
            // while the current depth is 1.
            EXPECT_FLOAT_EQ(cachedColours[i * 4], 0.1f * (i + 1));
            EXPECT_EQ(cachedDepths[i * 4], 2.0f);
        } else {
            EXPECT_EQ(cachedColours[i * 4], 0.0f);
            EXPECT_EQ(cachedDepths[i * 4], std::numeric_limits<float>::max());
        }
    }
    for (float v : readLayer(k, depthCache, 0, N, 1)) {
        ASSERT_EQ(v, std::numeric_limits<float>::max()); // another camera's layer
    }
}

TEST_F(DepthKernels, TwoLayerPanoramaShowsWhatTheCacheHoldsBehind)
{
    constexpr size_t I = 32;
    constexpr size_t PW = 32;
    constexpr size_t PH = 16;
    const LensDescriptor lens = squareLens(static_cast<float>(I));
    // With the identity as pose and inverse, the camera sits at the panorama's centre without a
    // turn, so a panorama direction can be projected through the lens as it is.
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    cl_mem lenses = buffer(&lens, sizeof(lens));
    cl_mem inverses = buffer(identity, sizeof(identity));
    cl_mem poses = buffer(identity, sizeof(identity));
    cl_mem colours = keepArray(makeArray(k, {CL_RGBA, CL_HALF_FLOAT}, I, I, 1));
    cl_mem depths = keepArray(makeArray(k, kDepth, I, I, 1));
    cl_mem colourCache = keepArray(makeArray(k, kDepth, I, I, 1));
    cl_mem depthCache = keepArray(makeArray(k, kDepth, I, I, 1));
    const size_t whole[2] = {I, I};
    DepthCreator::clearImageArray(k, whole, colours, 0, 1, 0.5f, 0);
    DepthCreator::clearImageArray(k, whole, depths, 0, 1, 2.0f, 0);
    DepthCreator::clearImageArray(k, whole, colourCache, 0, 1, 0.0f, 0);
    DepthCreator::clearImageArray(k, whole, depthCache, 0, 1, std::numeric_limits<float>::max(), 0);
    // Something 5 m away cached behind the left half of the image.
    const size_t half[2] = {I / 2, I};
    DepthCreator::clearImageArray(k, half, colourCache, 0, 1, 0.25f, 0);
    DepthCreator::clearImageArray(k, half, depthCache, 0, 1, 5.0f, 0);
    std::vector<cl_mem> layers;
    for (int i = 0; i < 4; ++i) {
        layers.push_back(keep(makeImage(k, PW, PH, std::vector<float>(PW * PH * 4, 9.0f))));
    }
    const size_t panorama[2] = {PW, PH};
    // The four targets are front colour, front depth, back colour and back depth, in that order.
    // They were filled with 9, so directions that no camera sees have to be written as unknown.
    DepthCreator::renderTwoLayerPanorama(k, panorama, colours, depths, colourCache, depthCache, lenses, inverses, poses,
                                         1, layers[0], layers[1], layers[2], layers[3], 0);
    const std::vector<Pixel> front = readPixels(k, layers[0]);
    const std::vector<Pixel> frontDepth = readPixels(k, layers[1]);
    const std::vector<Pixel> back = readPixels(k, layers[2]);
    const std::vector<Pixel> backDepth = readPixels(k, layers[3]);
    int cached = 0;
    int plain = 0;
    for (size_t y = 0; y < PH; ++y) {
        for (size_t x = 0; x < PW; ++x) {
            SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
            const size_t i = y * PW + x;
            float d[3];
            panoramaDirection(x + 0.5f, y + 0.5f, PW, PH, 0, d);
            float px = 0.0f;
            float py = 0.0f;
            if (lensProject(&lens, d[0], d[1], d[2], &px, &py) == 0) {
                ASSERT_EQ(front[i][3], 0.0f);
                ASSERT_EQ(backDepth[i][3], 0.0f);
                continue;
            }
            ASSERT_NEAR(front[i][0], 0.5f, 1e-3f);
            ASSERT_NEAR(frontDepth[i][0], 2.0f, 1e-6f);
            // The cache changes at column 16. Samples within a pixel of that edge may blend 5 m
            // with the huge empty depth, so the strip from 15 to 17 is not checked. To its right
            // the cache is empty and the back layer repeats the front.
            if (px + 0.5f < I / 2 - 1) {
                ASSERT_NEAR(back[i][0], 0.25f, 1e-6f);
                ASSERT_NEAR(backDepth[i][0], 5.0f, 1e-6f);
                ++cached;
            } else if (px + 0.5f > I / 2 + 1) {
                ASSERT_NEAR(back[i][0], 0.5f, 1e-3f);
                ASSERT_NEAR(backDepth[i][0], 2.0f, 1e-6f);
                ++plain;
            }
        }
    }
    EXPECT_GT(cached, 10);
    EXPECT_GT(plain, 10);
}

TEST_F(DepthKernels, SweepCostsCompareTheViewsThatSeeThePointAndKeepTheLowest)
{
    constexpr size_t I = 16;
    const LensDescriptor lens[2] = {squareLens(I), squareLens(I)};
    // Both cameras look along +z; the second sits 0.5 m to the right.
    const float inverses[32] = {1, 0, 0, 0,    0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1,
                                1, 0, 0, 0.5f, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // The poses undo the inverses. A point 1 m ahead of the first camera, (0, 0, 1), lies at
    // (-0.5, 0, 1) for the second, which is the shift used in the projection below.
    const float poses[32] = {1, 0, 0, 0,     0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1,
                             1, 0, 0, -0.5f, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    cl_mem lensBuffer = buffer(lens, sizeof(lens));
    cl_mem inverseBuffer = buffer(inverses, sizeof(inverses));
    cl_mem poseBuffer = buffer(poses, sizeof(poses));
    cl_mem images = keepArray(makeArray(k, {CL_RGBA, CL_HALF_FLOAT}, I, I, 2));
    const size_t size[2] = {I, I};
    // Each camera shows one flat colour, so the cost is |0.25 - 0.75| = 0.5 wherever the second
    // view is hit, and the test depends on visibility and not on the exact sample position.
    DepthCreator::clearImageArray(k, size, images, 0, 1, 0.25f, 0);
    DepthCreator::clearImageArray(k, size, images, 1, 1, 0.75f, 0);
    cl_mem correlation = keep(makeImage(k, I, I, std::vector<float>(I * I * 4, 0.0f)));
    const float depth = 1.0f;
    DepthCreator::depthCorrelation(k, size, images, 0, lensBuffer, inverseBuffer, poseBuffer, 2, depth, correlation, 0);
    const std::vector<Pixel> costs = readPixels(k, correlation);
    int seen = 0;
    for (size_t y = 0; y < I; ++y) {
        for (size_t x = 0; x < I; ++x) {
            SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
            const float cost = costs[y * I + x][0];
            float v[3];
            // 1e9 is the cost of a pixel that cannot be compared, either because it has no ray or
            // because the other camera does not see the point at this depth.
            if (lensUnprojectAbout(&lens[0], I / 2.0f, I / 2.0f, x, y, v) == 0) {
                ASSERT_EQ(cost, 1e9f);
                continue;
            }
            float px = 0.0f;
            float py = 0.0f;
            const bool visible = lensProject(&lens[1], depth * v[0] - 0.5f, depth * v[1], depth * v[2], &px, &py) != 0;
            const float sx = px + 0.5f;
            const float sy = py + 0.5f;
            if (!visible || sx < 0.0f || sy < 0.0f || sx > I || sy > I) {
                // A sample within half a pixel of the border may mix in what lies past the edge,
                // so such pixels meet neither check.
                ASSERT_EQ(cost, 1e9f);
            } else if (sx > 0.5f && sy > 0.5f && sx < I - 0.5f && sy < I - 0.5f) {
                ASSERT_NEAR(cost, 0.5f, 1e-3f);
                ++seen;
            }
        }
    }
    EXPECT_GT(seen, 20);

    // The winner so far: none at first, then the lowest aggregated cost.
    cl_mem best = keep(makeImage(k, I, I, std::vector<float>(I * I * 4, 0.0f)));
    cl_mem next = keep(makeImage(k, I, I, std::vector<float>(I * I * 4, 0.0f)));
    // The first channel holds the winning depth and the second its cost. A negative cost means
    // that no depth has won yet, so the first real cost is taken however high it is.
    k.clearImage(size, best, -1.0f, 0, 0, 0);
    struct Step
    {
        float cost;
        float depth;
        float expectedDepth;
        float expectedCost;
    };
    // The costs fall and then rise: 0.3 wins against none, 0.1 at 2 m replaces it, and 0.5 at 3 m
    // loses, so the last step must still give 2 m and 0.1.
    const Step steps[] = {{0.3f, 1.0f, 1.0f, 0.3f}, {0.1f, 2.0f, 2.0f, 0.1f}, {0.5f, 3.0f, 2.0f, 0.1f}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.depth);
        // The cost is the same all over the image, so gathering it over neighbours leaves its
        // value unchanged.
        cl_mem flat = keep(makeImage(k, I, I, std::vector<float>(I * I * 4, s.cost)));
        DepthCreator::depthCorrelationFilter(k, size, images, 0, best, flat, s.depth, next, 0);
        // The filter reads the winner from one image and writes to another, and the swap makes the
        // result the input of the next step. Only the local handles change places; the bin still
        // holds both images.
        std::swap(best, next);
        for (const Pixel& p : readPixels(k, best)) {
            ASSERT_EQ(p[0], s.expectedDepth);
            ASSERT_NEAR(p[1], s.expectedCost, 1e-6f);
        }
    }
    // Nothing seen at any depth leaves "none".
    cl_mem unseen = keep(makeImage(k, I, I, std::vector<float>(I * I * 4, 1e9f)));
    k.clearImage(size, best, -1.0f, 0, 0, 0);
    // 1e9 must not win even against an empty entry, or an unseen pixel would come out with a depth
    // of 4 m.
    DepthCreator::depthCorrelationFilter(k, size, images, 0, best, unseen, 4.0f, next, 0);
    for (const Pixel& p : readPixels(k, next)) {
        ASSERT_LT(p[1], 0.0f);
    }
}

namespace {

// The rig's camera images as the stage holds them: RGBA half floats.
cl_mem colourImage(Kernels& k, StitcherRig& rig, int camera)
{
    // The values are narrowed to half floats one by one to match the format below. The vector is
    // local, which is fine because creation copies it.
    std::vector<qfloat16> pixels;
    for (float v : rig.image(camera)) {
        pixels.push_back(qfloat16(v));
    }
    const cl_image_format format{CL_RGBA, CL_HALF_FLOAT};
    const size_t side = static_cast<size_t>(rig.imageSize());
    return ResourceManager::createImage2D(k.context, CL_MEM_READ_WRITE | CL_MEM_COPY_HOST_PTR, &format, side, side, 0,
                                          pixels.data(), nullptr, "DepthCreatorTest");
}

} // namespace

TEST_F(DepthCreatorTest, LogImagesComeBackThroughHostImages)
{
    parameters.depthClamp = false;
    std::unique_ptr<FlowFilter> filter = analyticFilter();
    DepthCreator depth(&k, &store, &parameters, 4);
    depth.calculateFromFlow(*filter, 6);
    // The images returned belong to the caller, who releases each after copying it to the host.
    const QVector<cl_mem> codes = depth.createLogDepths(kImage, kImage, depth.outputImages());
    ASSERT_EQ(codes.size(), 4);
    ImageSet set;
    set.allocate(kImage, kImage, 4, 4);
    for (int c = 0; c < 4; ++c) {
        const std::vector<Pixel> pixels = readPixels(k, codes[c]);
        // The host image must have room for four floats per pixel at the full camera size, which
        // is what allocate was asked for.
        std::memcpy(set.images[c], pixels.data(), pixels.size() * sizeof(Pixel));
        ResourceManager::releaseMemObject(codes[c]);
    }
    // A second creator, because the first still holds its own output, which is needed for the
    // comparison.
    DepthCreator read(&k, &store, &parameters, 4);
    read.readFromImages(set);
    ASSERT_EQ(read.outputImages().size(), 4);
    int known = 0;
    for (int c = 0; c < 4; ++c) {
        const std::vector<Pixel> original = readPixels(k, depth.outputImages()[c]);
        const std::vector<Pixel> back = readPixels(k, read.outputImages()[c]);
        for (size_t i = 0; i < original.size(); ++i) {
            // The known flag must come back exactly, while the value, having gone through a
            // logarithm and back, may be off by one part in ten thousand.
            ASSERT_EQ(back[i][3], original[i][3]) << c << ": " << i;
            if (original[i][3] > 0.0f) {
                ASSERT_NEAR(back[i][0], original[i][0], 1e-4f * original[i][0]);
                ++known;
            }
        }
    }
    EXPECT_GT(known, 1000);
}

TEST_F(DepthCreatorTest, GuidedFilterFillsHolesAndKeepsTheSphere)
{
    parameters.depthClamp = false;
    std::unique_ptr<FlowFilter> filter = analyticFilter();
    DepthCreator depth(&k, &store, &parameters, 4);
    depth.calculateFromFlow(*filter, 6);
    // Counts the known pixels and checks each against the radius, so it is used both before and
    // after the filter. It returns a value and so uses EXPECT.
    auto countKnown = [&](cl_mem image) {
        int known = 0;
        for (const Pixel& p : readPixels(k, image)) {
            if (p[3] > 0.0f) {
                ++known;
                EXPECT_NEAR(p[0], kRadius, 0.05 * kRadius);
            }
        }
        return known;
    };
    // Counted before the call, because the filter changes the creator's output.
    QVector<int> before;
    for (cl_mem image : depth.outputImages()) {
        before.append(countKnown(image));
    }
    ImageBin bin;
    std::vector<cl_mem> guides;
    // One guide for each camera, in camera order, since the pointer array is matched with the
    // depth images by index.
    for (int c = 0; c < 4; ++c) {
        guides.push_back(bin.keep(colourImage(k, *rig, c)));
    }
    depth.filterCameraDepths(guides.data());
    for (int c = 0; c < 4; ++c) {
        // The 5 x 5 window reaches two pixels past every edge of the known area.
        EXPECT_GT(countKnown(depth.outputImages()[c]), before[c]) << c;
    }
}

TEST_F(DepthCreatorTest, PlaneSweepFindsANearSphere)
{
    constexpr double near = 0.8; // inside the sweep's 0.5 m to 200 m
    // Only the sphere changes. The store keeps the records written from the first rig, which fits
    // as long as both rigs place their cameras alike.
    rig = std::make_unique<StitcherRig>(kImage, near);
    // The sweep reads the cameras from device buffers, so they are made before it runs. The tests
    // that start from flows do without them.
    store.createCLBuffers(SharedKernels::instance().array);
    ImageBin bin;
    std::vector<cl_mem> images;
    for (int c = 0; c < 4; ++c) {
        images.push_back(bin.keep(colourImage(k, *rig, c)));
    }
    DepthCreator depth(&k, &store, &parameters, 4);
    MessageCapture capture;
    depth.calculateFromSweep(images.data());
    // The last of the 256 depths and the last of the cameras 0 to 3 show that the sweep ran to its
    // end.
    EXPECT_TRUE(capture.contains(QStringLiteral("Slice 255: depth 200m finished in")));
    EXPECT_TRUE(capture.contains(QStringLiteral("Swept camera 3 in")));
    ASSERT_EQ(depth.outputImages().size(), 4);
    // Where neighbours overlap, most pixels pick a depth near the sphere's.
    for (int c = 1; c < 3; ++c) {
        std::vector<float> found;
        const std::vector<Pixel> pixels = readPixels(k, depth.outputImages()[c]);
        for (int y = kImage / 4; y < 3 * kImage / 4; ++y) {
            for (int x = kImage / 4; x < 3 * kImage / 4; ++x) {
                // The middle 64 x 64 pixels, 4096 values, are taken without looking at the known
                // flag, so unknown pixels count as misses. The median passes as long as well over
                // half of them picked a depth near the sphere.
                found.push_back(pixels[static_cast<size_t>(y) * kImage + x][0]);
            }
        }
        std::sort(found.begin(), found.end());
        const float median = found[found.size() / 2];
        // Allows 0.12 m, as a sweep can only answer with one of its fixed depths.
        EXPECT_NEAR(median, near, 0.15 * near) << c;
    }
}

TEST_F(DepthCreatorTest, TwoLayerPanoramaOverTwoFrames)
{
    parameters.depthClamp = false;
    parameters.panoramaOutputWidth = 64;
    parameters.panoramaOutputHeight = 32;
    parameters.warpsForLevel = 1;
    parameters.minIterationsForWarp = 1;
    parameters.maxIterationsForWarp = 1;
    // Runs after the output size is set, so that the panorama camera is made for 64 x 32, and
    // before the buffers that carry the cameras to the device.
    store.updatePanoramaCamera();
    store.createCLBuffers(SharedKernels::instance().array);
    ImageBin bin;
    std::vector<cl_mem> colours;
    for (int c = 0; c < 4; ++c) {
        colours.push_back(bin.keep(colourImage(k, *rig, c)));
    }
    std::unique_ptr<FlowFilter> filter = analyticFilter();
    DepthCreator depth(&k, &store, &parameters, 4);
    depth.calculateFromFlow(*filter, 6);
    depth.renderLayers(colours.data());
    ASSERT_NE(depth.occlusionColourCache, nullptr);
    ASSERT_NE(depth.colourLayerArray, nullptr);
    // The stage makes two layers, front and back. Asking for a third gives null and no error.
    ASSERT_NE(depth.colourLayer(1), nullptr);
    EXPECT_EQ(depth.colourLayer(2), nullptr);
    int known = 0;
    const std::vector<Pixel> front = readPixels(k, depth.depthLayer(0));
    const std::vector<Pixel> back = readPixels(k, depth.depthLayer(1));
    const std::vector<Pixel> colour = readPixels(k, depth.colourLayer(0));
    for (size_t i = 0; i < front.size(); ++i) {
        ASSERT_EQ(colour[i][3], 1.0f) << i; // four radial cameras see every direction
        if (front[i][3] > 0.0f) {
            ++known;
            ASSERT_NEAR(front[i][0], kRadius, 0.05 * kRadius);
            // Nothing is cached yet: the back layer is the front one.
            ASSERT_EQ(back[i][0], front[i][0]);
        }
    }
    EXPECT_GT(known, static_cast<int>(front.size()) / 4);
    // The next frame: the same depths, the previous frame's arrays feed the occlusion cache.
    cl_mem previousArray = depth.colourLayerArray;
    // Both the depth images and the rendered layers must go first: reading new depths into
    // existing output, or rendering over existing layers, is refused.
    depth.releaseImages();
    ImageSet set;
    set.allocate(kImage, kImage, 4, 4);
    for (int c = 0; c < 4; ++c) {
        for (size_t i = 0; i < static_cast<size_t>(kImage) * kImage; ++i) {
            // The log code for 2 m: ln 4 / ln 400, about 0.231. The stage turns it back into 2 m
            // when it reads the images, so the second frame repeats the first, now with every
            // pixel known.
            set.images[c][i * 4] = static_cast<float>(std::log(kRadius / 0.5) / std::log(400.0));
            set.images[c][i * 4 + 3] = 1.0f;
        }
    }
    depth.readFromImages(set);
    // The same colours as before, so that neither colour nor depth suggests any movement between
    // the frames.
    depth.renderLayers(colours.data());
    EXPECT_NE(depth.colourLayerArray, previousArray);
    // The scene stood still at one depth: the cache holds it, and it is not behind the front.
    for (const Pixel& p : readPixels(k, depth.depthLayer(1))) {
        if (p[3] > 0.0f) {
            ASSERT_NEAR(p[0], kRadius, 0.05 * kRadius);
        }
    }
}
