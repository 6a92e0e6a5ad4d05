/*
 * Turns GPU images of the stitcher into picture files on disk: the finished eyes, each camera's
 * view projected into the panorama, or a plain list of images. The public savers prepare the
 * directory and the images, and then pass through one of two ways out. Float images are converted
 * to four floats per pixel, read back and handed to ImageWriter; 8-bit images are read back and
 * saved through QImage. Temporary GPU images are held by a scope guard, so an exception from a
 * failed read still gives them back. Kernels are launched on queue 0, while reads go through the
 * host queue.
 */
#include "PanoramaWriter.h"
#include "KernelArguments.h"

#include "Datastorage.h"
#include "ImageWriter.h"
#include "Kernels.h"
#include "ResourceManager.h"
#include "StitcherException.h"
#include "StitcherLogging.h"
#include "StitcherParameters.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QImage>
#include <vector>

namespace {

// Half floats serve for the images that kernels compute into, full floats and 8-bit integers for
// those about to be read back: 16 and 4 bytes per pixel, the sizes readBack is told.
const cl_image_format kHalf{CL_RGBA, CL_HALF_FLOAT};
const cl_image_format kFloat{CL_RGBA, CL_FLOAT};
const cl_image_format kUint8{CL_RGBA, CL_UNSIGNED_INT8};

// A GPU image of the operation, given back however the operation ends.
class ScopedImage
{
public:
    ScopedImage(cl_context context, const cl_image_format& format, size_t width, size_t height, const QString& label)
    {
        // The null host pointer and zero row pitch leave the contents undefined, so a kernel must
        // fill the image before it is read.
        mem = ResourceManager::createImage2D(context, CL_MEM_READ_WRITE, &format, width, height, 0, nullptr, nullptr,
                                             label);
    }
    ~ScopedImage() { ResourceManager::releaseMemObject(mem); }
    // A copy would hold the same cl_mem and release it a second time, so copying is ruled out.
    ScopedImage(const ScopedImage&) = delete;
    ScopedImage& operator=(const ScopedImage&) = delete;

    cl_mem mem = nullptr;
};

void makeOutputDirectory(const QString& dir)
{
    if (!QFile::exists(dir)) {
        // mkpath also creates missing parent directories.
        QDir().mkpath(dir);
        qCDebug(lcStitcher).noquote() << QStringLiteral("Created output dir: ") + dir;
    }
}

// Plain concatenation, so dir must end with its separator and ext come without a dot: "out/",
// "cam1_", "0007" and "png" give "out/cam1_0007.png".
QString fileName(const QString& dir, const QString& stem, const QString& frame, const QString& ext)
{
    return dir + stem + frame + QLatin1Char('.') + ext;
}

// A blocking read of the whole image into host memory, then a finish of the host queue.
void readBack(Kernels* kernels, cl_mem image, uint64_t width, uint64_t height, size_t bytesPerPixel, void* host,
              const QString& label)
{
    const size_t origin[3] = {0, 0, 0};
    const size_t region[3] = {width, height, 1};
    // The row pitch equals the packed row, so host needs width * height * bytesPerPixel bytes with
    // no padding. CL_TRUE makes the call return once they are filled in, so the caller may use or
    // free the buffer straight away.
    const cl_int status = clEnqueueReadImage(kernels->hostQueue, image, CL_TRUE, origin, region, width * bytesPerPixel,
                                             0, host, 0, nullptr, nullptr);
    checkStitcherError(status, label, QString());
    checkStitcherError(clFinish(kernels->hostQueue), label, QString());
}

} // namespace

// The two pointers are kept and used by later calls, so both objects must outlive the writer's
// use.
PanoramaWriter::PanoramaWriter(Datastorage* datastorage, Kernels* kernels, StitcherParameters* parameters)
    : panoramaWidth(parameters->panoramaOutputWidth)
    , panoramaHeight(parameters->panoramaOutputHeight)
    , frameType(parameters->frametype)
    , datastorage(datastorage)
    , kernels(kernels)
{
}

// Projects one camera's image into a width x height panorama, using that camera's stored lens and
// angles. The values are limited to 0..1 over three channels, and both offset pairs are zero.
void PanoramaWriter::convertToSpherical(int camera, int width, int height, cl_mem source, cl_mem destination,
                                        int projection)
{
    const CameraParameters parameters = datastorage->cameraParameters(camera);
    const LensDescriptor lens = CameraParameters::lensDescriptor(parameters);
    PixelRange range{};
    for (int c = 0; c < 4; ++c) {
        range.minimum[c] = 0.0f;
        range.maximum[c] = 1.0f;
    }
    range.channels = 3;
    const cl_float2 zero = {{0.0f, 0.0f}};
    const size_t size[2] = {static_cast<size_t>(width), static_cast<size_t>(height)};
    kernels->rotatedSphericalImage(size, source, destination, lens, zero, zero, parameters.angles.x(),
                                   parameters.angles.y(), parameters.angles.z(), range, projection, 0);
}

// Frame type 1 stacks the eyes in one file and type 2 sets them side by side. Otherwise each eye
// has its own file: type 3 writes the left alone, type 4 the right alone, 999 neither, and other
// values both.
void PanoramaWriter::saveToFiles(cl_mem leftEye, cl_mem rightEye, QString dir, QString frame, QString ext)
{
    makeOutputDirectory(dir);
    if (frameType == 1 || frameType == 2) {
        // Only the joined direction doubles: eyes of 4096 x 2048 give 4096 x 4096 for type 1 and
        // 8192 x 2048 for type 2.
        combinedWidth = frameType == 1 ? panoramaWidth : 2 * panoramaWidth;
        combinedHeight = frameType == 1 ? 2 * panoramaHeight : panoramaHeight;
        ScopedImage combined(kernels->context, kHalf, combinedWidth, combinedHeight,
                             QStringLiteral("PanoramaWriter::saveToFiles"));
        const size_t size[2] = {combinedWidth, combinedHeight};
        if (frameType == 1) {
            combineImagesTopBottom(*kernels, size, leftEye, rightEye, combined.mem, 0);
        } else {
            combineImagesSideBySide(*kernels, size, leftEye, rightEye, combined.mem, 0);
        }
        saveFloatImage16bit(fileName(dir, QStringLiteral("frame"), frame, ext), combined.mem, combinedWidth,
                            combinedHeight, false);
        // Runs before the return destroys the combined image.
        kernels->finish();
        return;
    }
    if (frameType != 4 && frameType != 999) {
        saveFloatImage16bit(fileName(dir, QStringLiteral("lefteye"), frame, ext), leftEye, panoramaWidth,
                            panoramaHeight, false);
    }
    if (frameType != 3 && frameType != 999) {
        saveFloatImage16bit(fileName(dir, QStringLiteral("righteye"), frame, ext), rightEye, panoramaWidth,
                            panoramaHeight, false);
    }
}

PanoramaWriter::CropWindow PanoramaWriter::cropWindow(int camera, uint64_t width, uint64_t height)
{
    // At width 3600 the bands start at 0, 600, 1200 and 1800 and are 1800 wide, so neighbours
    // overlap by 1200 and the last ends exactly at the right edge.
    if (camera < 4) {
        // Four bands of half the panorama, 60 degrees apart.
        return {width / 2, height, static_cast<int>(float(width) * float(60 * camera) / 360.0f), 0};
    }
    // Cameras 4 and 5 take the full-width top third, later ones the bottom third: at height 1800,
    // rows 0 to 599 and 1200 to 1799.
    if (camera < 6) {
        return {width, height / 3, 0, 0};
    }
    return {width, height / 3, 0, static_cast<int>(float(height) * 0.6666667f)};
}

// Writes one panorama-sized file per camera, whole or cut to its window. The first four cameras
// are processed whatever cameraCount says, so cameraImages must hold at least four entries;
// cameras 5 to 8 need a count that reaches them.
void PanoramaWriter::saveConvertedToFiles(QString dir, QString frame, QString ext, const cl_mem* cameraImages,
                                          int cameraCount, bool crop, int projection)
{
    const QString label = QStringLiteral("PanoramaWriter::saveConvertedToFiles");
    ScopedImage full(kernels->context, kHalf, panoramaWidth, panoramaHeight, label);
    ScopedImage cropped(kernels->context, kHalf, panoramaWidth, panoramaHeight, label);
    makeOutputDirectory(dir);
    const size_t panorama[2] = {panoramaWidth, panoramaHeight};
    for (int c = 0; c < 8; ++c) {
        if (c >= 4 && cameraCount <= c) {
            continue;
        }
        convertToSpherical(c, static_cast<int>(panoramaWidth), static_cast<int>(panoramaHeight), cameraImages[c],
                           full.mem, projection);
        // The cropped image is reused for each camera and the window covers just part of it, so
        // without clearing, the previous camera's band would remain around the new one.
        kernels->clearImage(panorama, cropped.mem, 0.0f, 0, 0, 0);
        const CropWindow window = cropWindow(c, panoramaWidth, panoramaHeight);
        const size_t cropSize[2] = {window.width, window.height};
        kernels->cropImage(cropSize, full.mem, cropped.mem, 1.0f, window.x, window.y, window.x, window.y, 0);
        const QString stem = QStringLiteral("cam%1_spherical_").arg(c + 1);
        saveFloatImage16bit(fileName(dir, stem, frame, ext), crop ? cropped.mem : full.mem, panoramaWidth,
                            panoramaHeight, true);
        // Both images are overwritten in the next turn, so this camera's work is finished first.
        kernels->finish();
    }
}

// Files are numbered from 1, so images[0] becomes "cam1_". The one width and height apply to the
// whole list; an empty list leaves just the directory.
void PanoramaWriter::saveImagesToFiles(QString dir, QString frame, QString ext, int width, int height,
                                       QVector<cl_mem> images)
{
    makeOutputDirectory(dir);
    for (int i = 0; i < images.size(); ++i) {
        const QString stem = QStringLiteral("cam%1").arg(i + 1) + QLatin1Char('_');
        saveFloatImage16bit(fileName(dir, stem, frame, ext), images[i], static_cast<uint64_t>(width),
                            static_cast<uint64_t>(height), false);
    }
}

void PanoramaWriter::saveFloatImage16bit(QString name, cl_mem image, uint64_t width, uint64_t height, bool alpha)
{
    const QString label = QStringLiteral("PanoramaWriter::saveFloatImage16bit");
    std::vector<float> host;
    {
        // The inner scope gives the float image back before the file is written, so GPU memory is
        // not held during the disk work.
        ScopedImage floats(kernels->context, kFloat, width, height, label);
        const size_t size[2] = {width, height};
        kernels->convertImage(kernels->convertImageFormatFLOATtoFLOATKernel, size, image, floats.mem, 0);
        // Four floats per pixel make the 16 bytes that the read below expects. The buffer keeps
        // four channels even when alpha is false.
        host.assign(width * height * 4, 0.0f);
        readBack(kernels, floats.mem, width, height, 16, host.data(), label);
    }
    ImageWriter writer;
    writer.open(name, width, height, alpha);
    writer.write(host.data());
}

// The kernel converts to 8-bit integers first, and the temporary image lives until the block has
// been read back and saved.
void PanoramaWriter::saveFloatImage8bit(QString name, cl_mem image, uint64_t width, uint64_t height)
{
    const QString label = QStringLiteral("PanoramaWriter::saveFloatImage8bit");
    ScopedImage bytes(kernels->context, kUint8, width, height, label);
    const size_t size[2] = {width, height};
    kernels->convertImage(kernels->convertImageFormatFLOATtoUIKernel, size, image, bytes.mem, 0);
    saveUint8Block(name, bytes.mem, width, height, label);
}

// Reads without conversion, so the image must already hold four 8-bit channels per pixel.
void PanoramaWriter::saveUintImage(QString name, cl_mem image, uint64_t width, uint64_t height)
{
    saveUint8Block(name, image, width, height, QStringLiteral("PanoramaWriter::saveUintImage"));
}

void PanoramaWriter::saveUint8Block(const QString& name, cl_mem image, uint64_t width, uint64_t height,
                                    const QString& label)
{
    std::vector<uchar> host(width * height * 4, 0);
    readBack(kernels, image, width, height, 4, host.data(), label);
    // Each pixel's four bytes read as one little-endian 0xffRRGGBB word: channel 0 is blue, as
    // the stitcher's images hold it.
    const QImage picture(host.data(), static_cast<int>(width), static_cast<int>(height), static_cast<int>(width * 4),
                         QImage::Format_RGB32);
    // The picture refers to host's memory without copying it, so host must live until the save is
    // done. With a null format Qt picks the file type from the name's extension, and -1 means its
    // default quality.
    picture.save(name, nullptr, -1);
}

// The global size is that of the joined image, not of one eye, and the argument order must match
// the kernel's: first, second, destination.
void PanoramaWriter::combineImagesSideBySide(Kernels& kernels, const size_t* globalSize, cl_mem first, cl_mem second,
                                             cl_mem destination, int queue)
{
    KernelArguments args(kernels, kernels.combineImagesSideBySideKernel,
                         KERNEL_LAUNCH_LABEL(PanoramaWriter, combineImagesSideBySide));
    args << first << second << destination;
    args.launch(queue, 2, globalSize);
}

void PanoramaWriter::combineImagesTopBottom(Kernels& kernels, const size_t* globalSize, cl_mem first, cl_mem second,
                                            cl_mem destination, int queue)
{
    KernelArguments args(kernels, kernels.combineImagesTopBottomKernel,
                         KERNEL_LAUNCH_LABEL(PanoramaWriter, combineImagesTopBottom));
    args << first << second << destination;
    args.launch(queue, 2, globalSize);
}
