#include "PipeConfigurer_RawToRgbLowResHq.h"

#include "PipeChainBuilder.h"

namespace IxaIsp {

PipeConfigurer_RawToRgbLowResHq::~PipeConfigurer_RawToRgbLowResHq() = default;

void PipeConfigurer_RawToRgbLowResHq::adjustSettings(const std::shared_ptr<Ticket>&) {}

void PipeConfigurer_RawToRgbLowResHq::configure()
{
    PipeChainBuilder chain(*this);
    chain.addStage("TemporalFrameHandler", "TemporalFrameHandler");
    chain.addStage("DeadPixelRemoval", "DeadPixelRemoval");
    chain.addStage("DataConversion", "ConvertInput");
    chain.addStage("TemporalNoiseFilter", "TemporalNoiseFilter");
    chain.addBuiltInCombined("HqPreviewPipe");
    chain.addStage("Scaler", "Scaler");
    chain.addStage("DataConversion", "ConvertOutput");
    chain.finish();
}

} // namespace IxaIsp
