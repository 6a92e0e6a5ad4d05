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
    chain.addStage("DataConversion", "ConvertInput");
    chain.addBuiltInCombined("PreviewPipe");
    chain.addStage("Scaler", "Scaler");
    chain.addStage("DataConversion", "ConvertOutput");
    chain.finish();
}

} // namespace IxaIsp
