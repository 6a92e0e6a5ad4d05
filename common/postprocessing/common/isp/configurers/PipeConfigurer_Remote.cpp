/*
 * Builds one unbranched chain in which dead pixel removal and the noise filter run as stages of
 * their own before the fused RemotePipe kernel, and the scaler and output conversion work on its
 * result.
 */
#include "PipeConfigurer_Remote.h"

#include "PipeChainBuilder.h"

namespace IxaIsp {

PipeConfigurer_Remote::~PipeConfigurer_Remote() = default;

void PipeConfigurer_Remote::adjustSettings(const std::shared_ptr<Ticket>&) {}

void PipeConfigurer_Remote::configure()
{
    PipeChainBuilder chain(*this);
    chain.addStage("TemporalFrameHandler", "TemporalFrameHandler");
    chain.addStage("DeadPixelRemoval", "DeadPixelRemoval");
    chain.addStage("DataConversion", "ConvertInput");
    chain.addStage("TemporalNoiseFilter", "TemporalNoiseFilter");
    chain.addBuiltInCombined("RemotePipe");
    chain.addStage("Scaler", "Scaler");
    chain.addStage("DataConversion", "ConvertOutput");
    chain.finish();
}

} // namespace IxaIsp
