#include "PipeConfigurer_RawToBayer.h"

#include "PipeChainBuilder.h"

namespace IxaIsp {

PipeConfigurer_RawToBayer::~PipeConfigurer_RawToBayer() = default;

void PipeConfigurer_RawToBayer::adjustSettings(const std::shared_ptr<Ticket>&) {}

void PipeConfigurer_RawToBayer::configure()
{
    PipeChainBuilder chain(*this);
    chain.addStage("TemporalFrameHandler", "TemporalFrameHandler");
    chain.addStage("DeadPixelRemoval", "DeadPixelRemoval");
    chain.addStage("DataConversion", "ConvertInput");
    chain.addStage("TemporalNoiseFilter", "TemporalNoiseFilter");
    chain.addBuiltInCombined("InvEncodingFpn");
    chain.addStage("SeparateComponents", "SeparateComponents");
    chain.addStage("DataConversion", "ConvertOutput");
    // Swaps the bytes of the output buffer in place, after the conversion has written it.
    chain.addStage("EndiannessConversion", "ConvertEndianness");
    chain.finish();
}

} // namespace IxaIsp
