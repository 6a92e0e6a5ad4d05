#pragma once

#include <CL/cl.h>
#include <QString>
#include <QVector>
#include <cstdint>

class Datastorage;
class Kernels;
class StitcherParameters;

// Converts camera images to equirectangular images on the GPU, and writes eye panoramas,
// per-camera conversions and sets of GPU images to files (16-bit through ImageWriter, 8-bit
// through QImage). Owns nothing: every GPU image it makes goes back before the call returns.
// Used on the stitcher stage's thread with the kernels of the GPU that holds the images.
//
// A directory is a plain prefix of the file names (pass it with a trailing separator); the
// extension names the format.
class PanoramaWriter
{
public:
    PanoramaWriter(Datastorage* datastorage, Kernels* kernels, StitcherParameters* parameters);

    // Enqueues camera's full spherical image (projection 0 equirectangular, 1 Lambert) into
    // destination, an image of at least width x height; does not wait.
    void convertToSpherical(int camera, int width, int height, cl_mem source, cl_mem destination, int projection);

    // The eyes (RGBA half, W x H) by frame type: 0 "lefteye" and "righteye", 1 one "frame" file
    // top-bottom, 2 side by side, 3 left only, 4 right only, 999 nothing.
    void saveToFiles(cl_mem leftEye, cl_mem rightEye, QString dir, QString frame, QString ext);
    // "cam1_spherical_" to "cam8_spherical_": cameras 0 to 3 always, the others below
    // cameraCount; with crop only each camera's window of the panorama is kept.
    void saveConvertedToFiles(QString dir, QString frame, QString ext, const cl_mem* cameraImages, int cameraCount,
                              bool crop, int projection);
    // "cam1_" onwards, one file per image.
    void saveImagesToFiles(QString dir, QString frame, QString ext, int width, int height, QVector<cl_mem> images);

    void saveFloatImage16bit(QString fileName, cl_mem image, uint64_t width, uint64_t height, bool alpha);
    void saveFloatImage8bit(QString fileName, cl_mem image, uint64_t width, uint64_t height);
    // image must already be RGBA uint8.
    void saveUintImage(QString fileName, cl_mem image, uint64_t width, uint64_t height);

    // The window cropping keeps of camera c (x, y, width, height) in a W x H panorama.
    struct CropWindow
    {
        size_t width;
        size_t height;
        int x;
        int y;
    };
    static CropWindow cropWindow(int camera, uint64_t panoramaWidth, uint64_t panoramaHeight);

    uint64_t panoramaWidth;
    uint64_t panoramaHeight;
    uint64_t combinedWidth = 0;
    uint64_t combinedHeight = 0;
    int32_t frameType;
    Datastorage* datastorage;
    Kernels* kernels;

    // Its kernels' launches, one kernel each, its arguments in the kernel's order.
    static void combineImagesSideBySide(Kernels& kernels, const size_t* globalSize, cl_mem first, cl_mem second,
                                        cl_mem destination, int queue);
    static void combineImagesTopBottom(Kernels& kernels, const size_t* globalSize, cl_mem first, cl_mem second,
                                       cl_mem destination, int queue);

private:
    void saveUint8Block(const QString& fileName, cl_mem image, uint64_t width, uint64_t height, const QString& label);
};
