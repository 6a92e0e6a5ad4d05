/*
 * Sets up a fixed chain of two stages of one type, running Input, ConvertInput, ConvertOutput,
 * Output, with nothing adjusted per frame.
 */
#include "PipeConfigurer_DataConversion.h"

#include "PipeChainBuilder.h"

namespace IxaIsp {

PipeConfigurer_DataConversion::~PipeConfigurer_DataConversion() = default;

void PipeConfigurer_DataConversion::adjustSettings(const std::shared_ptr<Ticket>&) {}

void PipeConfigurer_DataConversion::configure()
{
    PipeChainBuilder chain(*this);
    chain.addStage("DataConversion", "ConvertInput");
    chain.addStage("DataConversion", "ConvertOutput");
    chain.finish();
}

} // namespace IxaIsp
