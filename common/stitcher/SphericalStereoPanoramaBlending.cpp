// Seam band and strip blending: where two sources meet in an eye and no flow-interpolated view
// is used, the band between them is blended by a gradient, a two-band or a multi-band blend; the
// strips towards the poles blend a pole camera into each eye or make the pole monoscopic.

#include "BandPyramid.h"
#include "CameraParameters.h"
#include "Datastorage.h"
#include "GaussianBlur.h"
#include "Kernels.h"
#include "SphericalStereoPanorama.h"
#include "StitcherException.h"
#include "StitcherLogging.h"
#include "StitcherParameters.h"

#include <QDebug>
#include <QString>
#include <cmath>
#include <cstring>

namespace {

const char* const kPrepareLabel = "SphericalStereoPanorama::prepareAdaptiveBlending";
const char* const kStripLabel = "SphericalStereoPanorama::prepareTopBottomBlending";
const char* const kSeamsLabel = "SphericalStereoPanorama::blendTopBottomSeams";

// Blurs the image over itself. The width handed to the blur follows from the radius, so callers
// tune only one value: a radius of 9 gives (9 + 1) / 3.33333, about 3.
void blurInPlace(Kernels& kernels, GaussianBlur& blur, cl_mem image, float radius, const size_t size[2])
{
    blur.blur(kernels, image, radius, (radius + 1.0f) / 3.33333f, size[0], size[1], SphericalStereoPanorama::rgbaHalf);
}

// Copies byte for byte because the kernel launches take a Record32, not a StripRamp. The order of
// the StripRamp fields is therefore part of the kernel interface, and its reserved zeros travel
// along.
Record32 rampRecord(const StripRamp& ramp)
{
    Record32 record{};
    static_assert(sizeof(record) == sizeof(ramp), "both are the strip kernels' 32 bytes");
    std::memcpy(&record, &ramp, sizeof(record));
    return record;
}

// Blending is GPU work on the kernel set of initialize; the strips also read the parameters and
// the cameras of the data store. Without them it is an error, not a null dereference.
void requireBinding(bool bound, const char* where)
{
    // Callers use the pointers directly after this check, so the error has to leave the calling
    // method; a check that only logged would let them run on into a null pointer.
    if (!bound) {
        checkStitcherError(1, QString::fromLatin1(where), QStringLiteral("the panorama is not initialized"));
    }
}

// Height in rows of the strip between two fractions of the panorama height.
int stripHeight(float high, float low, float panoramaHeight)
{
    // The fractions may come in either order, and half rows round up. 0.75 and 0.875 of 1000 rows
    // give 125.5, cut to 125; equal fractions give 0, which callers treat as a hard cut without a
    // blend.
    return static_cast<int>((fmaxf(high, low) - fminf(high, low)) * panoramaHeight + 0.5f);
}

} // namespace

// Makes the working images that blendSeamBand fills and reads for the current blendingType, so it
// has to run first, with the band's size, and again whenever that size or the blending type
// changes. The direction only influences the number of pyramid levels; the strip code passes the
// same number here as it later passes as bandType.
void SphericalStereoPanorama::prepareAdaptiveBlending(int32_t width, int32_t height, int32_t direction)
{
    requireBinding(initialized && kernels != nullptr, kPrepareLabel);
    // The old handles go before the new ones are stored; overwriting the members first would lose
    // the only reference kept here to those images.
    release(blendSourceA);
    release(blendSourceB);
    blendSourceA = createImage(rgbaHalf, width, height, kPrepareLabel);
    blendSourceB = createImage(rgbaHalf, width, height, kPrepareLabel);
    switch (blendingType) {
    case 0:
        break;
    case 1:
        release(lowPassA);
        release(lowPassB);
        lowPassA = createImage(rgbaHalf, width, height, kPrepareLabel);
        lowPassB = createImage(rgbaHalf, width, height, kPrepareLabel);
        break;
    case 2:
        // This loop runs on the level count of the previous call, so it must stay ahead of the new
        // count below. Going from four levels to two, the other order would leave the images of
        // slots 2 and 3 behind.
        for (int i = 0; i < levelCount && i < levelSlots; ++i) {
            release(levelImagesA[i]);
            release(levelImagesB[i]);
            release(levelImagesScratch[i]);
            release(levelMasks[i]);
        }
        levelCount = BandPyramid::levelCount(width, height, direction);
        for (int i = 0; i < levelCount; ++i) {
            size_t size[2];
            // The three colour images and the mask of a level share one size, worked out from the
            // full band size and the level index.
            BandPyramid::levelSize(static_cast<size_t>(width), static_cast<size_t>(height), i, size);
            levelImagesA[i] = createImage(rgbaHalf, size[0], size[1], kPrepareLabel);
            levelImagesB[i] = createImage(rgbaHalf, size[0], size[1], kPrepareLabel);
            levelImagesScratch[i] = createImage(rgbaHalf, size[0], size[1], kPrepareLabel);
            levelMasks[i] = createImage(BandPyramid::maskFormat, size[0], size[1], kPrepareLabel);
        }
        break;
    default:
        qCDebug(lcStitcher).noquote() << "Blending type parameter set to undefined value";
        checkStitcherError(1, QStringLiteral("Unknown Blending parameter"), QString());
    }
}

// Fills blendSourceA and blendSourceB with the two sides of the band, then blends them into the
// destination at (x, y) by the current blendingType. bandType 0 is a top strip with the camera as
// A and the eye as B, 2 is a bottom strip with the eye as A and the camera as B, and 1 is a seam
// between two cameras, blended across the columns.
void SphericalStereoPanorama::blendSeamBand(int32_t bandWidth, int32_t bandHeight, int32_t workWidth,
                                            int32_t workHeight, float blurRadius, int32_t projection, cl_mem sourceA,
                                            cl_mem sourceB, int32_t cameraA, int32_t cameraB, cl_mem destination,
                                            int32_t x, int32_t y, int32_t bandType)
{
    requireBinding(initialized && kernels != nullptr, "SphericalStereoPanorama::blendSeamBand");
    // The band is the size of the working images and is what gets cleared; work is the part that
    // is projected, blurred and blended. The strips pass the same size for both.
    const size_t band[2] = {static_cast<size_t>(bandWidth), static_cast<size_t>(bandHeight)};
    const size_t work[2] = {static_cast<size_t>(workWidth), static_cast<size_t>(workHeight)};
    const cl_float2 panoramaSize = {{static_cast<float>(panoramaWidth), static_cast<float>(panoramaHeight)}};
    const cl_float2 position = {{static_cast<float>(x), static_cast<float>(y)}};

    // A strip side that is already part of the eye is cropped out of it; a camera is rendered
    // straight into the band's part of the panorama.
    const auto fill = [&](cl_mem target, cl_mem source, int32_t camera, bool cropped) {
        kernels->clearImage(band, target, 0.0f, 0, 0, 0);
        if (cropped) {
            kernels->clearImage(work, target, 0.0f, 0, 0, 0);
            // Reads the eye from column 0 and row y whatever x is, which fits the strips: they
            // span the full panorama width and pass x = 0.
            kernels->cropImage(work, source, target, 1.0f, 0, y, 0, 0, 0);
            return;
        }
        // -1 stands for "no camera" and is valid only for the side that is cropped from an eye.
        // Reaching this point with it means bandType and the camera numbers do not match.
        if (camera == -1) {
            checkStitcherError(1, QStringLiteral("improper usage in Adaptive Blending  function"), QString());
        }
        requireBinding(datastorage != nullptr, "SphericalStereoPanorama::blendSeamBand");
        const CameraParameters parameters = datastorage->cameraParameters(camera);
        kernels->rotatedSphericalImageCrop(work, source, target, CameraParameters::lensDescriptor(parameters),
                                           panoramaSize, position, parameters.angles.x(), parameters.angles.y(),
                                           parameters.angles.z(), pixelRangeRecord, projection, 0);
    };
    // Both sides are copied into working images before any blending, so the destination may be the
    // same eye that served as a source, as it is for both strips.
    fill(blendSourceA, sourceA, cameraA, bandType == 2);
    fill(blendSourceB, sourceB, cameraB, bandType == 0);
    const bool vertical = bandType != 1;

    switch (blendingType) {
    case 0:
        gradientBlendHorizontal(*kernels, work, blendSourceA, blendSourceB, destination, position, 0);
        break;
    case 1: {
        GaussianBlur blur;
        // The low band is a blurred copy, and the unblurred source has to stay intact because the
        // two-band kernel takes both. Blurring blendSourceA itself would lose the fine detail.
        kernels->clearImage(band, lowPassA, 0.0f, 0, 0, 0);
        kernels->copyImage(kernels->copyImageNearestKernel, work, blendSourceA, lowPassA, 1.0f, 0, 0, 0, 0, 0);
        blurInPlace(*kernels, blur, lowPassA, blurRadius, work);
        kernels->clearImage(band, lowPassB, 0.0f, 0, 0, 0);
        kernels->copyImage(kernels->copyImageNearestKernel, work, blendSourceB, lowPassB, 1.0f, 0, 0, 0, 0, 0);
        blurInPlace(*kernels, blur, lowPassB, blurRadius, work);
        // The extent is measured across the seam: columns for a camera seam, rows for a strip. A
        // strip of 200 rows passes a middle of 100.
        const int32_t extent = bandType == 1 ? workWidth : workHeight;
        const Any8 zero{};
        twoBandBlending(*kernels, work, blendSourceA, blendSourceB, lowPassA, lowPassB, destination, zero, zero,
                        cl_int2{{x, y}}, workWidth, extent / 2, extent, vertical ? 1 : 0, 0);
        break;
    }
    case 2: {
        GaussianBlur blur;
        // Only gathers the member images made by prepareAdaptiveBlending; levelCount must still be
        // the one computed for this band size.
        const BandPyramid::Levels levels{levelImagesA, levelImagesB, levelImagesScratch, levelMasks, levelCount};
        BandPyramid::blend(*kernels, blur, levels, blendSourceA, blendSourceB, bandWidth, bandHeight, work[0], work[1],
                           blurRadius, vertical, destination, x, y);
        break;
    }
    default:
        checkStitcherError(1, QStringLiteral("Unknown Blending parameter"), QString());
    }
}

// Makes four strips of equal size: 0 and 1 take the unblurred sources, 2 and 3 their blurred
// copies in blendStripTwoBand. The contents are undefined until the caller fills 0 and 1. All four
// old strips are released before any new one is made, so the two sets need not exist together.
cl_mem SphericalStereoPanorama::prepareTopBottomBlending(int32_t width, int32_t height)
{
    requireBinding(initialized && kernels != nullptr, kStripLabel);
    for (cl_mem& strip : stripImages) {
        release(strip);
    }
    for (cl_mem& strip : stripImages) {
        strip = createImage(rgbaHalf, width, height, kStripLabel);
    }
    return stripImages[3];
}

// Expects stripImages 0 and 1 to be filled already, at exactly this width and height. The result
// lands in the destination with its top left corner at (x, y).
void SphericalStereoPanorama::blendStripTwoBand(int32_t width, int32_t height, float blurRadius, cl_mem destination,
                                                int32_t x, int32_t y, const StripRamp* ramp, int32_t panoramaHeight)
{
    requireBinding(initialized && kernels != nullptr, "SphericalStereoPanorama::blendStripTwoBand");
    if (ramp == nullptr) {
        checkStitcherError(1, QStringLiteral("SphericalStereoPanorama::blendStripTwoBand"),
                           QStringLiteral("no strip ramp"));
    }
    const size_t size[2] = {static_cast<size_t>(width), static_cast<size_t>(height)};
    GaussianBlur blur;
    for (int i = 0; i < 2; ++i) {
        // Source strip i is paired with low-pass strip i + 2, so 0 blurs into 2 and 1 into 3.
        kernels->clearImage(size, stripImages[i + 2], 0.0f, 0, 0, 0);
        kernels->copyImage(kernels->copyImageNearestKernel, size, stripImages[i], stripImages[i + 2], 1.0f, 0, 0, 0, 0,
                           0);
        blurInPlace(*kernels, blur, stripImages[i + 2], blurRadius, size);
    }
    const Any8 zero{};
    // The ramp's fractions refer to the whole panorama, not to the strip, so the kernel is given
    // the strip's position and the panorama height besides the strip's own size.
    twoBandsTopBottom(*kernels, size, stripImages[0], stripImages[1], stripImages[2], stripImages[3], destination, zero,
                      zero, cl_int2{{x, y}}, width, height / 2, height, rampRecord(*ramp), panoramaHeight, 0);
}

void SphericalStereoPanorama::blendTopBottomSeams(float blurRadius, const CameraImages& cameras)
{
    // Treats the bottom first and then the top, both on the current eyes. Each part renders its
    // pole image, then takes one of three ways: a camera blended in as a seam band, one eye
    // blended into the other, or a cross-fade of both eyes to the pole image. The last way
    // replaces leftEye and rightEye, so handles copied before this call may be stale after it.
    requireBinding(initialized && kernels != nullptr && stitcherParameters != nullptr, kSeamsLabel);
    const StitcherParameters& p = *stitcherParameters;
    const int32_t W = static_cast<int32_t>(panoramaWidth);
    const int32_t H = static_cast<int32_t>(panoramaHeight);
    const float Hf = static_cast<float>(panoramaHeight);
    const size_t whole[2] = {panoramaWidth, panoramaHeight};

    // The pole camera rendered into a whole panorama. Without one the pole image is black, so that
    // a gradient towards it reads defined values.
    const auto poleImage = [&](int pole) {
        // The caller owns the returned image and has to release it.
        cl_mem image = createImage(rgbaHalf, panoramaWidth, panoramaHeight, kSeamsLabel);
        if (pole < 0 || cameras[static_cast<size_t>(pole)] == nullptr) {
            kernels->clearImage(whole, image, 0.0f, 0, 0, 0);
            return image;
        }
        requireBinding(datastorage != nullptr, kSeamsLabel);
        const CameraParameters camera = datastorage->cameraParameters(pole);
        const cl_float2 zero = {{0.0f, 0.0f}};
        kernels->rotatedSphericalImage(whole, cameras[static_cast<size_t>(pole)], image,
                                       CameraParameters::lensDescriptor(camera), zero, zero, camera.angles.x(),
                                       camera.angles.y(), camera.angles.z(), pixelRangeRecord, p.projection, 0);
        return image;
    };
    // Rows [first, first + rows) of one image into the same rows of another; nothing for no rows.
    const auto copyRows = [&](cl_mem source, cl_mem destination, int32_t first, int32_t rows) {
        // The count can be zero or negative when the strip touches the panorama's edge; converted
        // to size_t, a negative count would become a huge size.
        if (rows <= 0) {
            return;
        }
        const size_t size[2] = {panoramaWidth, static_cast<size_t>(rows)};
        kernels->cropImage(size, source, destination, 1.0f, 0, first, 0, first, 0);
    };
    // The strip rows of the other eye and of the eye blended into, then their two-band blend;
    // the rows beyond the strip are copied from the other eye, so the pole is monoscopic.
    const auto stripBlend = [&](int32_t option, int32_t start, int32_t rows, const StripRamp& ramp, int32_t beyond,
                                int32_t beyondRows) {
        // Option 0 keeps the left eye and changes the right one; option 1 does the reverse.
        const cl_mem other = option == 0 ? leftEye : rightEye;
        const cl_mem blended = option == 0 ? rightEye : leftEye;
        if (rows > 0) {
            prepareTopBottomBlending(W, rows);
            stripImagesAllocated = true;
            const size_t size[2] = {panoramaWidth, static_cast<size_t>(rows)};
            // The other eye goes into strip 1, the second source, whose share the ramp raises
            // towards the pole. Swapping the two strips would turn the fade around and leave a
            // visible edge where the copied rows begin.
            kernels->clearImage(size, stripImages[1], 0.0f, 0, 0, 0);
            kernels->cropImage(size, other, stripImages[1], 1.0f, 0, start, 0, 0, 0);
            kernels->clearImage(size, stripImages[0], 0.0f, 0, 0, 0);
            kernels->cropImage(size, blended, stripImages[0], 1.0f, 0, start, 0, 0, 0);
            blendStripTwoBand(W, rows, blurRadius, blended, 0, start, &ramp, H);
        }
        copyRows(other, blended, beyond, beyondRows);
    };
    // Each eye cross-faded into the pole image by the ramp, into a new image that becomes the eye.
    const auto gradient = [&](cl_mem pole, const StripRamp& ramp) {
        const Record32 record = rampRecord(ramp);
        cl_mem left = createImage(rgbaHalf, panoramaWidth, panoramaHeight, kSeamsLabel);
        gradientBlend(*kernels, whole, leftEye, pole, record, left, 0);
        // The former left image is free once the new left eye has been blended from it, so it
        // becomes the target for the right eye and one extra image serves both. The order matters:
        // writing to it earlier would destroy the left eye's source.
        cl_mem formerLeft = leftEye;
        leftEye = left;
        gradientBlend(*kernels, whole, rightEye, pole, record, formerLeft, 0);
        release(rightEye);
        rightEye = formerLeft;
    };

    // A fraction of 1 or more in either value switches the bottom strip off.
    if (p.bottomStripBlendHigh < 1.0f && p.bottomStripBlendLow < 1.0f) {
        const int32_t option = p.bottomStitchOption;
        const float low = fminf(p.bottomStripBlendHigh, p.bottomStripBlendLow);
        const int32_t s = stripHeight(p.bottomStripBlendHigh, p.bottomStripBlendLow, Hf);
        // Option 8 uses camera 7, other options from 2 up use camera 6, and 0 and 1 need no pole
        // camera.
        const int pole = option == 8 ? 7 : (option >= 2 ? 6 : -1);
        cl_mem P = poleImage(pole);
        StripRamp ramp;
        ramp.startFraction = p.bottomStripBlendHigh;
        ramp.startWeight = 0.0f;
        ramp.endFraction = p.bottomStripBlendLow;
        ramp.endWeight = 1.0f;
        // Rows count from the top, so the smaller fraction is the strip's first row. With 1000
        // rows and fractions 0.75 and 0.875, the strip covers rows 750 to 874, end is 875 and the
        // last 125 rows come straight from the pole image or the other eye.
        const int32_t start = static_cast<int32_t>(Hf * low);
        const int32_t end = start + s;
        // Option 7 or 8 without its camera image falls through to the last branch and fades both
        // eyes to black.
        if ((option == 7 && cameras[6] != nullptr) || (option == 8 && cameras[7] != nullptr)) {
            if (option == 7) {
                qCDebug(lcStitcher).noquote() << "top bottom camera 7 option";
            }
            const int32_t n = option == 7 ? 6 : 7;
            if (s > 0) {
                // One preparation serves both eyes, because blendSeamBand clears and refills the
                // sources on each call.
                prepareAdaptiveBlending(W, s, 2);
                for (cl_mem eye : {leftEye, rightEye}) {
                    blendSeamBand(W, s, W, s, blurRadius, p.projection, eye, cameras[static_cast<size_t>(n)], -1, n,
                                  eye, 0, start, 2);
                }
            }
            // Also runs when the strip has no rows; the eye then changes to the pole camera at a
            // hard edge.
            copyRows(P, leftEye, end, H - end);
            copyRows(P, rightEye, end, H - end);
        } else if (option == 0 || option == 1) {
            stripBlend(option, start, s, ramp, end, H - end);
        } else {
            gradient(P, ramp);
        }
        release(P);
    }

    // The mirror of the bottom: a fraction of 0 or less in either value switches the top strip
    // off.
    if (p.topStripBlendHigh > 0.0f && p.topStripBlendLow > 0.0f) {
        const int32_t option = p.topStitchOption;
        const float low = fminf(p.topStripBlendHigh, p.topStripBlendLow);
        const int32_t s = stripHeight(p.topStripBlendHigh, p.topStripBlendLow, Hf);
        int pole = -1;
        if (option == 6) {
            qCDebug(lcStitcher).noquote() << "top stitch option 6";
            pole = 5;
        } else if (option >= 2) {
            pole = 4;
        }
        cl_mem P = poleImage(pole);
        StripRamp ramp;
        ramp.startFraction = p.topStripBlendHigh;
        // The weight is the pole side's share, so it starts at 1 at the upper fraction and falls
        // to 0, the reverse of the bottom ramp.
        ramp.startWeight = 1.0f;
        ramp.endFraction = p.topStripBlendLow;
        ramp.endWeight = 0.0f;
        // Serves both as the strip's first row and as the number of rows above it. With 1000 rows
        // and fractions 0.125 and 0.25, rows 0 to 124 are copied and rows 125 to 249 are blended.
        const int32_t t = static_cast<int32_t>(Hf * low + 0.5f);
        if ((option == 5 && cameras[4] != nullptr) || (option == 6 && cameras[5] != nullptr)) {
            if (option == 5) {
                qCDebug(lcStitcher).noquote() << "top bottom camera 5 option";
            }
            const int32_t n = option == 5 ? 4 : 5;
            if (s > 0) {
                prepareAdaptiveBlending(W, s, 0);
                for (cl_mem eye : {leftEye, rightEye}) {
                    // The camera is source A here because it lies above the eye's picture; at the
                    // bottom it is source B.
                    blendSeamBand(W, s, W, s, blurRadius, p.projection, cameras[static_cast<size_t>(n)], eye, n, -1,
                                  eye, 0, t, 0);
                }
            }
            copyRows(P, leftEye, 0, t);
            copyRows(P, rightEye, 0, t);
        } else if (option == 0 || option == 1) {
            stripBlend(option, t, s, ramp, 0, t);
        } else {
            gradient(P, ramp);
        }
        release(P);
    }
}
