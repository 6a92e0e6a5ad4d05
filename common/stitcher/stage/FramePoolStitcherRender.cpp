// The render step of a pass: temporal flow filtering, then the eyes from the camera images or
// from the depth images.
#include "FramePoolStitcher.h"

#include "DepthCreator.h"
#include "FlowFilter.h"
#include "SphericalStereoPanorama.h"
#include "StitcherParameters.h"

#include <cmath>

namespace {

// Restores the panorama's normal mode however the depth render ends.
class DepthModeScope
{
public:
    explicit DepthModeScope(SphericalStereoPanorama& panorama)
        : panorama(panorama)
    {
        panorama.setDepthMode(1);
    }
    ~DepthModeScope() { panorama.setDepthMode(0); }
    DepthModeScope(const DepthModeScope&) = delete;
    DepthModeScope& operator=(const DepthModeScope&) = delete;

private:
    SphericalStereoPanorama& panorama;
};

} // namespace

void FramePoolStitcher::renderPanorama(Datastorage* store, const QVector<cl_mem>& images)
{
    const StitcherParameters& p = *parameters;
    if (p.smoothseams) {
        flowFilter->processFrames(images.constData());
        flowFilter->bufferInputImages(images.constData(), p.inputRadialImageCount);
    }
    SphericalStereoPanorama::CameraImages cameras{};
    if (renderMode == 0) {
        for (size_t i = 0; i < cameras.size(); ++i) {
            cameras[i] = images.value(static_cast<int>(i));
        }
        panorama->renderToMemory(flowFilter.get(), cameras, overlayImage);
    } else if (renderMode == 1) {
        DepthCreator depth(gpus.kernels.first(), store, parameters.get(),
                           p.allcams != 0 ? p.inputImageCount : p.inputRadialImageCount);
        const bool fullCircle = std::fabs(p.radialStartAngle - p.radialEndAngle) >= 360.0f;
        const int mainFlowCount = fullCircle ? 2 * p.inputRadialImageCount : 2 * p.inputRadialImageCount - 2;
        depth.calculateFromFlow(*flowFilter, mainFlowCount);
        for (size_t i = 0; i < cameras.size(); ++i) {
            cameras[i] = depth.outputImages().value(static_cast<int>(i));
        }
        DepthModeScope depthMode(*panorama);
        panorama->renderToMemory(flowFilter.get(), cameras, overlayImage);
    }
    // Any other mode renders nothing: the eyes keep what they held.
}
