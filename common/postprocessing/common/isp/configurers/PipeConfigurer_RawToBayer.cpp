#include "PipeConfigurer_RawToBayer.h"

#include "Algorithm_DataConversion.h"
#include "Algorithm_SeparateComponents.h"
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
    // The conversion after the separation writes the output's words; the separation writes them
    // itself in the same pass where it can.
    const std::shared_ptr<AlgorithmMap> stages = getAlgorithms();
    const auto separate = std::dynamic_pointer_cast<Algorithm_SeparateComponents>(stages->at("SeparateComponents"));
    const auto convert = std::dynamic_pointer_cast<Algorithm_DataConversion>(stages->at("ConvertOutput"));
    if (separate && convert) {
        separate->setFollowingConversion(convert);
    }
}

} // namespace IxaIsp
