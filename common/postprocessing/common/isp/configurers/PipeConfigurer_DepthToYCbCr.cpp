/*
 * Builds a three-stage chain in which the encoding stage stands between an input and an output
 * conversion, two instances of one type told apart by name.
 */
#include "PipeConfigurer_DepthToYCbCr.h"

#include "PipeChainBuilder.h"

namespace IxaIsp {

PipeConfigurer_DepthToYCbCr::~PipeConfigurer_DepthToYCbCr() = default;

void PipeConfigurer_DepthToYCbCr::adjustSettings(const std::shared_ptr<Ticket>&) {}

void PipeConfigurer_DepthToYCbCr::configure()
{
    PipeChainBuilder chain(*this);
    chain.addStage("DataConversion", "ConvertInput");
    chain.addStage("DepthToYCbCr", "DepthToYCbCr");
    chain.addStage("DataConversion", "ConvertOutput");
    chain.finish();
}

} // namespace IxaIsp
