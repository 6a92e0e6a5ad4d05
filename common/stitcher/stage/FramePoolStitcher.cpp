/*
 * Builds the engine of the stitching stage, tears it down again, and answers which frame format
 * and conversion kernel belong to the current modes. init() turns the settings into parameters,
 * joins the shared OpenCL context, then creates the data store, panorama, seams and flow filter in
 * that order, as each is handed the ones made before it. The mode tables give both the frame
 * dimensions and the kernels, so the two agree for a mode. An exception during set-up is logged
 * and sets the failed flag, which loop() reads later to deliver frames marked as failed instead of
 * stitching.
 */
#include "FramePoolStitcher.h"

#include "ClContextRecord.h"
#include "Datastorage.h"
#include "FlowFilter.h"
#include "FlowFrame.h"
#include "Kernels.h"
#include "OpenCLContext.h"
#include "ReadableFrame.h"
#include "ResourceManager.h"
#include "SeamConvergence.h"
#include "SphericalStereoPanorama.h"
#include "StitcherException.h"
#include "StitcherParameters.h"
#include "StitcherStageLogging.h"

#include <QDebug>
#include <QImage>
#include <QStringList>

#include <exception>

namespace {

constexpr cl_image_format rgbaHalf{CL_RGBA, CL_HALF_FLOAT};
// The overlay's bytes are read by a kernel that takes unsigned integers (read_imageui), which
// is defined only on an unsigned-integer image; a normalised one would hand it undefined values.
constexpr cl_image_format overlayUploadFormat{CL_RGBA, CL_UNSIGNED_INT8};
const QString initLabel = QStringLiteral("FramePoolStitcher::init");

// The frames of an input or output mode (packed, fresh values elsewhere) and the kernel that
// converts between them and the stage's RGBA half-float images.
struct FrameMode
{
    int32_t mode;
    int32_t sampleType;
    int32_t bitDepth;
    int32_t channels;
    int32_t containerBits;
    int32_t image;
    cl_kernel Kernels::*kernel;
    // The kernel when renderMode is 1, where that differs.
    cl_kernel Kernels::*renderModeOneKernel;
};

// The last row of each table serves every mode not listed.
constexpr FrameMode outputModes[] = {
    {1, Dimensions::UInt, 8, 4, 8, 0, &Kernels::convertImageFormatFLOATtoPACKED_RGBA_UCHARKernel, nullptr},
    {2, Dimensions::Float, 1, 4, 16, 1, &Kernels::convertImageFormatFLOATBGRAtoFLOATRGBAKernel,
     &Kernels::convertImageFormatFLOATtoFLOATKernel},
    {0, Dimensions::UInt, 16, 3, 16, 0, &Kernels::convertImageFormatFLOATtoPACKED_RGB_SHORTKernel, nullptr},
};
constexpr FrameMode inputModes[] = {
    {1, Dimensions::Float, 1, 3, 32, 0, &Kernels::convertImageFormatPACKED_RGB_FLOATtoFLOATKernel, nullptr},
    {2, Dimensions::Float, 1, 4, 16, 1, &Kernels::convertImageFormatFLOATBGRAtoFLOATRGBAKernel, nullptr},
    {3, Dimensions::UInt, 10, 1, 32, 1, &Kernels::convertImageFormatFLOATBGRAtoFLOATRGBAKernel, nullptr},
    {0, Dimensions::UInt, 16, 3, 16, 0, &Kernels::convertImageFormatPACKED_RGB_SHORTtoFLOATKernel, nullptr},
};

template <size_t N>
const FrameMode& modeOf(const FrameMode (&table)[N], int32_t mode)
{
    // The search stops before the last row, which is returned for mode 0 and for unknown values
    // alike. Output mode 7, for example, gives the three-channel 16-bit row, so that row must stay
    // last when a mode is added.
    for (size_t i = 0; i + 1 < N; ++i) {
        if (table[i].mode == mode) {
            return table[i];
        }
    }
    return table[N - 1];
}

Dimensions frameDimensions(const FrameMode& mode, int32_t width, int32_t height)
{
    Dimensions d;
    d.width = width;
    d.height = height;
    d.layout = Dimensions::Packed;
    d.sampleType = mode.sampleType;
    d.bitDepth = mode.bitDepth;
    d.channels = mode.channels;
    d.containerBits = mode.containerBits;
    d.image = mode.image;
    return d;
}

// The speaker counts for which an overlay artwork exists.
bool hasOverlayArtwork(int speakers)
{
    return speakers == 4 || speakers == 5 || speakers == 7 || speakers == 8;
}

} // namespace

// The artwork lives in this static library's resources, registered by hand so that the linker
// keeps them (outside any namespace, as the registration function is declared where it is used).
static void registerOverlayResources()
{
    // A local static runs its initialiser once, so repeated calls of init() do not register the
    // resources again.
    static const bool registered = [] {
        Q_INIT_RESOURCE(stitcher_overlays);
        return true;
    }();
    (void)registered;
}

FramePoolStitcher::FramePoolStitcher()
    : FramePoolRenderer("FramePoolStitcher")
{
}

FramePoolStitcher::~FramePoolStitcher()
{
    // Frames still buffered belong to the input pool and are handed back through readDone() before
    // anything else goes.
    while (!bufferedSets.empty()) {
        dropOldestSets(1);
    }
    for (cl_mem& image : inputImages) {
        ResourceManager::releaseMemObject(image);
        image = nullptr;
    }
    inputImages.clear();
    ResourceManager::releaseMemObject(overlayImage);
    overlayImage = nullptr;
    // The panorama, the seams and the flow filter were given plain pointers to the data store and
    // the parameters, so they are destroyed before those two.
    panorama.reset();
    seams.reset();
    flowFilter.reset();
    parameters.reset();
    dataStorage.reset();
    previousMotion.reset();
    // Flow frames are built with a reference to the GPU array, so it is released only after the
    // filter that holds them is gone.
    gpus.release();
    qCDebug(lcStitcherStage) << "Releasing free resources...";
    // The images released above may still sit in the manager's cache, so the cache is emptied
    // last, just before the remaining resources are printed.
    ResourceManager::releaseFreeResources();
    qCDebug(lcStitcherStage) << "Releasing free resources...done";
    qCDebug(lcStitcherStage) << "Stitching graphics resoures after destruction (should be zero):";
    ResourceManager::printAllResources();
}

Dimensions FramePoolStitcher::outputDimensions() const
{
    return frameDimensions(modeOf(outputModes, outputMode), outputWidth, outputHeight);
}

Dimensions FramePoolStitcher::inputDimensions() const
{
    return frameDimensions(modeOf(inputModes, inputMode), inputSize, inputSize);
}

cl_kernel FramePoolStitcher::outputConversionKernel() const
{
    if (gpus.kernels.isEmpty()) {
        return nullptr;
    }
    const FrameMode& mode = modeOf(outputModes, outputMode);
    // Only output mode 2 has a second kernel. With renderMode 1 it takes the plain float
    // conversion, while modes 0 and 1 keep their one kernel in either case.
    const auto kernel = renderMode == 1 && mode.renderModeOneKernel != nullptr ? mode.renderModeOneKernel : mode.kernel;
    return gpus.kernels.first()->*kernel;
}

cl_kernel FramePoolStitcher::inputConversionKernel() const
{
    if (gpus.kernels.isEmpty()) {
        return nullptr;
    }
    return gpus.kernels.first()->*modeOf(inputModes, inputMode).kernel;
}

void FramePoolStitcher::discardEngine()
{
    for (cl_mem& image : inputImages) {
        ResourceManager::releaseMemObject(image);
    }
    // init() appends to this list, so without the clear a second set-up would leave released
    // handles in front of the new images.
    inputImages.clear();
    ResourceManager::releaseMemObject(overlayImage);
    overlayImage = nullptr;
    panorama.reset();
    seams.reset();
    flowFilter.reset();
    dataStorage.reset();
    parameters.reset();
}

// Both kinds of exception end in the same flag. The numeric code is logged for stitcher errors and
// the text for the others.
void FramePoolStitcher::reportFailure(const char* what, int32_t code, bool stitcherError)
{
    if (stitcherError) {
        qCDebug(lcStitcherStage) << "StitcherException! " << code;
    } else {
        qCDebug(lcStitcherStage) << "Exception! " << what;
    }
    failed = true;
}

bool FramePoolStitcher::init()
{
    try {
        discardEngine();
        parameters = std::make_unique<StitcherParameters>();
        StitcherParameters& p = *parameters;
        // The settings go in before the options are parsed, so an option that writes one of these
        // fields has the last word. The code after the parse therefore asks the parameters for
        // values such as frametype and allcams.
        p.debug = true;
        p.useContextDevices = false;
        p.frametype = frameType;
        p.panoramaOutputWidth = static_cast<uint64_t>(static_cast<int64_t>(outputWidth));
        p.panoramaOutputHeight = static_cast<uint64_t>(static_cast<int64_t>(outputHeight));
        p.allcams = outputCameraImages ? 1 : 0;
        p.saveConvertedImages = outputCameraImages;
        p.autobackseam = autoBackSeam;
        p.autoseam = autoSeam;
        p.autoseamfixedkeyframe = autoSeamFixedKeyFrame;
        p.upscaleFlows = true;
        p.upscaleFlowsBfIterations = 2;
        p.bfPyramidLevel = true;
        p.bfPyramidLevelIterations = 2;
        // With renderMode 1 the three steps below are switched off, unless an option turns one on
        // again.
        const bool notDepth = renderMode != 1;
        p.seamAreaMasks = notDepth;
        p.changeAreaBasedLogic = notDepth;
        p.flowBackground = notDepth;
        p.yaw = yaw;
        p.pitch = pitch;
        p.roll = roll;

        // Empty pieces are kept: two blanks in a row give an empty token, which no option matches.
        p.parse(QString::fromStdString(options).split(QLatin1Char(' '), Qt::KeepEmptyParts));
        p.adjustSeamAngles();
        // The panorama reads four seam pairs and the data store eight convergence values; fewer
        // would be read past the end of the lists.
        checkStitcherCondition(p.seamAngles.size() >= 8, initLabel + QStringLiteral(": fewer than eight seam angles"));
        checkStitcherCondition(p.convergenceZoom.size() >= 8,
                               initLabel + QStringLiteral(": fewer than eight convergence values"));

        // This comes after the options and overrides what they set for the top and bottom strips.
        // It applies only to frame type 0, which delivers two eyes.
        if (monoscopicPolarAreas && p.frametype == 0) {
            qCDebug(lcStitcherStage) << "Setting up monoscopic polar areas...";
            if (p.smoothseams) {
                // The bottom limits mirror the top ones: 0.1 and 0.2 become 0.9 and 0.8. Without
                // smooth seams the strips are half as wide, 0.05 instead of 0.1.
                p.topStitchOption = 10;
                p.topStripBlendHigh = 0.1f;
                p.topStripBlendLow = 0.2f;
                p.bottomStitchOption = 10;
                p.bottomStripBlendHigh = 0.8f;
                p.bottomStripBlendLow = 0.9f;
            } else {
                p.topStitchOption = 0;
                p.topStripBlendHigh = 0.1f;
                p.topStripBlendLow = 0.15f;
                p.bottomStitchOption = 0;
                p.bottomStripBlendHigh = 0.85f;
                p.bottomStripBlendLow = 0.9f;
            }
        }
        // The filter values are left alone up to a width of 4096. A width of 7680 gives the factor
        // 7680 / 4096 = 1.875.
        if (outputWidth > 4096) {
            const float factor = static_cast<float>(outputWidth) * (1.0f / 4096.0f);
            qCDebug(lcStitcherStage) << "Scaling bad pixel filtering values by: " << factor;
            p.scaleBadPixelFilter(factor);
        }
        frameNumber = p.frameNumberInt;
        // Each input set still brings eight frames. With four cameras in use, fillInputBuffer()
        // hands the other four straight back.
        cameraCount = p.allcams != 0 ? 8 : 4;

        // The old GPU array can go now because discardEngine() has already removed the objects
        // that refer to it.
        gpus.release();
        OpenCLContext* shared = OpenCLContext::instance();
        ClContextRecord* record = shared ? shared->context() : nullptr;
        checkStitcherCondition(record != nullptr, initLabel + QStringLiteral(": no shared OpenCL context"));
        gpus.initialize(record->context, parameters.get());
        checkStitcherCondition(!gpus.kernels.isEmpty(), initLabel + QStringLiteral(": no GPU"));
        Kernels* main = gpus.kernels.first();

        dataStorage = std::make_unique<Datastorage>(parameters.get());
        dataStorage->setFieldsOfView(p.flowFOV, p.maxLensFOV);
        // The names count from 1 and the list from 0, so d1 comes from convergenceZoom[0] and d8
        // from convergenceZoom[7].
        for (int i = 1; i <= 8; ++i) {
            dataStorage->setValue(QStringLiteral("d%1").arg(i), QVariant(p.lensDiameter * p.convergenceZoom[i - 1]));
        }

        panorama = std::make_unique<SphericalStereoPanorama>();
        panorama->initialize(dataStorage.get(), main, parameters.get());

        seams = std::make_unique<SeamConvergence>();
        seams->initialize(dataStorage.get(), main, parameters.get(), panorama.get());
        const bool automatic = p.autobackseam || p.autoseam;
        // convergeSeams() tests the same conditions on each pass and relies on the maps made here,
        // so the two tests must be changed together.
        if (p.backseamConvergence > 1.0f || automatic) {
            seams->createDistortionMaps(p.allcams != 0 ? p.inputImageCount : p.inputRadialImageCount);
        }
        if (automatic) {
            seams->prepareBackSeamConvergence();
        }

        flowFilter = std::make_unique<FlowFilter>(dataStorage.get(), main, parameters.get());

        if (p.highlightSeams || p.editorialOverlaySpeakers > 0) {
            makeOverlay();
        }

        // The window is filled with empty frames from the start, because the loop indexes its
        // positions without checking that a frame is there. The window keeps them in smart
        // pointers, so nothing here deletes them.
        for (int i = 0; i < FlowFilter::windowSize; ++i) {
            flowFilter->addFrame(new FlowFrame(gpus, dataStorage.get(), parameters.get()));
        }

        // Positions from cameraCount on get a null entry, which keeps the list at inputImageCount
        // entries while memory is spent only on cameras in use.
        for (int i = 0; i < p.inputImageCount; ++i) {
            cl_mem image = nullptr;
            if (i < cameraCount) {
                cl_int status = CL_SUCCESS;
                image = ResourceManager::createImage2D(main->context, CL_MEM_READ_WRITE, &rgbaHalf, inputSize,
                                                       inputSize, 0, nullptr, &status, initLabel);
                checkStitcherError(status, initLabel, QString());
            }
            inputImages.append(image);
        }
        gpus.finish();
    } catch (const StitcherException& e) {
        reportFailure(e.what(), e.code, true);
    } catch (const std::exception& e) {
        reportFailure(e.what(), 0, false);
    }
    // The result is true even after a failure: the loop can then run and pass frames on with
    // failed tickets.
    return true;
}

void FramePoolStitcher::makeOverlay()
{
    const int speakers = parameters->editorialOverlaySpeakers;
    QImage artwork;
    // Other speaker counts, including 0 when only the seam highlight asked for the overlay, get a
    // fully transparent image of 64 by 64 pixels.
    if (hasOverlayArtwork(speakers)) {
        registerOverlayResources();
        const QString name = QStringLiteral(":/images/editorial-overlay-%1.png").arg(speakers);
        artwork = QImage(name);
        checkStitcherCondition(!artwork.isNull(), initLabel + QStringLiteral(": cannot load ") + name);
    } else {
        artwork = QImage(64, 64, QImage::Format_ARGB32);
        artwork.fill(0);
    }
    // Four bytes per pixel (B, G, R, A in memory), the rows one after the other.
    artwork = artwork.convertToFormat(QImage::Format_ARGB32);
    const size_t width = static_cast<size_t>(artwork.width());
    const size_t height = static_cast<size_t>(artwork.height());
    Kernels* main = gpus.kernels.first();
    cl_int status = CL_SUCCESS;
    // The pixels are copied while the image is created, so the artwork need not outlive this
    // function. A row pitch of 0 means rows without padding, which holds for four-byte pixels.
    cl_mem upload =
        ResourceManager::createImage2D(main->context, CL_MEM_READ_WRITE | CL_MEM_COPY_HOST_PTR, &overlayUploadFormat,
                                       width, height, 0, artwork.bits(), &status, initLabel);
    checkStitcherError(status, initLabel, QString());
    overlayImage = ResourceManager::createImage2D(main->context, CL_MEM_READ_WRITE, &rgbaHalf, width, height, 0,
                                                  nullptr, &status, initLabel);
    // The check throws, and the upload is known only to this function, so it is released first.
    // The overlay image is a member and is given back by discardEngine() or the destructor.
    if (status != CL_SUCCESS) {
        ResourceManager::releaseMemObject(upload);
        checkStitcherError(status, initLabel, QString());
    }
    const size_t size[2] = {width, height};
    try {
        main->convertImage(main->convertImageFormatUItoFLOATKernel, size, upload, overlayImage, 0);
        // The cache could hand the upload out again before the queued conversion has read it.
        main->finish();
    } catch (...) {
        ResourceManager::releaseMemObject(upload);
        throw;
    }
    ResourceManager::releaseMemObject(upload);
}
