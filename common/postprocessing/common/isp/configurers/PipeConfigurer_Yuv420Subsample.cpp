/*
 * Builds a chain of two stages with no conversion on either side, so the subsampling stage
 * directly follows the frame handler and ends the chain.
 */
#include "PipeConfigurer_Yuv420Subsample.h"

#include "PipeChainBuilder.h"

namespace IxaIsp {

PipeConfigurer_Yuv420Subsample::~PipeConfigurer_Yuv420Subsample() = default;

void PipeConfigurer_Yuv420Subsample::adjustSettings(const std::shared_ptr<Ticket>&) {}

void PipeConfigurer_Yuv420Subsample::configure()
{
    PipeChainBuilder chain(*this);
    chain.addStage("TemporalFrameHandler", "TemporalFrameHandler");
    chain.addStage("Subsample", "Subsample");
    chain.finish();
}

} // namespace IxaIsp
