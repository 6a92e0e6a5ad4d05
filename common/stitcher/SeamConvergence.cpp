/*
 * Searches at key frames for the distortion factors with which neighbouring cameras agree best
 * along five panorama seams, and warps the four camera images in place by them. update drives
 * this: a search fills one factor per image row for the three edges of a camera, those rows become
 * distortion maps, and the maps are applied again on the frames in between. Factors travel as
 * integers in which 65536 stands for 1.0. The back seam gets a smooth path over its segments, the
 * other seams the best candidate of each segment. initialize comes first, and
 * prepareBackSeamConvergence before a search that includes the back seam.
 */
#include "SeamConvergence.h"
#include "KernelArguments.h"

#include "CameraParameters.h"
#include "Datastorage.h"
#include "Kernels.h"
#include "ResourceManager.h"
#include "SphericalStereoPanorama.h"
#include "StitcherException.h"
#include "StitcherLogging.h"
#include "StitcherParameters.h"

#include <QDebug>
#include <QPointF>
#include <QVariant>
#include <algorithm>
#include <cmath>

namespace {

// A segment whose change since the previous key frame stays below this (seam error units: the
// mean of |dR| + |dG| + |dB| in 8-bit codes) counts as static, and keeps its earlier choice.
constexpr float kStaticChange = 18.0f;
// Start value of a best error, far above what a segment can reach: three 8-bit differences add up
// to at most 765, and a three-camera seam adds two such errors. The first candidate therefore
// replaces it.
constexpr float kUnsetError = 16777216.0f;

// Gives an image or buffer back to the resource manager when the scope ends, so that a raise in
// the middle of a key frame leaves nothing in use.
class ScopedMem
{
public:
    explicit ScopedMem(cl_mem mem = nullptr)
        : mem(mem)
    {
    }
    ~ScopedMem()
    {
        if (mem != nullptr) {
            ResourceManager::releaseMemObject(mem);
        }
    }
    // Not copyable, since two holders would release the same object twice.
    ScopedMem(const ScopedMem&) = delete;
    ScopedMem& operator=(const ScopedMem&) = delete;
    // Public so that it can be set after construction, as for the work images of a search; null
    // leaves the destructor nothing to do.
    cl_mem mem;
};

// A value that does not convert to a point gives (0, 0), the same centre a camera gets when the
// list is too short.
QPointF centreOf(const QVariant& value)
{
    if (value.canConvert<QPointF>()) {
        return value.toPointF();
    }
    return QPointF();
}

} // namespace

// Gives back the images that live from frame to frame. The objects passed to initialize are
// borrowed and are not released here.
SeamConvergence::~SeamConvergence()
{
    for (cl_mem map : distortionMaps) {
        ResourceManager::releaseMemObject(map);
    }
    if (backseamCurrent != nullptr) {
        ResourceManager::releaseMemObject(backseamCurrent);
    }
    if (backseamReference != nullptr) {
        ResourceManager::releaseMemObject(backseamReference);
    }
}

// Factor of candidate k as an integer with 65536 for 1.0, cut towards zero: k = 2 gives 1.01 *
// 65536 = 66191.36, so 66191.
int32_t SeamConvergence::candidateValue(int32_t k)
{
    return static_cast<int32_t>((1.0f + 0.005f * static_cast<float>(k)) * 65536.0f);
}

size_t SeamConvergence::inputWidthSize() const
{
    return static_cast<size_t>(parameters->inputWidth);
}

size_t SeamConvergence::inputHeightSize() const
{
    return static_cast<size_t>(parameters->inputHeight);
}

// With checked set a failed creation raises here; without it the status is dropped and the caller
// gets whatever the resource manager returned. The caller owns the image and has to release it
// through the resource manager.
cl_mem SeamConvergence::createImage(const cl_image_format& format, size_t width, size_t height, const char* label,
                                    bool checked) const
{
    cl_int status = CL_SUCCESS;
    cl_mem image = ResourceManager::createImage2D(kernels->context, CL_MEM_READ_WRITE, &format, width, height, 0,
                                                  nullptr, &status, QString::fromLatin1(label));
    if (checked) {
        checkStitcherError(status, QStringLiteral("ResourceManager::instance()->createImage2D"), QString());
    }
    return image;
}

cl_mem SeamConvergence::createBuffer(size_t bytes, const char* label, bool checked) const
{
    cl_int status = CL_SUCCESS;
    cl_mem buffer = ResourceManager::createBuffer(kernels->context, CL_MEM_READ_WRITE, bytes, nullptr, &status,
                                                  QString::fromLatin1(label));
    if (checked) {
        checkStitcherError(status, QStringLiteral("ResourceManager::instance()->createBuffer"), QString());
    }
    return buffer;
}

// Copies at the input size, so both images have to cover inputWidth x inputHeight.
void SeamConvergence::copyNearest(cl_mem source, cl_mem destination) const
{
    const size_t size[2] = {inputWidthSize(), inputHeightSize()};
    kernels->copyImage(kernels->copyImageNearestKernel, size, source, destination, 1.0f, 0, 0, 0, 0, 0);
}

void SeamConvergence::copyLinear(cl_mem source, cl_mem destination, size_t width, size_t height) const
{
    const size_t size[2] = {width, height};
    kernels->copyImage(kernels->copyImageLinearKernel, size, source, destination, 1.0f, 0, 0, 0, 0, 0);
}

// Has to run before the other methods that touch images, as they go through the pointers stored
// here. The pointers are borrowed, so the four objects must outlive the use of this one.
void SeamConvergence::initialize(Datastorage* datastorage_, Kernels* kernels_, StitcherParameters* parameters_,
                                 SphericalStereoPanorama* panorama_)
{
    inputHeight = static_cast<int32_t>(parameters_->inputHeight);
    panoramaHeight = static_cast<int32_t>(static_cast<uint32_t>(parameters_->panoramaOutputHeight));
    cameraCount = 4;
    edgesPerCamera = 3;
    seamCount = 5;
    // applyDistortion works at half of these sizes: an input width of 1000 with a multisampling
    // factor of 2 is stored as 2000 and warped at 1000, the size of the input itself.
    warpWidth = static_cast<int32_t>(parameters_->inputWidth * parameters_->multisamplingFactor);
    warpHeight = static_cast<int32_t>(parameters_->inputHeight * parameters_->multisamplingFactor);
    datastorage = datastorage_;
    kernels = kernels_;
    parameters = parameters_;
    panorama = panorama_;
    panorama->setDepthMode(0);
    pixelRange = panorama->pixelRange();
}

// Replaces the former maps with count new ones of the input size, filled with the neutral factor
// 1.0. Whatever a search or an earlier key frame wrote is lost, so the maps have to be initialized
// again after this call.
void SeamConvergence::createDistortionMaps(int32_t count)
{
    for (cl_mem map : distortionMaps) {
        ResourceManager::releaseMemObject(map);
    }
    distortionMaps.clear();
    const size_t size[2] = {inputWidthSize(), inputHeightSize()};
    for (int32_t i = 0; i < count; ++i) {
        cl_mem map = createImage(mapFormat, size[0], size[1], "SeamConvergence::createDistortionMaps", false);
        distortionMaps.append(map);
        kernels->clearImage(size, map, 1.0f, 0, 0, 0);
    }
}

// Width in pixels of the 7 degree strip around the back seam: a panorama 3600 wide gives 3600 * 7
// / 360 = 70. A very narrow panorama gives 0, and the callers skip the strip then.
int32_t SeamConvergence::backBandWidth() const
{
    return static_cast<int32_t>(static_cast<float>(parameters->panoramaOutputWidth) * 7.0f / 360.0f);
}

// Creates the two back seam strips once and keeps them over the key frames, because
// holdStaticSegments compares the strip of this evaluation with that of the one before. Later
// calls leave existing images and the stored path alone.
void SeamConvergence::prepareBackSeamConvergence()
{
    const size_t w0 = static_cast<size_t>(std::max(backBandWidth(), 0));
    const size_t height = static_cast<size_t>(parameters->panoramaOutputHeight);
    if (backseamReference == nullptr) {
        backseamReference = createImage(colourFormat, w0, height, "SeamConvergence::prepareBackSeamConvergence", false);
    }
    if (backseamCurrent == nullptr) {
        backseamCurrent = createImage(colourFormat, w0, height, "SeamConvergence::prepareBackSeamConvergence", false);
    }
    if (previousBackseamPath.empty()) {
        previousBackseamPath.assign(static_cast<size_t>(std::max(parameters->numbackseamsegments, 0)), 0);
    }
}

// Warps images in place; the handles stay the same and their contents change. On a key frame the
// factors are searched on copies first, then the maps are rebuilt and applied; on other frames
// only the stored maps are applied. At least four images are expected on a key frame with
// autoseam.
void SeamConvergence::update(cl_mem* images, int32_t imageCount)
{
    // Indexed by seam: 0 is the back seam, 1 to 4 are the front and middle ones. The order of the
    // tests below matters, as each may overwrite what the one before it set.
    char seamFlags[5] = {0, 0, 0, 0, 0};
    if (parameters->autobackseam) {
        seamFlags[0] = 1;
    }
    if (parameters->autoseam) {
        std::fill(seamFlags, seamFlags + 5, 1);
    }
    // Comes last so that it also takes back the flags autoseam has just set for seams 1 to 4; the
    // back seam keeps its flag.
    if (parameters->smoothseams) {
        qCDebug(lcStitcher)
            << " smoothseams enabled -  auto convergence for only backseam and not for front/middle seams";
        std::fill(seamFlags + 1, seamFlags + 5, 0);
    }

    bool keyFrame = false;
    if (parameters->autoseamfixedkeyframe) {
        // The count goes up in the key frame branch, so once one evaluation has run this stays
        // false until the count is set back.
        keyFrame = parameters->seamEvaluationCount <= 0;
        if (keyFrame) {
            qCDebug(lcStitcher) << "firstKeyFrame enabled";
        }
    } else {
        // A gap below 1 has no modulo; it searches at every frame, like a gap of 1.
        const int32_t gap = std::max(parameters->autoseamkeyframegap, 1);
        keyFrame = frameCounter % gap == 0;
    }

    if (keyFrame) {
        // Twelve blocks of inputHeight factors, block 3 * camera + edge. They start neutral
        // because fillConvergenceRows leaves the rows of an edge alone when its seam was not
        // searched.
        std::vector<int32_t> rowConvergence(static_cast<size_t>(3 * 4) * static_cast<size_t>(inputHeight), neutral);
        if (parameters->autobackseam && !parameters->autoseam) {
            qCDebug(lcStitcher) << " Evaluating autobackseam with numBackSeamSegments = "
                                << parameters->numbackseamsegments;
        }
        if (parameters->autoseam) {
            qCDebug(lcStitcher) << " Evaluating autoseam with numFrontSeamSegments = "
                                << parameters->numfrontseamsegments;
        }
        qCDebug(lcStitcher) << " keyFrameInterval = " << parameters->autoseamkeyframegap;
        // Raised before the search, which relies on it: findBackseamPath stores its path when the
        // count is 1, and holdStaticSegments compares strips only from 2 on.
        ++parameters->seamEvaluationCount;
        computeOptimalSeamConvergence(parameters->projection, images, rowConvergence.data(), seamFlags);
        // The search tried its candidates through these same maps and left the last one in them,
        // so they are made anew at 1.0 before the chosen factors go in.
        createDistortionMaps(imageCount);
        if (parameters->autobackseam && !parameters->autoseam) {
            // Block 11 is camera 3, edge 2 (3 * 3 + 2), the far side of the back seam; camera 0,
            // edge 0 is block 0 and needs no offset.
            initializeBackseamDistortion(rowConvergence.data(), 11 * inputHeight);
            applyBackseamDistortion(images, 0, 3);
        }
        if (parameters->autoseam) {
            for (int32_t i = 0; i < 4; ++i) {
                // Hands over the three consecutive edge blocks of camera i: for camera 2 they
                // start at row 6 * inputHeight.
                initializeCameraDistortion(rowConvergence.data() + static_cast<size_t>(3 * inputHeight * i), i);
                const QPointF centre = datastorage->cameraParameters(i).centre;
                applyDistortion(&images[i], distortionMaps[i], static_cast<float>(centre.x()),
                                static_cast<float>(centre.y()));
            }
        }
    } else {
        // The maps of the last key frame are used again. The test on the size makes this do
        // nothing while there are no maps yet.
        for (int32_t i = 0; i < 4 && i < distortionMaps.size(); ++i) {
            const QPointF centre = datastorage->cameraParameters(i).centre;
            applyDistortion(&images[i], distortionMaps[i], static_cast<float>(centre.x()),
                            static_cast<float>(centre.y()));
        }
    }
    ++frameCounter;
}

// The arrays are read in parallel, so each needs an entry for every element of seams. A third
// camera of -1 marks a seam that only two cameras share.
void SeamConvergence::defineSeams(const float (*bandOrigins)[2], const int32_t* firstCamera,
                                  const int32_t* secondCamera, const int32_t* thirdCamera, const int32_t* bandWidth)
{
    for (size_t s = 0; s < seams.size(); ++s) {
        seams[s].firstCamera = firstCamera[s];
        seams[s].secondCamera = secondCamera[s];
        seams[s].thirdCamera = thirdCamera[s];
        seams[s].bandWidth = bandWidth[s];
        seams[s].bandOrigin[0] = bandOrigins[s][0];
        seams[s].bandOrigin[1] = bandOrigins[s][1];
    }
}

// The back seam closes the circle: it is the first edge of camera 0 and the last edge of camera 3.
bool SeamConvergence::isBackseamEdge(int32_t camera, int32_t edge)
{
    return (camera == 0 && edge == 0) || (camera == 3 && edge == 2);
}

// Neighbouring cameras share seams, so camera + edge numbers them: camera 1 has seams 1, 2, 3 and
// camera 2 has 2, 3, 4. Camera 3, edge 2 would give 5 and wraps round to the back seam, 0.
int32_t SeamConvergence::seamOfEdge(int32_t camera, int32_t edge)
{
    return camera == 3 && edge == 2 ? 0 : camera + edge;
}

// One table serves the back seam and one table serves seams 1 to 4 together, so a single flag
// among those four is enough to want the second.
bool SeamConvergence::tableWanted(const char* seamFlags, bool backSeam)
{
    if (backSeam) {
        return seamFlags[0] == 1;
    }
    return seamFlags[1] == 1 || seamFlags[2] == 1 || seamFlags[3] == 1 || seamFlags[4] == 1;
}

// Splits the panorama height into n row ranges, stored as begin and end pairs. With height 1001
// and n = 2 the step is 500.5, which gives 0 to 501 and 501 to 1002. For n of 0 or less the result
// is empty.
std::vector<int32_t> SeamConvergence::segmentRowRanges(int32_t height, int32_t n)
{
    std::vector<int32_t> ranges(static_cast<size_t>(2 * std::max(n, 0)));
    if (n <= 0) {
        return ranges;
    }
    const float step = static_cast<float>(height) / static_cast<float>(n);
    for (int32_t i = 0; i < n; ++i) {
        const int32_t begin = i == 0 ? 0 : static_cast<int32_t>(std::roundf(static_cast<float>(i) * step));
        ranges[2 * i] = begin;
        ranges[2 * i + 1] = static_cast<int32_t>(std::roundf(static_cast<float>(begin) + step));
    }
    // Rounding can carry the last end past the image, as 1002 for a height of 1001; it is set to
    // the height itself.
    ranges[2 * n - 1] = height;
    return ranges;
}

// Sizes the table for n segments, or leaves it untouched when its seams are not flagged or n is
// not positive. The search then sees a segment count of 0 and skips those seams, so the count is
// set last, once the arrays are there.
void SeamConvergence::allocateSegmentTable(SeamSegmentTable& table, const char* seamFlags, int32_t n,
                                           int32_t candidates, bool backSeam)
{
    if (!tableWanted(seamFlags, backSeam) || n <= 0) {
        return;
    }
    const size_t segments = static_cast<size_t>(n);
    // The back seam keeps the errors of all candidates, because its path is chosen over the whole
    // grid afterwards. The other seams need room for one candidate only, as their best is updated
    // while the search runs.
    table.errors.assign(backSeam ? segments * static_cast<size_t>(candidates) : segments, 0.0f);
    table.partialErrorsA.assign(segments, 0.0f);
    table.partialErrorsB.assign(segments, 0.0f);
    table.rowRanges = segmentRowRanges(static_cast<int32_t>(parameters->panoramaOutputHeight), n);
    std::array<int32_t, 5> neutralRow;
    neutralRow.fill(neutral);
    std::array<float, 5> unsetRow;
    unsetRow.fill(kUnsetError);
    table.bestConvergence.assign(segments, neutralRow);
    table.bestError.assign(segments, unsetRow);
    table.channelMeans.assign(3 * segments, 0.0f);
    table.segmentCount = n;
}

void SeamConvergence::releaseSegmentTable(SeamSegmentTable& table, const char* seamFlags, bool backSeam)
{
    if (!tableWanted(seamFlags, backSeam)) {
        return;
    }
    table = SeamSegmentTable();
}

// For each camera edge, asks the device which fisheye row belongs to each panorama row along that
// seam. fisheyeRowTable needs 12 * panoramaHeight entries, in blocks of 3 * camera + edge;
// fillEdgeRows uses it to carry segment positions from the panorama into the camera image.
void SeamConvergence::computeFisheyeLUT(int32_t* fisheyeRowTable, const float (*bandOrigins)[2], int32_t projection)
{
    const size_t rows = static_cast<size_t>(std::max(panoramaHeight, 0));
    ScopedMem buffer(createBuffer(rows * sizeof(int32_t), "SeamConvergence::computeFisheyeLUT", true));
    std::vector<int32_t> host(rows, 0);
    const cl_float2 panoramaSize = {
        {static_cast<float>(parameters->panoramaOutputWidth), static_cast<float>(parameters->panoramaOutputHeight)}};
    const cl_float2 fisheyeSize = {{parameters->inputWidth, parameters->inputHeight}};
    const size_t size[2] = {1, rows};
    for (int32_t i = 0; i < 4; ++i) {
        const CameraParameters camera = datastorage->cameraParameters(i);
        const LensDescriptor lens = CameraParameters::lensDescriptor(camera);
        for (int32_t j = 0; j < 3; ++j) {
            const int32_t s = seamOfEdge(i, j);
            Any8 origin{};
            origin.floats = cl_float2{{bandOrigins[s][0], bandOrigins[s][1]}};
            computeSphericalToFisheyeLUT(*kernels, size, buffer.mem, lens, panoramaSize, fisheyeSize, origin,
                                         camera.angles.x(), camera.angles.y(), camera.angles.z(),
                                         static_cast<float>(camera.centre.x()), static_cast<float>(camera.centre.y()),
                                         0.0f, 0.0f, -camera.angles.z(), projection, 0);
            // The read blocks, so host is complete before it is copied and the one buffer can
            // serve the next edge. A failed read is logged and the search goes on.
            const cl_int status = clEnqueueReadBuffer(kernels->hostQueue, buffer.mem, CL_TRUE, 0,
                                                      rows * sizeof(int32_t), host.data(), 0, nullptr, nullptr);
            if (status != CL_SUCCESS) {
                qCWarning(lcStitcher) << "clEnqueueReadBuffer sphericalToFishLUT err = " << status;
            }
            int32_t* block = fisheyeRowTable + static_cast<size_t>(3 * i + j) * rows;
            for (size_t p = 0; p < rows; ++p) {
                // The rows index a block of IHi entries: keep them inside it whatever the kernel gave.
                block[p] = std::clamp(host[p], 0, std::max(inputHeight - 1, 0));
                // Cleared for the next edge, so that a failed read gives row 0 there and not the
                // rows of the edge before.
                host[p] = 0;
            }
        }
    }
}

// Renders the part of one camera's image that falls on a seam band. The cameras of a seam are
// rendered with the same band size and origin, so the same pixel of their strips means the same
// panorama direction and the strips can be compared pixel by pixel. strip must be at least
// bandSize large.
void SeamConvergence::renderSeamStrip(cl_mem cameraImage, cl_mem strip, const size_t* bandSize, const float* bandOrigin,
                                      int32_t camera, int32_t projection)
{
    kernels->clearImage(bandSize, strip, 0.0f, 0, 0, 0);
    const CameraParameters parametersOfCamera = datastorage->cameraParameters(camera);
    const LensDescriptor lens = CameraParameters::lensDescriptor(parametersOfCamera);
    const cl_float2 panoramaSize = {
        {static_cast<float>(parameters->panoramaOutputWidth), static_cast<float>(parameters->panoramaOutputHeight)}};
    const cl_float2 origin = {{bandOrigin[0], bandOrigin[1]}};
    kernels->rotatedSphericalImageCrop(bandSize, cameraImage, strip, lens, panoramaSize, origin,
                                       parametersOfCamera.angles.x(), parametersOfCamera.angles.y(),
                                       parametersOfCamera.angles.z(), pixelRange, projection, 0);
}

// Writes the mean difference of two strips for each of n row segments into row candidate of
// errors, which therefore needs n * (candidate + 1) entries. Callers whose array holds a single
// row pass candidate 0. channelMeans takes 3 * n values and is overwritten on every call.
void SeamConvergence::computeSeamError(float* errors, const int32_t* rowRanges, int32_t bandWidth, cl_mem stripA,
                                       cl_mem stripB, int32_t n, int32_t candidate, float* channelMeans)
{
    // The buffer holds 2n range entries, then n pairs of sum and pixel count, then 3n channel
    // sums. For n = 4 the ranges are entries 0 to 7, the pairs 8 to 15 and the channels 16 to 27.
    const size_t entries = static_cast<size_t>(7 * n);
    ScopedMem buffer(createBuffer(entries * sizeof(int32_t), "SeamConvergence::computeSeamError", false));
    const size_t clearSize[2] = {entries, 1};
    // Clears sums and counts together with the range part, so the ranges can only be written after
    // this.
    kernels->clearBuffer(clearSize, buffer.mem, 1, 0, 0);
    cl_int status = clEnqueueWriteBuffer(kernels->hostQueue, buffer.mem, CL_TRUE, 0,
                                         static_cast<size_t>(2 * n) * sizeof(int32_t), rowRanges, 0, nullptr, nullptr);
    if (status != CL_SUCCESS) {
        qCWarning(lcStitcher) << "clEnqueueWriteBuffer m_distortionError err = " << status;
    }
    const size_t size[2] = {static_cast<size_t>(std::max(bandWidth, 0)),
                            static_cast<size_t>(parameters->panoramaOutputHeight)};
    // An empty band launches nothing; the counts stay 0 and the loop below gives the segments an
    // error of 1.
    if (size[0] > 0 && size[1] > 0) {
        computeSeamDistortion(*kernels, size, stripA, stripB, n, 2 * n, buffer.mem, 0);
    }
    std::vector<int32_t> sums(entries, 0);
    status = clEnqueueReadBuffer(kernels->hostQueue, buffer.mem, CL_TRUE, 0, entries * sizeof(int32_t), sums.data(), 0,
                                 nullptr, nullptr);
    if (status != CL_SUCCESS) {
        qCWarning(lcStitcher) << "clEnqueueReadBuffer m_distortionError err = " << status;
    }
    for (int32_t s = 0; s < n; ++s) {
        const int32_t count = sums[static_cast<size_t>(2 * n + 2 * s + 1)];
        float& error = errors[static_cast<size_t>(n) * static_cast<size_t>(candidate) + static_cast<size_t>(s)];
        // A segment without counted pixels has no mean. It gets the fixed error 1, which avoids a
        // division by zero, and its channel means keep their former values.
        if (count == 0) {
            error = 1.0f;
            continue;
        }
        error = static_cast<float>(sums[static_cast<size_t>(2 * n + 2 * s)]) / static_cast<float>(count);
        for (int32_t c = 0; c < 3; ++c) {
            channelMeans[3 * s + c] =
                static_cast<float>(sums[static_cast<size_t>(4 * n + 3 * s + c)]) / static_cast<float>(count);
        }
    }
}

// Error of a seam on which three cameras overlap: the difference of the first and second plus that
// of the second and third. Differences of 2 and 3 give 5. The sum is compared only with other
// candidates of the same seam, so it need not match the scale of a two-camera seam.
void SeamConvergence::computeThreeCameraSeamError(cl_mem stripA, cl_mem stripB, cl_mem stripC, int32_t bandWidth,
                                                  SeamSegmentTable& table)
{
    const int32_t n = table.segmentCount;
    std::fill(table.partialErrorsA.begin(), table.partialErrorsA.end(), 0.0f);
    std::fill(table.partialErrorsB.begin(), table.partialErrorsB.end(), 0.0f);
    computeSeamError(table.partialErrorsA.data(), table.rowRanges.data(), bandWidth, stripA, stripB, n, 0,
                     table.channelMeans.data());
    // This call writes the same channelMeans again, so those of the second pair are what remains.
    computeSeamError(table.partialErrorsB.data(), table.rowRanges.data(), bandWidth, stripB, stripC, n, 0,
                     table.channelMeans.data());
    for (int32_t i = 0; i < n; ++i) {
        table.errors[static_cast<size_t>(i)] =
            table.partialErrorsA[static_cast<size_t>(i)] + table.partialErrorsB[static_cast<size_t>(i)];
    }
}

// Tries the candidate factors one after the other on copies of the camera images and measures how
// well the cameras agree on each flagged seam. Seams 1 to 4 keep a running best per segment; the
// back seam collects its whole grid of errors and gets its path at the end. The choices reach the
// caller as rows in rowConvergence, which needs 12 * inputHeight entries. The distortion maps are
// left holding trial values.
void SeamConvergence::computeOptimalSeamConvergence(int32_t projection, cl_mem* images, int32_t* rowConvergence,
                                                    const char* seamFlags)
{
    // The trials write to the maps of cameras 0 to 3, and the methods that do so raise when there
    // are fewer than four.
    createDistortionMaps(parameters->allcams ? parameters->inputImageCount : parameters->inputRadialImageCount);
    const size_t iw = inputWidthSize();
    const size_t ih = inputHeightSize();
    // The candidates are warped in these copies, so the caller's images keep their contents
    // throughout the search.
    ScopedMem work[4];
    cl_mem workImages[4] = {};
    for (int i = 0; i < 4; ++i) {
        work[i].mem = createImage(colourFormat, iw, ih, "SeamConvergence::computeOptimalSeamConvergence", true);
        workImages[i] = work[i].mem;
    }

    const size_t hp = static_cast<size_t>(std::max(panoramaHeight, 0));
    std::vector<int32_t> fisheyeRowTable(static_cast<size_t>(3 * 4) * hp, 0);
    QPointF centres[8];
    const QList<QVariant> centreValues = datastorage->valueList(QStringLiteral("c"), 1, 8);
    for (int j = 0; j < 8 && j < centreValues.size(); ++j) {
        centres[j] = centreOf(centreValues[j]);
    }

    // The seams: the back seam straddles the panorama's left edge; the others follow the right
    // eye's seam bands, except seam 4, which is the left eye's band 3.
    const int32_t w0 = backBandWidth();
    // Half of the back band lies left of column 0: a width of 70 starts at -35.
    float origins[5][2] = {{static_cast<float>(-(w0 / 2)), 0.0f},
                           {panorama->seamBandStart(1, 0, false), panorama->seamBandStart(1, 1, false)},
                           {panorama->seamBandStart(2, 0, false), panorama->seamBandStart(2, 1, false)},
                           {panorama->seamBandStart(3, 0, false), panorama->seamBandStart(3, 1, false)},
                           {panorama->seamBandStart(3, 0, true), panorama->seamBandStart(3, 1, true)}};
    // Read by column: seam 2 joins cameras 0, 1 and 2, seam 3 joins 1, 2 and 3, and the other
    // seams have two cameras. This has to agree with seamOfEdge, which says to which edges the
    // result of a seam goes.
    const int32_t first[5] = {0, 0, 0, 1, 2};
    const int32_t second[5] = {3, 1, 1, 2, 3};
    const int32_t third[5] = {-1, -1, 2, 3, -1};
    const int32_t widths[5] = {w0, static_cast<int32_t>(panorama->seamBandWidth(1, false)),
                               static_cast<int32_t>(panorama->seamBandWidth(2, false)),
                               static_cast<int32_t>(panorama->seamBandWidth(3, false)),
                               static_cast<int32_t>(panorama->seamBandWidth(3, true))};
    defineSeams(origins, first, second, third, widths);
    computeFisheyeLUT(fisheyeRowTable.data(), origins, projection);

    SeamSegmentTable back;
    SeamSegmentTable front;
    allocateSegmentTable(back, seamFlags, parameters->numbackseamsegments, candidateCount, true);
    allocateSegmentTable(front, seamFlags, parameters->numfrontseamsegments, candidateCount, false);

    float factor = 1.0f;
    for (int32_t k = 0; k < candidateCount; ++k) {
        // Cameras 0 and 3 alone meet at the back seam, and seam 0 is the only one flagged in this
        // case, so the other two work images are neither filled nor read.
        if (parameters->autobackseam && !parameters->autoseam) {
            initializeBackseamDistortion(factor);
            copyNearest(images[0], workImages[0]);
            copyNearest(images[3], workImages[3]);
            applyBackseamDistortion(workImages, 0, 3);
        }
        // The copies are taken afresh for each candidate; warping an already warped image would
        // multiply the factors.
        if (parameters->autoseam) {
            const size_t size[2] = {iw, ih};
            for (int j = 0; j < 4; ++j) {
                kernels->clearImage(size, workImages[j], 0.0f, 0, 0, 0);
                copyNearest(images[j], workImages[j]);
                applyConstantDistortion(&workImages[j], factor, static_cast<float>(centres[j].x()),
                                        static_cast<float>(centres[j].y()), j);
            }
        }
        for (int32_t s = 0; s < 5; ++s) {
            if (seamFlags[s] != 1) {
                continue;
            }
            const SeamDefinition& seamOfIndex = seams[static_cast<size_t>(s)];
            const size_t bandSize[2] = {static_cast<size_t>(std::max(seamOfIndex.bandWidth, 0)), hp};
            if (bandSize[0] == 0 || bandSize[1] == 0) {
                continue;
            }
            // The strips live for one seam of one candidate and go back to the resource manager at
            // the end of the pass, also when it is left by continue or by a raise.
            ScopedMem stripA(createImage(colourFormat, bandSize[0], bandSize[1],
                                         "SeamConvergence::computeOptimalSeamConvergence", false));
            ScopedMem stripB(createImage(colourFormat, bandSize[0], bandSize[1],
                                         "SeamConvergence::computeOptimalSeamConvergence", false));
            renderSeamStrip(workImages[seamOfIndex.firstCamera], stripA.mem, bandSize, seamOfIndex.bandOrigin,
                            seamOfIndex.firstCamera, projection);
            renderSeamStrip(workImages[seamOfIndex.secondCamera], stripB.mem, bandSize, seamOfIndex.bandOrigin,
                            seamOfIndex.secondCamera, projection);
            if (s == 0) {
                if (back.segmentCount == 0) {
                    continue;
                }
                // The first candidate has factor 1.0, so this strip shows the scene without a
                // trial distortion. That makes it fit for the comparison between key frames in
                // holdStaticSegments.
                if (k == 0) {
                    kernels->clearImage(bandSize, backseamCurrent, 0.0f, 0, 0, 0);
                    copyLinear(stripA.mem, backseamCurrent, bandSize[0], bandSize[1]);
                }
                computeSeamError(back.errors.data(), back.rowRanges.data(), seamOfIndex.bandWidth, stripA.mem,
                                 stripB.mem, back.segmentCount, k, back.channelMeans.data());
                continue;
            }
            if (front.segmentCount == 0) {
                continue;
            }
            // Only these two seams have a third camera; for the others thirdCamera is -1 and must
            // not be used as an index.
            if (s == 2 || s == 3) {
                ScopedMem stripC(createImage(colourFormat, bandSize[0], bandSize[1],
                                             "SeamConvergence::computeOptimalSeamConvergence", false));
                renderSeamStrip(workImages[seamOfIndex.thirdCamera], stripC.mem, bandSize, seamOfIndex.bandOrigin,
                                seamOfIndex.thirdCamera, projection);
                computeThreeCameraSeamError(stripA.mem, stripB.mem, stripC.mem, seamOfIndex.bandWidth, front);
            } else {
                std::fill(front.errors.begin(), front.errors.end(), 0.0f);
                computeSeamError(front.errors.data(), front.rowRanges.data(), seamOfIndex.bandWidth, stripA.mem,
                                 stripB.mem, front.segmentCount, 0, front.channelMeans.data());
            }
            for (int32_t i = 0; i < front.segmentCount; ++i) {
                const size_t segment = static_cast<size_t>(i);
                // Strictly greater, so among equal errors the earlier candidate stays, which is
                // the one closer to 1.0. Errors 4, 3, 3 keep the second candidate.
                if (front.bestError[segment][static_cast<size_t>(s)] > front.errors[segment]) {
                    front.bestError[segment][static_cast<size_t>(s)] = front.errors[segment];
                    front.bestConvergence[segment][static_cast<size_t>(s)] = static_cast<int32_t>(factor * 65536.0f);
                }
            }
        }
        factor += 0.005f;
    }

    // Waits until the loop is done, as the path weighs the errors of all candidates and segments
    // against each other.
    if ((parameters->autobackseam || parameters->autoseam) && back.segmentCount > 0) {
        findBackseamPath(back.errors.data(), candidateCount, back.bestConvergence, back.rowRanges.data(), 0.005f, 1.0f);
    }
    fillConvergenceRows(back, front, rowConvergence, fisheyeRowTable.data());
    releaseSegmentTable(back, seamFlags, true);
    releaseSegmentTable(front, seamFlags, false);
}

// Scales the error grid in place; the error of candidate k in segment s is at k * n + s. If
// segment 0 peaks at 20 and segment 1 at 10, both are divided by 20 and segment 1 peaks at 0.5; a
// segment 2 that peaks at 40 is divided by 40.
void SeamConvergence::normalizeSegmentErrors(float* errors, int32_t candidates, int32_t n)
{
    // The running maximum is not reset between segments: later segments are divided by the
    // largest raw error seen so far, which keeps the costs of segments comparable along the path.
    float largest = -1.0f;
    for (int32_t s = 0; s < n; ++s) {
        for (int32_t k = 0; k < candidates; ++k) {
            largest = std::max(largest, errors[k * n + s]);
        }
        // Errors that are zero so far are left as they are, since there is nothing to divide by.
        if (largest > 0.0f) {
            for (int32_t k = 0; k < candidates; ++k) {
                errors[k * n + s] /= largest;
            }
        }
    }
}

// Makes it costly for segments whose picture has hardly changed to leave the candidate stored for
// them, so the seam does not move without cause. It works by raising the other costs, and the path
// search stays free to take them when the neighbouring segments demand it.
void SeamConvergence::holdStaticSegments(float* errors, int32_t candidates, const int32_t* rowRanges)
{
    const int32_t n = parameters->numbackseamsegments;
    const int32_t w0 = backBandWidth();
    const size_t bandWidth = static_cast<size_t>(std::max(w0, 0));
    const size_t bandHeight = static_cast<size_t>(parameters->panoramaOutputHeight);
    const size_t size[2] = {bandWidth, bandHeight};
    // The first evaluation has no earlier strip to compare with, so nothing is held; it only fills
    // the reference below.
    if (parameters->seamEvaluationCount > 1 && backseamReference != nullptr && backseamCurrent != nullptr) {
        std::vector<float> change(static_cast<size_t>(n), 0.0f);
        std::vector<float> scratch(static_cast<size_t>(3 * n), 0.0f);
        computeSeamError(change.data(), rowRanges, w0, backseamCurrent, backseamReference, n, 0, scratch.data());
        for (int32_t s = 0; s < n; ++s) {
            // Written as a negation so that a change that is not a number counts as changed. A
            // segment without counted pixels has a change of 1 and counts as static.
            if (!(change[static_cast<size_t>(s)] < kStaticChange)) {
                continue;
            }
            float largest = -1.0f;
            for (int32_t k = 0; k < candidates; ++k) {
                largest = std::max(largest, errors[k * n + s]);
            }
            // The stored path runs the other way round: segment s is at n - 1 - s, just as
            // findBackseamPath writes it. For n = 4, segment 0 reads entry 3.
            const int32_t kept = previousBackseamPath[static_cast<size_t>(n - 1 - s)];
            for (int32_t k = 0; k < candidates; ++k) {
                if (k != kept) {
                    // A tenth above the segment's worst cost: with a largest value of 0.5 the
                    // other candidates cost 0.55, and the kept one retains its own cost.
                    errors[k * n + s] = static_cast<float>(static_cast<double>(largest) * 1.1);
                }
            }
        }
    }
    // Done after the comparison: copied any earlier, the reference would equal the current strip
    // and every segment would look static.
    if (backseamReference != nullptr && backseamCurrent != nullptr && bandWidth > 0) {
        kernels->clearImage(size, backseamReference, 0.0f, 0, 0, 0);
        copyLinear(backseamCurrent, backseamReference, bandWidth, bandHeight);
    }
}

// Chooses one candidate per segment so that the summed error is smallest while neighbouring
// segments differ by at most one candidate. Take three candidates with errors 3, 1, 2 in segment 0
// and 1, 5, 5 in segment 1: the totals become 2, 6, 6 and the path is 1, 0. path always gets n
// entries, zeros when there are no candidates.
void SeamConvergence::accumulatePathCosts(const float* errors, int32_t candidates, int32_t n,
                                          std::vector<int32_t>& path)
{
    path.assign(static_cast<size_t>(std::max(n, 0)), 0);
    if (n <= 0 || candidates <= 0) {
        return;
    }
    const auto at = [n](int32_t k, int32_t s) { return static_cast<size_t>(k) * static_cast<size_t>(n) + s; };
    std::vector<float> cost(static_cast<size_t>(candidates) * static_cast<size_t>(n), 0.0f);
    std::vector<int32_t> predecessor(cost.size(), 0);
    for (int32_t k = 0; k < candidates; ++k) {
        cost[at(k, 0)] = errors[at(k, 0)];
    }
    for (int32_t s = 1; s < n; ++s) {
        for (int32_t k = 0; k < candidates; ++k) {
            // Staying on the same candidate is the first choice, and a neighbour has to be
            // strictly cheaper to replace it, so equal costs do not make the path wander.
            float best = cost[at(k, s - 1)];
            int32_t from = k;
            if (k > 0 && best > cost[at(k - 1, s - 1)]) {
                best = cost[at(k - 1, s - 1)];
                from = k - 1;
            }
            if (k < candidates - 1 && best > cost[at(k + 1, s - 1)]) {
                best = cost[at(k + 1, s - 1)];
                from = k + 1;
            }
            cost[at(k, s)] = best + errors[at(k, s)];
            predecessor[at(k, s)] = from;
        }
    }
    float smallest = cost[at(0, n - 1)];
    for (int32_t k = 1; k < candidates; ++k) {
        smallest = std::min(smallest, cost[at(k, n - 1)]);
    }
    int32_t end = 0;
    // Among equal totals the highest candidate is taken. The loop may stop before 0, because end
    // already has that value.
    for (int32_t k = candidates - 1; k > 0; --k) {
        if (cost[at(k, n - 1)] == smallest) {
            end = k;
            break;
        }
    }
    path[static_cast<size_t>(n - 1)] = end;
    // Walks back from the last segment: predecessor at segment s names the candidate chosen in
    // segment s - 1.
    for (int32_t s = n - 1; s >= 1; --s) {
        path[static_cast<size_t>(s - 1)] = predecessor[at(path[static_cast<size_t>(s)], s)];
    }
}

// Turns the error grid of the back seam into one factor per segment, written to column 0 of
// bestConvergence. errors is changed on the way, so the raw values are gone afterwards.
void SeamConvergence::findBackseamPath(float* errors, int32_t candidates,
                                       std::vector<std::array<int32_t, 5>>& bestConvergence, const int32_t* rowRanges,
                                       float step, float base)
{
    const int32_t n = std::min<int32_t>(parameters->numbackseamsegments, static_cast<int32_t>(bestConvergence.size()));
    if (n <= 0) {
        return;
    }
    // The number of segments may have grown since the path was stored; the new entries start at
    // candidate 0.
    if (previousBackseamPath.size() < static_cast<size_t>(n)) {
        previousBackseamPath.resize(static_cast<size_t>(n), 0);
    }
    // The scaling has to come before the holding. The other way round, the raised costs of static
    // segments would count as maxima and shrink the errors of the segments after them.
    normalizeSegmentErrors(errors, candidates, n);
    holdStaticSegments(errors, candidates, rowRanges);
    std::vector<int32_t> path;
    accumulatePathCosts(errors, candidates, n, path);
    // Stored back to front, the order in which holdStaticSegments looks a segment up.
    if (parameters->seamEvaluationCount <= 1) {
        for (int32_t s = 0; s < n; ++s) {
            previousBackseamPath[static_cast<size_t>(n - 1 - s)] = path[static_cast<size_t>(s)];
        }
    }
    for (int32_t s = 0; s < n; ++s) {
        // Turns a candidate index back into its factor: index 4 with step 0.005 and base 1.0 gives
        // 1.02 * 65536 = 66846.72, stored as 66846.
        bestConvergence[static_cast<size_t>(s)][0] =
            static_cast<int32_t>((static_cast<float>(path[static_cast<size_t>(s)]) * step + base) * 65536.0f);
    }
}

// Spreads the factors of c segments over the inputHeight rows of one camera edge. The middle of
// each segment is carried into the fisheye image through tableBlock; between two middles the
// factor is interpolated, above the first and below the last it stays constant. column picks the
// seam within values, which must have at least one segment.
void SeamConvergence::fillEdgeRows(int32_t* rows, const int32_t* tableBlock, const int32_t* ranges, int32_t c,
                                   const std::vector<std::array<int32_t, 5>>& values, int32_t column) const
{
    const int32_t height = inputHeight;
    const auto b = [&values, column](int32_t s) { return values[static_cast<size_t>(s)][static_cast<size_t>(column)]; };
    // With one segment there is no second middle to interpolate to, so its factor fills the edge.
    if (c <= 1) {
        std::fill(rows, rows + height, b(0));
        return;
    }
    const int32_t lastPanoramaRow = static_cast<int32_t>(parameters->panoramaOutputHeight) - 1;
    // Fisheye row of the middle of segment s: a range of 200 to 400 looks up panorama row 300. The
    // result may equal height, since the loops use it as an end they do not reach.
    const auto rowOf = [&](int32_t s) {
        int32_t mid = (ranges[2 * s] + ranges[2 * s + 1]) / 2;
        mid = std::clamp(mid, 0, std::max(lastPanoramaRow, 0));
        return std::clamp(tableBlock[mid], 0, height);
    };
    for (int32_t q = 0; q < rowOf(0); ++q) {
        rows[q] = b(0);
    }
    for (int32_t s = 0; s + 1 < c; ++s) {
        const int32_t a = rowOf(s);
        const int32_t e = rowOf(s + 1);
        // Runs only when e is above a, so the division never sees zero; middles that fall on the
        // same row simply add no rows. Halfway from row 100 to row 200, factors of 65536 and 66846
        // give 66191.
        for (int32_t q = a; q < e; ++q) {
            const float d = static_cast<float>(e - q) / static_cast<float>(e - a);
            rows[q] = static_cast<int32_t>(static_cast<float>(b(s + 1)) * (1.0f - d) + static_cast<float>(b(s)) * d);
        }
    }
    for (int32_t q = rowOf(c - 1); q < height; ++q) {
        rows[q] = b(c - 1);
    }
}

// Hands each searched seam's factors to the camera edges that border on it. One seam can serve up
// to three cameras, each with its own fisheye rows, so the same values are spread differently for
// each. Edges without a result keep what the caller put into rowConvergence.
void SeamConvergence::fillConvergenceRows(const SeamSegmentTable& back, const SeamSegmentTable& front,
                                          int32_t* rowConvergence, const int32_t* fisheyeRowTable) const
{
    const size_t ih = static_cast<size_t>(inputHeight);
    const size_t hp = static_cast<size_t>(std::max(panoramaHeight, 0));
    // With autobackseam alone only the two back seam edges are filled, and the others stay
    // neutral.
    const bool frontWanted = !parameters->autobackseam || parameters->autoseam;
    for (int32_t i = 0; i < 4; ++i) {
        for (int32_t j = 0; j < 3; ++j) {
            int32_t* rows = rowConvergence + static_cast<size_t>(3 * i + j) * ih;
            const int32_t* block = fisheyeRowTable + static_cast<size_t>(3 * i + j) * hp;
            if (isBackseamEdge(i, j)) {
                if (back.segmentCount > 0) {
                    fillEdgeRows(rows, block, back.rowRanges.data(), back.segmentCount, back.bestConvergence, 0);
                }
            } else if (frontWanted && front.segmentCount > 0) {
                // Away from the back seam i + j is the seam number, as in seamOfEdge: camera 2,
                // edge 1 reads column 3.
                fillEdgeRows(rows, block, front.rowRanges.data(), front.segmentCount, front.bestConvergence, i + j);
            }
        }
    }
}

// Writes the distortion map of one camera from its three blocks of row factors, interpolating
// between the edges on the device. cameraRows needs 3 * inputHeight entries, and
// createDistortionMaps must have made the map already.
void SeamConvergence::initializeCameraDistortion(const int32_t* cameraRows, int32_t camera)
{
    const QVector<float>& a = parameters->seamAngles;
    checkStitcherCondition(a.size() >= 8, QStringLiteral("Seam convergence needs eight seam angles"));
    cl_float4 p{};
    cl_float4 q{};
    // The first three pairs of p and q are the angle ranges of edges 0, 1 and 2, shifted by 60
    // degrees for each camera. Seam 1 uses a[0] and a[1]: with a[0] = 0 it begins at 90 for camera
    // 0 and at 30 for camera 1. The back seam has no entry in seamAngles, so camera 0 and camera 3
    // take fixed ranges for it.
    switch (camera) {
    case 0:
        p = {{-90.0f, -60.0f, a[0] + 90.0f, a[1] + 90.0f}};
        q = {{a[2] + 90.0f, a[3] + 90.0f, -90.0f, 90.0f}};
        break;
    case 1:
        p = {{a[0] + 90.0f - 60.0f, a[1] + 90.0f - 60.0f, a[2] + 90.0f - 60.0f, a[3] + 90.0f - 60.0f}};
        q = {{a[4] + 90.0f - 60.0f, a[5] + 90.0f - 60.0f, -90.0f, 90.0f}};
        break;
    case 2:
        p = {{a[2] + 90.0f - 60.0f - 60.0f, a[3] + 90.0f - 60.0f - 60.0f, a[4] + 90.0f - 60.0f - 60.0f,
              a[5] + 90.0f - 60.0f - 60.0f}};
        q = {{a[6] + 90.0f - 120.0f, a[7] + 90.0f - 120.0f, -90.0f, 90.0f}};
        break;
    case 3:
        p = {{a[4] - 90.0f, a[5] - 90.0f, a[6] - 90.0f, a[7] - 90.0f}};
        q = {{60.0f, 90.0f, -90.0f, 90.0f}};
        break;
    default:
        qCWarning(lcStitcher) << "Blending type parameter set to undefined value";
        checkStitcherCondition(false, QStringLiteral("Unknown Blending parameter"));
    }
    checkStitcherCondition(camera < distortionMaps.size(), QStringLiteral("No distortion map for this camera"));
    const size_t ih = static_cast<size_t>(inputHeight);
    ScopedMem buffer(createBuffer(3 * ih * sizeof(int32_t), "SeamConvergence::initializeCameraDistortion", true));
    const cl_int status = clEnqueueWriteBuffer(kernels->hostQueue, buffer.mem, CL_TRUE, 0, 3 * ih * sizeof(int32_t),
                                               cameraRows, 0, nullptr, nullptr);
    if (status != CL_SUCCESS) {
        qCWarning(lcStitcher) << "clEnqueueWriteBuffer m_distortionError err = " << status;
    }
    const CameraParameters cameraParameters = datastorage->cameraParameters(camera);
    const size_t size[2] = {inputWidthSize(), inputHeightSize()};
    distortionInterpolateMask(*kernels, size, p, q, CameraParameters::lensDescriptor(cameraParameters), 1.0f,
                              buffer.mem, inputHeight, static_cast<float>(cameraParameters.centre.x()),
                              static_cast<float>(cameraParameters.centre.y()), 0.0f, 0.0f, -cameraParameters.angles.z(),
                              distortionMaps[camera], 0);
}

// Trial form used by the search: one factor for all rows of both back seam cameras. Only the maps
// of cameras 0 and 3 are written.
void SeamConvergence::initializeBackseamDistortion(float convergence)
{
    checkStitcherCondition(distortionMaps.size() > 3, QStringLiteral("No distortion maps for the back seam"));
    const size_t ih = static_cast<size_t>(inputHeight);
    ScopedMem buffer(createBuffer(ih * sizeof(int32_t), "SeamConvergence::initializeBackseamDistortion", true));
    const size_t clearSize[2] = {1, inputHeightSize()};
    // Fills the rows with the factor as an integer, 1.01 becoming 66191, so the kernel reads it
    // just like the searched rows of the other overload.
    kernels->clearBuffer(clearSize, buffer.mem, 1, static_cast<int32_t>(convergence * 65536.0f), 0);
    const size_t size[2] = {inputWidthSize(), inputHeightSize()};
    // The ranges mirror each other: camera 0 has the back seam at its -90 to -60 side, camera 3 at
    // its 60 to 90 side. They match the fixed ranges in initializeCameraDistortion.
    const cl_float4 windows[2] = {{{-90.0f, -60.0f, 90.0f, 90.0f}}, {{-90.0f, -90.0f, 60.0f, 90.0f}}};
    const int32_t cameras[2] = {0, 3};
    for (int i = 0; i < 2; ++i) {
        const CameraParameters camera = datastorage->cameraParameters(cameras[i]);
        distortionFisheyeMask(*kernels, size, windows[i], CameraParameters::lensDescriptor(camera), 1.0f, buffer.mem, 0,
                              static_cast<float>(camera.centre.x()), static_cast<float>(camera.centre.y()), 0.0f, 0.0f,
                              -camera.angles.z(), distortionMaps[cameras[i]], 0);
    }
}

// Final form with one factor per row. Camera 0 reads its rows from the start of rowConvergence and
// camera 3 from camera3Offset on, so the array needs camera3Offset + inputHeight entries.
void SeamConvergence::initializeBackseamDistortion(const int32_t* rowConvergence, int32_t camera3Offset)
{
    checkStitcherCondition(distortionMaps.size() > 3, QStringLiteral("No distortion maps for the back seam"));
    // The whole stretch is uploaded, blocks in between included, so that one buffer serves both
    // cameras and only the offset differs.
    const size_t entries = static_cast<size_t>(camera3Offset) + static_cast<size_t>(inputHeight);
    ScopedMem buffer(createBuffer(entries * sizeof(int32_t), "SeamConvergence::initializeBackseamDistortion", true));
    const cl_int status = clEnqueueWriteBuffer(kernels->hostQueue, buffer.mem, CL_TRUE, 0, entries * sizeof(int32_t),
                                               rowConvergence, 0, nullptr, nullptr);
    if (status != CL_SUCCESS) {
        qCWarning(lcStitcher) << "clEnqueueWriteBuffer m_distortionError err = " << status;
    }
    const size_t size[2] = {inputWidthSize(), inputHeightSize()};
    const cl_float4 windows[2] = {{{-90.0f, -60.0f, 90.0f, 90.0f}}, {{-90.0f, -90.0f, 60.0f, 90.0f}}};
    const int32_t cameras[2] = {0, 3};
    const int32_t offsets[2] = {0, camera3Offset};
    for (int i = 0; i < 2; ++i) {
        const CameraParameters camera = datastorage->cameraParameters(cameras[i]);
        distortionFisheyeMask(*kernels, size, windows[i], CameraParameters::lensDescriptor(camera), 1.0f, buffer.mem,
                              offsets[i], static_cast<float>(camera.centre.x()), static_cast<float>(camera.centre.y()),
                              0.0f, 0.0f, -camera.angles.z(), distortionMaps[cameras[i]], 0);
    }
}

// Warps the image by the map and puts the result back under the same handle. distortionMap is only
// read, which lets update use it again on later frames.
void SeamConvergence::applyDistortion(cl_mem* image, cl_mem distortionMap, float centreX, float centreY)
{
    const size_t size[2] = {static_cast<size_t>(std::max(warpWidth / 2, 0)),
                            static_cast<size_t>(std::max(warpHeight / 2, 0))};
    // The kernel reads the image while it writes its result, so the result goes to a scratch image
    // first and is copied back afterwards.
    ScopedMem scratch(createImage(colourFormat, size[0], size[1], "SeamConvergence::applyDistortion", false));
    distortedFisheye(*kernels, size, *image, distortionMap, centreX, centreY, scratch.mem, 0);
    kernels->copyImage(kernels->copyImageNearestKernel, size, scratch.mem, *image, 1.0f, 0, 0, 0, 0, 0);
}

// Warps a whole image by a single factor, as the search does for each candidate when autoseam is
// on. It goes through the stored map of the camera and overwrites it.
void SeamConvergence::applyConstantDistortion(cl_mem* image, float convergence, float centreX, float centreY,
                                              int32_t camera)
{
    checkStitcherCondition(camera >= 0 && camera < distortionMaps.size(),
                           QStringLiteral("SeamConvergence::applyConstantDistortion"));
    const size_t size[2] = {static_cast<size_t>(std::max(warpWidth / 2, 0)),
                            static_cast<size_t>(std::max(warpHeight / 2, 0))};
    kernels->clearImage(size, distortionMaps[camera], convergence, 0, 0, 0);
    applyDistortion(image, distortionMaps[camera], centreX, centreY);
}

// Applies the maps of the two given cameras, each around its own centre. The indices count for
// images and maps alike, and an index without a map raises before that image is touched.
void SeamConvergence::applyBackseamDistortion(cl_mem* images, int32_t firstIndex, int32_t secondIndex)
{
    for (int32_t index : {firstIndex, secondIndex}) {
        checkStitcherCondition(index >= 0 && index < distortionMaps.size(),
                               QStringLiteral("SeamConvergence::applyBackseamDistortion"));
        const QPointF centre = datastorage->cameraParameters(index).centre;
        applyDistortion(&images[index], distortionMaps[index], static_cast<float>(centre.x()),
                        static_cast<float>(centre.y()));
    }
}

// Fills one factor per panorama row from count control points, whose positions are fractions of
// the height in rising order. With height 1000, positions 0.25 and 0.75 and factors 1.0 and 1.1,
// row 500 gets 1.05 * 65536, stored as 68812. rows needs panoramaOutputHeight entries and stays
// untouched when count is 0 or less.
void SeamConvergence::fillRowsFromFractions(int32_t* rows, int32_t count, const float* positions,
                                            const float* factors) const
{
    if (count <= 0) {
        return;
    }
    const int32_t height = static_cast<int32_t>(parameters->panoramaOutputHeight);
    const auto rowOf = [&](int32_t i) {
        return std::clamp(static_cast<int32_t>(static_cast<float>(height) * positions[i]), 0, height);
    };
    if (positions[0] > 0.0f) {
        for (int32_t q = 0; q < rowOf(0); ++q) {
            rows[q] = static_cast<int32_t>(factors[0] * 65536.0f);
        }
    }
    // Stays 0 for a single control point, so the last loop then gives its factor to the full
    // height.
    int32_t last = 0;
    for (int32_t i = 0; i + 1 < count; ++i) {
        const int32_t b = rowOf(i);
        const int32_t e = rowOf(i + 1);
        // Points that fall on the same row have nothing between them, and the division by e - b
        // would be by zero.
        if (b < e) {
            for (int32_t q = b; q < e; ++q) {
                const float d = static_cast<float>(e - q) / static_cast<float>(e - b);
                rows[q] = static_cast<int32_t>((d * factors[i] + (1.0f - d) * factors[i + 1]) * 65536.0f);
            }
        }
        last = e;
    }
    for (int32_t q = last; q < height; ++q) {
        rows[q] = static_cast<int32_t>(factors[count - 1] * 65536.0f);
    }
}

// sums is both input and output: the kernel finds the row ranges in its first rangeEntries values
// and adds up behind them, in the layout set up by computeSeamError.
void SeamConvergence::computeSeamDistortion(Kernels& kernels, const size_t* globalSize, cl_mem stripA, cl_mem stripB,
                                            int segments, int rangeEntries, cl_mem sums, int queue)
{
    KernelArguments args(kernels, kernels.computeSeamDistortionKernel,
                         KERNEL_LAUNCH_LABEL(SeamConvergence, computeSeamDistortion));
    args << stripA << stripB << segments << rangeEntries << sums;
    args.launch(queue, 2, globalSize);
}

// Fills rows with one fisheye row per panorama row. The camera's angles and the turn that undoes
// its roll are passed as two separate quaternions.
void SeamConvergence::computeSphericalToFisheyeLUT(Kernels& kernels, const size_t* globalSize, cl_mem rows,
                                                   const LensDescriptor& lens, const cl_float2& panoramaSize,
                                                   const cl_float2& fisheyeSize, const Any8& bandOrigin, float yaw,
                                                   float pitch, float roll, float centreX, float centreY,
                                                   float unrollYaw, float unrollPitch, float unrollRoll, int projection,
                                                   int queue)
{
    const char* const label = KERNEL_LAUNCH_LABEL(SeamConvergence, computeSphericalToFisheyeLUT);
    // Only projection 0 has a kernel here; another value raises before an argument is set.
    if (projection != 0) {
        checkStitcherError(-9999, QString::fromLatin1(label),
                           QStringLiteral("Not supported Spherical to FIsheye LUT for seam Convergence "));
    }
    KernelArguments args(kernels, kernels.computeSphericalToFisheyeLUTKernel, label);
    args << rows << lens << panoramaSize << fisheyeSize << bandOrigin << Kernels::rotationQuaternion(yaw, pitch, roll)
         << centreX << centreY << Kernels::rotationQuaternion(unrollYaw, unrollPitch, unrollRoll);
    args.launch(queue, 2, globalSize);
}

// Reads source and map and writes destination, which has to be a different image from source;
// applyDistortion passes its scratch image.
void SeamConvergence::distortedFisheye(Kernels& kernels, const size_t* globalSize, cl_mem source, cl_mem map,
                                       float centreX, float centreY, cl_mem destination, int queue)
{
    KernelArguments args(kernels, kernels.distortedFisheyeKernel,
                         KERNEL_LAUNCH_LABEL(SeamConvergence, distortedFisheye));
    args << source << map << centreX << centreY << destination;
    args.launch(queue, 2, globalSize);
}

// rowOffset is the entry of rows at which this camera's factors begin, so two cameras can share
// one buffer.
void SeamConvergence::distortionFisheyeMask(Kernels& kernels, const size_t* globalSize, const cl_float4& window,
                                            const LensDescriptor& lens, float scale, cl_mem rows, int rowOffset,
                                            float centreX, float centreY, float unrollYaw, float unrollPitch,
                                            float unrollRoll, cl_mem map, int queue)
{
    KernelArguments args(kernels, kernels.distortionFisheyeMaskKernel,
                         KERNEL_LAUNCH_LABEL(SeamConvergence, distortionFisheyeMask));
    args << window << lens << scale << rows << rowOffset << centreX << centreY
         << Kernels::rotationQuaternion(unrollYaw, unrollPitch, unrollRoll) << map;
    args.launch(queue, 2, globalSize);
}

// Unlike distortionFisheyeMask this takes three edges at once: rows holds three blocks, and
// rowsPerEdge is the distance from one to the next.
void SeamConvergence::distortionInterpolateMask(Kernels& kernels, const size_t* globalSize, const cl_float4& first,
                                                const cl_float4& second, const LensDescriptor& lens, float scale,
                                                cl_mem rows, int rowsPerEdge, float centreX, float centreY,
                                                float unrollYaw, float unrollPitch, float unrollRoll, cl_mem map,
                                                int queue)
{
    KernelArguments args(kernels, kernels.distortionInterpolateMaskKernel,
                         KERNEL_LAUNCH_LABEL(SeamConvergence, distortionInterpolateMask));
    args << first << second << lens << scale << rows << rowsPerEdge << centreX << centreY
         << Kernels::rotationQuaternion(unrollYaw, unrollPitch, unrollRoll) << map;
    args.launch(queue, 2, globalSize);
}
