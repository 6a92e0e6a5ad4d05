/*
 * Checks how seam convergence chooses a radial factor for each height segment of a seam and
 * spreads the choices over image rows. The host tests feed small hand-made matrices and tables to
 * single steps: candidate factors, segment ranges, normalisation, the cheapest path and the row
 * tables. The device tests upload images of a synthetic rig and run whole frames, or one step,
 * with the kernels. Converged factors are integers with 65536 as 1.0, and an error matrix has one
 * row per candidate and one column per segment. Tests that run a frame call bind, then
 * createDistortionMaps, and only then update.
 */
#include "PanoramaTestSupport.h"

#include "Datastorage.h"
#include "MessageCapture.h"
#include "SeamConvergence.h"
#include "SphericalStereoPanorama.h"
#include "StitcherException.h"
#include "StitcherRig.h"

#include <QtCore/qfloat16.h>
#include <cstdio>
#include <functional>
#include <limits>
#include <random>

// Seam convergence: the search's host steps on hand-made numbers, and the whole key frame on the
// device with the synthetic rig.
namespace {

// Turns a raised StitcherException into its code, and gives 0 when the call returns normally.
// Other exception types pass through to the test framework, so a test that expects code 1 fails
// both when nothing is thrown and when something else is.
int32_t codeOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const StitcherException& e) {
        return e.code;
    }
    return 0;
}

// The cost of a path through a candidates x n error matrix (entry k * n + s).
float pathCost(const std::vector<float>& errors, int32_t n, const std::vector<int32_t>& path)
{
    float sum = 0.0f;
    for (int32_t s = 0; s < n; ++s) {
        // The path holds one candidate per segment, so the row changes with s while the column is
        // s itself. With n = 2 and path {0, 1} the entries read are 0 and 3; in the matrix {0, 2,
        // 5, 1, 5, 0} that costs 0 + 1 = 1.
        sum += errors[static_cast<size_t>(path[s] * n + s)];
    }
    return sum;
}

// Seam convergence bound to parameters and a store only, for the host-side steps.
struct HostSeams
{
    HostSeams()
    {
        // The search keeps the address of this object's own parameters, so a HostSeams has to stay
        // where it was built. The two heights are copied once here; a later change of the
        // parameters does not reach them, which is why the tests that map panorama rows to fisheye
        // rows set the fields of seams too.
        seams.parameters = &parameters;
        seams.inputHeight = static_cast<int32_t>(parameters.inputHeight);
        seams.panoramaHeight = static_cast<int32_t>(parameters.panoramaOutputHeight);
    }
    StitcherParameters parameters;
    SeamConvergence seams;
};

} // namespace

TEST(SeamConvergenceSteps, CandidatesAreTheFixedPointFactorsFromOneToOnePointZeroNine)
{
    // Candidate k is 1 + 0.005 k in units of 1/65536, cut off rather than rounded: k = 1 gives
    // 65863.68 and is stored as 65863, k = 18 gives 71434.24 and is stored as 71434.
    const std::vector<int32_t> expected = {65536, 65863, 66191, 66519, 66846, 67174, 67502, 67829, 68157, 68485,
                                           68812, 69140, 69468, 69795, 70123, 70451, 70778, 71106, 71434};
    float factor = 1.0f;
    for (int32_t k = 0; k < SeamConvergence::candidateCount; ++k) {
        EXPECT_EQ(SeamConvergence::candidateValue(k), expected[static_cast<size_t>(k)]) << k;
        // The search steps its factor by float additions; it lands on the same values.
        EXPECT_EQ(static_cast<int32_t>(factor * 65536.0f), expected[static_cast<size_t>(k)]) << k;
        factor += 0.005f;
    }
}

TEST(SeamConvergenceSteps, SegmentRowRangesRoundAndMayShareARow)
{
    const std::vector<int32_t> fifty = SeamConvergence::segmentRowRanges(1980, 50);
    ASSERT_EQ(fifty.size(), 100u);
    // Each pair is a first row and an end row that is no longer part of the segment. A segment is
    // 39.6 rows high, so segment 1 starts at 39.6, rounded to 40, and ends 40 rows later at 80.
    // Segment 2 starts at 79.2, rounded to 79, so row 79 lies in both.
    EXPECT_EQ(std::vector<int32_t>(fifty.begin(), fifty.begin() + 12),
              std::vector<int32_t>({0, 40, 40, 80, 79, 119, 119, 159, 158, 198, 198, 238}));
    EXPECT_EQ(fifty[98], 1940);
    EXPECT_EQ(fifty[99], 1980);
    const std::vector<int32_t> ten = SeamConvergence::segmentRowRanges(1980, 10);
    EXPECT_EQ(std::vector<int32_t>(ten.begin(), ten.begin() + 4), std::vector<int32_t>({0, 198, 198, 396}));
    EXPECT_EQ(ten[18], 1782);
    EXPECT_EQ(ten[19], 1980);
    EXPECT_EQ(SeamConvergence::segmentRowRanges(1980, 1), std::vector<int32_t>({0, 1980}));
    // Zero segments is a valid request and gives an empty list.
    EXPECT_TRUE(SeamConvergence::segmentRowRanges(1980, 0).empty());
}

TEST(SeamConvergenceSteps, NormalisationDividesBySegmentsSoFarNotEachSegmentsOwn)
{
    // Two candidates, three segments: raw maxima 2, 1 and 4.
    std::vector<float> errors = {2.0f, 1.0f, 4.0f, 1.0f, 0.5f, 2.0f};
    // The divisor is the largest error met up to and including the current segment, so it can only
    // grow from left to right. Here it runs 2, 2, 4: segment 1 is divided by 2 although its own
    // maximum is 1, and its entries become 0.5 and 0.25.
    SeamConvergence::normalizeSegmentErrors(errors.data(), 2, 3);
    EXPECT_EQ(errors, std::vector<float>({1.0f, 0.5f, 1.0f, 0.5f, 0.25f, 0.5f}));
    // With no error at all the running maximum stays 0. The entries must remain 0, because a
    // division 0 / 0 would put NaN into the path costs.
    std::vector<float> zeros(6, 0.0f);
    SeamConvergence::normalizeSegmentErrors(zeros.data(), 2, 3);
    EXPECT_EQ(zeros, std::vector<float>(6, 0.0f));
}

TEST(SeamConvergenceSteps, PathTieRulesPreferTheLargestEndAndThenStayThenBelowThenAbove)
{
    struct Case
    {
        const char* name;
        int32_t candidates;
        int32_t n;
        std::vector<float> errors; // k * n + s
        std::vector<int32_t> path;
    };
    // Several cases have more than one cheapest path, so they fix the tie rule and not just the
    // cost. In the first, every path costs 3; the end is the largest candidate, 2, and going back
    // the path stays there although candidate 1 is as cheap. In the case of one segment,
    // candidates 1 and 3 both cost 1 and 3 wins.
    const std::vector<Case> cases = {
        {"all equal: the largest candidate, kept", 3, 3, std::vector<float>(9, 1.0f), {2, 2, 2}},
        {"a valley climbing by one step", 3, 3, {0, 1, 1, 1, 0, 1, 1, 1, 0}, {0, 1, 2}},
        // Segment 1 is cheapest at 2, but segment 0 at 0 cannot reach it: the path bends one step.
        {"a jump is taken one step at a time", 3, 2, {0, 2, 5, 1, 5, 0}, {0, 1}},
        // From candidate 1 at segment 1, candidates 0 and 2 of segment 0 cost the same: below wins.
        {"equal neighbours: below before above", 3, 2, {1, 9, 5, 0, 1, 9}, {0, 1}},
        {"one segment: the cheapest", 4, 1, {3, 1, 2, 1}, {3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int32_t> path;
        SeamConvergence::accumulatePathCosts(c.errors.data(), c.candidates, c.n, path);
        EXPECT_EQ(path, c.path);
    }
}

TEST(SeamConvergenceSteps, PathIsTheCheapestWithStepsOfAtMostOneCandidate)
{
    // The fixed seed makes a failing trial repeat on the next run, and the trial number in the
    // message tells which matrix it was.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> error(0.0f, 1.0f);
    const int32_t candidates = 5;
    const int32_t n = 4;
    for (int trial = 0; trial < 20; ++trial) {
        std::vector<float> errors(static_cast<size_t>(candidates * n));
        for (float& e : errors) {
            e = error(random);
        }
        std::vector<int32_t> path;
        SeamConvergence::accumulatePathCosts(errors.data(), candidates, n, path);
        for (int32_t s = 1; s < n; ++s) {
            EXPECT_LE(std::abs(path[s] - path[s - 1]), 1) << trial;
        }
        // Every path of steps of at most one, by brute force.
        float best = std::numeric_limits<float>::max();
        std::vector<int32_t> candidate(static_cast<size_t>(n), 0);
        // The walk is a std::function so that it can call itself by name. Each level overwrites
        // its own entry of candidate before it goes deeper, so nothing has to be undone on return.
        // Testing s == 0 first keeps candidate[s - 1] from being read before the start. With 5
        // candidates and 4 segments at most 5 * 3 * 3 * 3 = 135 paths are tried.
        std::function<void(int32_t)> walk = [&](int32_t s) {
            if (s == n) {
                best = std::min(best, pathCost(errors, n, candidate));
                return;
            }
            for (int32_t k = 0; k < candidates; ++k) {
                if (s == 0 || std::abs(k - candidate[s - 1]) <= 1) {
                    candidate[s] = k;
                    walk(s + 1);
                }
            }
        };
        walk(0);
        // Costs are compared, not paths, since two paths may be equally cheap. The tolerance
        // leaves room for float sums that were added in a different order.
        EXPECT_NEAR(pathCost(errors, n, path), best, 1e-5f) << trial;
    }
}

TEST(SeamConvergenceSteps, EdgeRowsInterpolateBetweenSegmentMiddles)
{
    HostSeams host;
    host.parameters.panoramaOutputHeight = 8;
    host.seams.inputHeight = 10;
    host.seams.panoramaHeight = 8;
    // Panorama rows 0..7 map to fisheye rows 1..8.
    const std::vector<int32_t> table = {1, 2, 3, 4, 5, 6, 7, 8};
    const std::vector<int32_t> ranges = {0, 4, 4, 8}; // middles 2 and 6: fisheye rows 3 and 7
    // The last argument of fillEdgeRows selects the column of these records, here 1. The other
    // columns are 0, so reading a wrong one would show up at once as a factor of 0.
    const std::vector<std::array<int32_t, 5>> values = {{{0, 65536, 0, 0, 0}}, {{0, 65536 + 4000, 0, 0, 0}}};
    std::vector<int32_t> rows(10, -1);
    // The middles land on fisheye rows 3 and 7 with factors 65536 and 69536, so the factor rises
    // by 4000 / 4 = 1000 per row between them. Rows before 3 and after 7 hold the nearest middle's
    // factor.
    host.seams.fillEdgeRows(rows.data(), table.data(), ranges.data(), 2, values, 1);
    EXPECT_EQ(rows, std::vector<int32_t>(
                        {65536, 65536, 65536, 65536, 65536 + 1000, 65536 + 2000, 65536 + 3000, 69536, 69536, 69536}));

    std::vector<int32_t> single(10, -1);
    // One segment has no second middle to interpolate towards, so its factor fills the whole
    // column.
    host.seams.fillEdgeRows(single.data(), table.data(), ranges.data(), 1, values, 1);
    EXPECT_EQ(single, std::vector<int32_t>(10, 65536));

    // Rows past the fisheye image in the table stay inside the block.
    const std::vector<int32_t> wild = {-5, -5, -5, -5, 40, 40, 40, 40};
    std::vector<int32_t> clamped(10, -1);
    host.seams.fillEdgeRows(clamped.data(), wild.data(), ranges.data(), 2, values, 1);
    for (int32_t q = 0; q < 10; ++q) {
        // The middles at -5 and 40 are pulled to 0 and 10, the ends of the fisheye height. The
        // factor then rises by 4000 / 10 = 400 per row, and the last row, 9, gets 69136 instead of
        // the full 69536.
        EXPECT_NEAR(clamped[static_cast<size_t>(q)], 65536 + 400 * q, 1) << q;
    }
}

TEST(SeamConvergenceSteps, ConvergenceRowsFillOnlyTheEdgesOfTheTablesThatWereMade)
{
    HostSeams host;
    host.parameters.panoramaOutputHeight = 4;
    host.seams.inputHeight = 4;
    host.seams.panoramaHeight = 4;
    host.parameters.autobackseam = true;
    const char backOnly[5] = {1, 0, 0, 0, 0};
    SeamSegmentTable back;
    SeamSegmentTable front;
    // Only the first seam is flagged. The table requested with true therefore gets one segment and
    // 1 * 19 errors, while the one requested with false keeps zero segments, which
    // fillConvergenceRows must accept.
    host.seams.allocateSegmentTable(back, backOnly, 1, SeamConvergence::candidateCount, true);
    host.seams.allocateSegmentTable(front, backOnly, 1, SeamConvergence::candidateCount, false);
    EXPECT_EQ(back.segmentCount, 1);
    EXPECT_EQ(back.errors.size(), 19u);
    EXPECT_EQ(back.bestError[0][3], 16777216.0f);
    EXPECT_EQ(front.segmentCount, 0);
    back.bestConvergence[0][0] = 70000;
    std::vector<int32_t> table(12 * 4, 0);
    // The rows start neutral because the fill writes only the edges whose table has segments; what
    // it leaves alone must already be a factor of 1.0.
    std::vector<int32_t> rows(12 * 4, SeamConvergence::neutral);
    host.seams.fillConvergenceRows(back, front, rows.data(), table.data());
    for (int32_t camera = 0; camera < 4; ++camera) {
        for (int32_t edge = 0; edge < 3; ++edge) {
            const int32_t expected = SeamConvergence::isBackseamEdge(camera, edge) ? 70000 : SeamConvergence::neutral;
            for (int32_t r = 0; r < 4; ++r) {
                // Rows are stored edge by edge, three edges per camera: camera 3, edge 2 is block
                // 11 and takes entries 44 to 47 at a height of 4.
                EXPECT_EQ(rows[static_cast<size_t>((3 * camera + edge) * 4 + r)], expected) << camera << edge << r;
            }
        }
    }
    EXPECT_EQ(SeamConvergence::seamOfEdge(3, 2), 0);
    EXPECT_EQ(SeamConvergence::seamOfEdge(2, 1), 3);
}

TEST(SeamConvergenceSteps, RowsFromFractionsRunBetweenControlPoints)
{
    HostSeams host;
    host.parameters.panoramaOutputHeight = 10;
    const float positions[2] = {0.2f, 0.6f};
    const float factors[2] = {1.0f, 1.04f};
    std::vector<int32_t> rows(10, -1);
    // Positions are fractions of the panorama height: 0.2 and 0.6 of 10 rows put the control
    // points on rows 2 and 6. Row 4 lies halfway and gets 1.02, stored as 66846; rows outside the
    // two points hold the nearer factor.
    host.seams.fillRowsFromFractions(rows.data(), 2, positions, factors);
    const int32_t low = 65536;
    const int32_t high = static_cast<int32_t>(1.04f * 65536.0f);
    EXPECT_EQ(rows[0], low);
    EXPECT_EQ(rows[1], low);
    EXPECT_EQ(rows[2], low);
    EXPECT_EQ(rows[4], static_cast<int32_t>((0.5f * 1.0f + 0.5f * 1.04f) * 65536.0f));
    for (int r = 6; r < 10; ++r) {
        EXPECT_EQ(rows[static_cast<size_t>(r)], high) << r;
    }
}

// On the device, with the synthetic rig at a small size.
class SeamConvergenceOnDevice : public testing::Test
{
protected:
    void SetUp() override
    {
        IXA_REQUIRE_KERNELS();
        k = SharedKernels::get();
    }
    void TearDown() override
    {
        // The images are plain handles that no member destructor releases. A test that never
        // called bind leaves them null, hence the check.
        for (cl_mem image : images) {
            if (image != nullptr) {
                ResourceManager::releaseMemObject(image);
            }
        }
        SharedKernels::finishIfMade();
    }

    // Binds a panorama and the seam search to the rig's cameras (0 to 3 uploaded).
    void bind(StitcherRig& rig)
    {
        // The rig writes its own settings first, so the test's sizes have to follow it. They are
        // also set before the store, the panorama and the search are built, since each of these is
        // handed the parameters.
        rig.configure(parameters);
        parameters.panoramaOutputWidth = 1024;
        parameters.panoramaOutputHeight = 512;
        parameters.multisamplingFactor = 2.0f;
        parameters.numbackseamsegments = 8;
        store = std::make_unique<Datastorage>(&parameters);
        rig.fill(*store);
        panorama = std::make_unique<SphericalStereoPanorama>();
        panorama->initialize(store.get(), k, &parameters);
        seams = std::make_unique<SeamConvergence>();
        seams->initialize(store.get(), k, &parameters, panorama.get());
        const size_t size = static_cast<size_t>(rig.imageSize());
        for (int i = 0; i < 4; ++i) {
            images[i] = ResourceManager::createImage2D(k->context, CL_MEM_READ_WRITE, &SeamConvergence::colourFormat,
                                                       size, size, 0, nullptr, nullptr, "SeamConvergenceTest");
            writeHalfImage(*k, images[i], size, size, rig.image(i));
        }
    }

    // Mean back-seam error over the band, between cameras 0 and 3 as they are now.
    float backSeamError()
    {
        const int32_t w0 = seams->backBandWidth();
        const size_t band[2] = {static_cast<size_t>(w0), static_cast<size_t>(parameters.panoramaOutputHeight)};
        // The band is centred on panorama column 0, so its left half starts at negative columns,
        // which wrap round to the right end of the panorama.
        const float origin[2] = {static_cast<float>(-(w0 / 2)), 0.0f};
        cl_mem strips[2];
        for (int i = 0; i < 2; ++i) {
            strips[i] = ResourceManager::createImage2D(k->context, CL_MEM_READ_WRITE, &SeamConvergence::colourFormat,
                                                       band[0], band[1], 0, nullptr, nullptr, "SeamConvergenceTest");
            seams->renderSeamStrip(images[i == 0 ? 0 : 3], strips[i], band, origin, i == 0 ? 0 : 3, 0);
        }
        // A single segment covers the full height, so the call yields one error for the whole
        // band.
        const std::vector<int32_t> ranges = SeamConvergence::segmentRowRanges(static_cast<int32_t>(band[1]), 1);
        float error = 0.0f;
        float means[3] = {};
        seams->computeSeamError(&error, ranges.data(), w0, strips[0], strips[1], 1, 0, means);
        for (cl_mem strip : strips) {
            ResourceManager::releaseMemObject(strip);
        }
        return error;
    }

    std::vector<float> readImage(int camera)
    {
        const size_t size = static_cast<size_t>(parameters.inputWidth);
        return readHalfImage(*k, images[camera], size, size);
    }

    Kernels* k = nullptr;
    StitcherParameters parameters;
    // Members are destroyed in reverse order: the search goes before the panorama it was given,
    // the panorama before the store, and the store before the parameters. Keep this order when
    // adding members.
    std::unique_ptr<Datastorage> store;
    std::unique_ptr<SphericalStereoPanorama> panorama;
    std::unique_ptr<SeamConvergence> seams;
    cl_mem images[4] = {};
};

TEST_F(SeamConvergenceOnDevice, InitialisingPutsThePanoramaInNormalModeAndChangesNoImage)
{
    StitcherRig rig(64);
    rig.configure(parameters);
    store = std::make_unique<Datastorage>(&parameters);
    panorama = std::make_unique<SphericalStereoPanorama>();
    panorama->initialize(store.get(), k, &parameters);
    // Another mode is set on purpose, so that the comparison below shows initialize putting back
    // the normal range and not a default that was there before.
    panorama->setDepthMode(1);
    // This local search hides the fixture's member and is destroyed at the end of the test body,
    // before the panorama it refers to.
    SeamConvergence seams;
    seams.initialize(store.get(), k, &parameters, panorama.get());
    const PixelRange normal = SphericalStereoPanorama::normalPixelRange();
    EXPECT_EQ(std::memcmp(&seams.pixelRange, &normal, sizeof(PixelRange)), 0);
    EXPECT_EQ(std::memcmp(&panorama->pixelRangeRecord, &normal, sizeof(PixelRange)), 0);
    EXPECT_EQ(seams.warpWidth, 128);
    EXPECT_EQ(seams.cameraCount * seams.edgesPerCamera, 12);
    EXPECT_TRUE(seams.distortionMaps.isEmpty());
    EXPECT_EQ(seams.backseamReference, nullptr);
}

TEST_F(SeamConvergenceOnDevice, UnknownCameraRaisesCodeOneAfterItsLogLine)
{
    StitcherRig rig(64);
    bind(rig);
    seams->createDistortionMaps(4);
    std::vector<int32_t> rows(3 * 64, SeamConvergence::neutral);
    MessageCapture messages;
    // Cameras count from 0, so 4 is one past the last of the four maps.
    EXPECT_EQ(codeOf([&] { seams->initializeCameraDistortion(rows.data(), 4); }), 1);
    EXPECT_TRUE(messages.lines().join('\n').contains("Blending type parameter set to undefined value"));
    EXPECT_TRUE(messages.lines().join('\n').contains("Unknown Blending parameter"));
    // Camera 0 is in range; this time it is the length of the angle list that does not fit.
    parameters.seamAngles.resize(7);
    EXPECT_EQ(codeOf([&] { seams->initializeCameraDistortion(rows.data(), 0); }), 1);
}

TEST_F(SeamConvergenceOnDevice, NeutralMapsLeaveTheCamerasUnchanged)
{
    StitcherRig rig(64);
    bind(rig);
    seams->createDistortionMaps(4);
    const std::vector<float> before = readImage(1);
    parameters.autoseamfixedkeyframe = false;
    // A frame that is not a key frame only applies the maps, all 1.0 here.
    seams->frameCounter = 1;
    // The comparison after this is exact, without a tolerance: at a factor of 1.0 each pixel
    // samples its own centre, so the resampling has to return the same values.
    seams->update(images, 4);
    EXPECT_EQ(readImage(1), before);
    EXPECT_EQ(seams->frameCounter, 2);
    EXPECT_EQ(parameters.seamEvaluationCount, 0);
}

TEST_F(SeamConvergenceOnDevice, BackSeamSearchLowersTheErrorOfANearSphere)
{
    // A sphere 0.4 m away: from the ring's 60 mm, cameras 0 and 3 see the back of it about 8.5
    // degrees apart in the panorama.
    StitcherRig rig(256, 0.4);
    bind(rig);
    parameters.autobackseam = true;
    seams->createDistortionMaps(4);
    // The maps and the back-seam buffers have to exist before the frame runs, and the error is
    // measured once before update so that both readings use the same band.
    seams->prepareBackSeamConvergence();
    const float before = backSeamError();
    seams->update(images, 4);
    const float after = backSeamError();
    std::printf("back-seam error on a sphere at 0.4 m: %.2f at factor 1.0, %.2f converged\n", before, after);
    EXPECT_EQ(parameters.seamEvaluationCount, 1);
    // Converging has to remove more than a fifth of the error; a smaller drop does not count as
    // success.
    EXPECT_LT(after, 0.8f * before);
    // The first key frame keeps its path for the static hold of later ones.
    EXPECT_EQ(seams->previousBackseamPath.size(), 8u);
    int32_t moved = 0;
    for (int32_t k : seams->previousBackseamPath) {
        // Candidate 0 is the factor 1.0, so a path of zeros would mean that the search had left
        // the images as they were.
        moved += k > 0 ? 1 : 0;
    }
    EXPECT_GT(moved, 0);
}

TEST_F(SeamConvergenceOnDevice, StaticSegmentsKeepTheFirstKeyFramesChoiceUnlessTheyChangeByEighteen)
{
    StitcherRig rig(64);
    bind(rig);
    // The segment count is lowered before the back-seam buffers are prepared. The reference is
    // null after initialize, so the writes below also depend on that call.
    parameters.numbackseamsegments = 2;
    seams->prepareBackSeamConvergence();
    const int32_t w0 = seams->backBandWidth();
    const size_t w = static_cast<size_t>(w0);
    const size_t h = static_cast<size_t>(parameters.panoramaOutputHeight);
    // The reference is black; the current band differs by 17 codes of red in the top segment and
    // by exactly 18 in the bottom one.
    std::vector<float> reference(w * h * 4, 0.0f);
    std::vector<float> current(w * h * 4, 0.0f);
    for (size_t y = 0; y < h; ++y) {
        for (size_t x = 0; x < w; ++x) {
            reference[(y * w + x) * 4 + 3] = 1.0f;
            current[(y * w + x) * 4] = (y < h / 2 ? 17.0f : 18.0f) / 255.0f;
            current[(y * w + x) * 4 + 3] = 1.0f;
        }
    }
    writeHalfImage(*k, seams->backseamReference, w, h, reference);
    writeHalfImage(*k, seams->backseamCurrent, w, h, current);
    // The hold applies to later key frames only; after the first one the count is 1, as the test
    // of the near sphere shows.
    parameters.seamEvaluationCount = 2;
    seams->previousBackseamPath = {5, 3}; // reversed: segment 0 chose 3, segment 1 chose 5
    // Candidate 0 is cheapest everywhere.
    const int32_t n = 2;
    std::vector<float> errors(static_cast<size_t>(SeamConvergence::candidateCount * n), 0.5f);
    errors[0] = 0.1f;
    errors[1] = 0.1f;
    const std::vector<int32_t> ranges = SeamConvergence::segmentRowRanges(static_cast<int32_t>(h), n);
    std::vector<float> held = errors;
    // The largest error is 0.5, so a held segment gets 0.55 everywhere except at its earlier
    // choice. For segment 0 this lifts candidate 0 from 0.1 to 0.55 and leaves candidate 3
    // cheapest at 0.5. Segment 1 keeps its 0.1 at candidate 0 and is free to move.
    seams->holdStaticSegments(held.data(), SeamConvergence::candidateCount, ranges.data());
    for (int32_t k = 0; k < SeamConvergence::candidateCount; ++k) {
        // Segment 0 (17 codes) is static: everything but its earlier choice costs 1.1 x the largest.
        EXPECT_FLOAT_EQ(held[static_cast<size_t>(k * n)], k == 3 ? 0.5f : 0.55f) << k;
        // Segment 1 (exactly 18) is not held.
        EXPECT_EQ(held[static_cast<size_t>(k * n + 1)], errors[static_cast<size_t>(k * n + 1)]) << k;
    }
    // The reference now holds the current band.
    EXPECT_EQ(readHalfImage(*k, seams->backseamReference, w, h), readHalfImage(*k, seams->backseamCurrent, w, h));
}
