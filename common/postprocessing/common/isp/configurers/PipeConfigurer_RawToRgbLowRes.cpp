#include "PipeConfigurer_RawToRgbLowRes.h"

#include "PipeChainBuilder.h"

namespace IxaIsp {

PipeConfigurer_RawToRgbLowRes::~PipeConfigurer_RawToRgbLowRes() = default;

void PipeConfigurer_RawToRgbLowRes::adjustSettings(const std::shared_ptr<Ticket>&) {}

void PipeConfigurer_RawToRgbLowRes::configure()
{
    PipeChainBuilder chain(*this);
    chain.addStage("TemporalFrameHandler", "TemporalFrameHandler");
    chain.addStage("DeadPixelRemoval", "DeadPixelRemoval");
    // The fused kernel reads the frame's planar samples itself: no copy into an image first.
    chain.addBuiltInCombined("PreviewPipePlanar");
    chain.addStage("Scaler", "Scaler");
    chain.addStage("DataConversion", "ConvertOutput");
    chain.finish();
}

} // namespace IxaIsp
