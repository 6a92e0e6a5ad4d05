#pragma once

#include "Dimensions.h"
#include "FramePoolRenderer.h"
#include "GPUArray.h"
#include "SdiMetadata.h"

#include <CL/cl.h>
#include <QVector>
#include <QtGlobal>
#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

class Datastorage;
class FlowFrame;
class FlowFilter;
class ReadableFrame;
class SeamConvergence;
class SphericalStereoPanorama;
class StitcherParameters;
class Ticket;
class WritableFrame;

// The pipeline stage that stitches synchronised sets of eight camera frames into stereo panorama
// frames. It owns every engine object of the stitcher (parameters, GPU array, data store,
// panorama, seams, flow filter with its window) and drives them on its own thread: init, every
// loop pass and all engine work run there. The owner writes the settings before start and
// destroys the stage on its own thread after the stage's thread has ended. No lock: the pools
// and the resource manager lock for themselves.
class FramePoolStitcher : public FramePoolRenderer
{
public:
    // A set holds one frame per camera, camera 0 first; cameras from cameraCount on stay empty.
    using InputSet = std::array<std::shared_ptr<ReadableFrame>, 8>;

    static constexpr int inputSize = 2048;
    static constexpr int setsAtStart = 5;

    FramePoolStitcher();
    ~FramePoolStitcher() override;
    FramePoolStitcher(const FramePoolStitcher&) = delete;
    FramePoolStitcher& operator=(const FramePoolStitcher&) = delete;

    Dimensions outputDimensions() const;
    Dimensions inputDimensions() const;
    // The conversion kernels of the main GPU's set for the current modes; null before init.
    cl_kernel outputConversionKernel() const;
    cl_kernel inputConversionKernel() const;

    bool init() override;
    bool loop() override;

    int fillInputBuffer(int count);
    int dropOldestSets(int count);
    void checkMotionMetadata(const std::shared_ptr<ReadableFrame>& leadFrame);
    void updateCameraParameters(const std::shared_ptr<ReadableFrame>& frame, int camera);
    void renderPanorama(Datastorage* store, const QVector<cl_mem>& images);
    void copyResults(cl_kernel kernel, cl_mem firstEye, cl_mem secondEye, cl_mem out0, cl_mem out1, int width,
                     int height);

    // Settings: written by the owner before start, only read by the stage.
    int32_t outputWidth = 3840;
    int32_t outputHeight = 2160;
    int32_t frameType = 0;
    std::string options;
    bool outputCameraImages = false;
    bool autoBackSeam = false;
    bool autoSeam = false;
    bool autoSeamFixedKeyFrame = false;
    bool monoscopicPolarAreas = false;
    bool inverseGamma = false;
    bool singleSetBuffering = false;

    // The stage's own state.
    std::unique_ptr<SphericalStereoPanorama> panorama;
    std::unique_ptr<SeamConvergence> seams;
    std::unique_ptr<FlowFilter> flowFilter;
    std::unique_ptr<StitcherParameters> parameters;
    std::unique_ptr<Datastorage> dataStorage;
    GPUArray gpus;
    cl_mem overlayImage = nullptr;
    int32_t frameNumber = 1;

    // Settings again.
    float yaw = 0.0f;
    float pitch = 0.0f;
    float roll = 0.0f;

    std::deque<InputSet> bufferedSets;
    QVector<cl_mem> inputImages;
    int32_t cameraCount = 8;

    // Settings again.
    int32_t outputMode = 0;
    int32_t inputMode = 0;
    int32_t renderMode = 0;

    bool failed = false;
    std::unique_ptr<SdiMotionBlock> previousMotion;

private:
    // What a previous set-up made, given back before the next one.
    void discardEngine();
    void makeOverlay();
    void convertFrame(cl_kernel kernel, const std::shared_ptr<ReadableFrame>& frame, cl_mem image);
    void computeFlowsAhead(int newSets, cl_kernel inputKernel, unsigned int traceId);
    void convertCameraImages(const InputSet& set, cl_kernel inputKernel);
    void writeCameraImages(const std::vector<std::shared_ptr<WritableFrame>>& outputs, cl_kernel outputKernel,
                           int width, int height);
    void convergeSeams();
    // The stitching steps of a pass, between taking the frames and delivering them.
    void stitch(const InputSet& set, const std::vector<std::shared_ptr<WritableFrame>>& outputs, int newSets,
                unsigned int traceId, qint64 started);
    void reportFailure(const char* what, int32_t code, bool stitcherError);
    static bool holdsGreyViews(const FlowFrame* frame);
};
